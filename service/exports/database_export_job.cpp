/*
 * Runs the database export on the calling thread when settings exist and the export is enabled.
 * The export rows are collected inside the device-reading callback, and the exporter is then run
 * on that copy.
 */
#include "service/exports/database_export_job.h"

#include "service/exports/database_export_thread.h"
#include "service/host/mirvale_frm.h"

namespace mirvale {

void ExportDatabase(CMirvaleFrm& owner) {
  auto settings = owner.Settings();
  if (!settings || !DatabaseExportOn(*settings)) return;
  std::vector<ExportValueRow> rows;
  owner.Data().ReadDevices([&rows](const DeviceDatabaseMap& devices) { rows = CollectExportRows(devices); });
  CConfigurationExportDb(settings->m_strExportDatabase, std::move(rows)).Run();
}

}  // namespace mirvale

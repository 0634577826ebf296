/*
 * Runs the text export on the calling thread when settings exist and the export is enabled,
 * collecting the rows inside the device-reading callback before running the exporter on them.
 */
#include "service/exports/text_export_job.h"

#include "service/exports/text_export_thread.h"
#include "service/host/mirvale_frm.h"

namespace mirvale {

void ExportText(CMirvaleFrm& owner) {
  auto settings = owner.Settings();
  if (!settings || !TextExportOn(*settings)) return;
  std::vector<ExportValueRow> rows;
  owner.Data().ReadDevices([&rows](const DeviceDatabaseMap& devices) { rows = CollectExportRows(devices); });
  CConfigurationExportText(TextExportSettingsFrom(*settings), std::move(rows)).Run();
}

}  // namespace mirvale

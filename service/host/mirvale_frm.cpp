#include "service/host/mirvale_frm.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include <sys/stat.h>

#include "common/settings_file.h"
#include "platform/folders.h"
#include "platform/freed_memory.h"
#include "platform/handover_file.h"
#include "platform/notice_name_keeper.h"
#include "platform/operator_group.h"
#include "platform/run_account.h"
#include "platform/stored_file.h"
#include "service/actions/action_rules.h"
#include "service/host/pending_prune.h"
#include "service/host/pool_makers.h"
#include "service/host/prune_log.h"
#include "service/host/service_log.h"
#include "service/host/stray_handovers.h"
#include "service/host/update_notice.h"
#include "service/scanning/pool_address_list.h"
#include "service/scanning/snmp_boot_counter.h"
#include "service/store/audit_entries.h"
#include "service/store/audit_log.h"
#include "service/store/prune_database.h"

namespace mirvale {

namespace {

AuditLogSettings AuditSettingsOf(const CMirvaleDoc& settings) {
  AuditLogSettings audit;
  audit.forms = AuditFormsOf(settings);
  audit.file = settings.m_strLogFile;
  audit.keep = settings.m_nLogKeep;
  audit.keepUnit = settings.m_nLogKeepUnit;
  return audit;
}

constexpr unsigned kStoredFileMode = 0640;

// Temporary files of saves that a crash cut short are removed, and files an earlier version
// left readable by every account are brought to the operators' group.
void TidyStoredFiles(const std::string& programFolder) {
  const std::vector<std::string> names{kSettingsFileName, kDeviceDatabaseFileName, kScanDatabaseFileName};
  std::vector<std::string> saved = names;
  saved.push_back(snmp_boot_counter::kFileName);
  if (int removed = platform::RemoveSaveLeftovers(programFolder, saved))
    LogServiceMessage("Removed " + std::to_string(removed) + " temporary files that interrupted saves left in " +
                      programFolder);
  for (const auto& name : names) platform::RestrictOwnFile(platform::JoinPath(programFolder, name), kStoredFileMode);
}

bool AuditLogWanted(const CMirvaleDoc& settings) {
  return (settings.m_bScanLog || settings.m_bChangesLog) && !settings.m_strLogFile.empty();
}

}  // namespace

CMirvaleFrm::CMirvaleFrm(std::string programFolder, std::string dataFolder, std::shared_ptr<ManualEvent> serviceStop,
                         ServiceJobs jobs, MainLoopTiming timing)
    : m_strProgramFolder(std::move(programFolder)),
      m_strDataFolder(std::move(dataFolder)),
      serviceStop_(std::move(serviceStop)),
      jobs_(std::move(jobs)),
      timing_(std::move(timing)),
      data_(m_strProgramFolder),
      noticeNames_(m_strDataFolder),
      m_pDoc(std::make_shared<CMirvaleDoc>()) {
  actionStarters_ = MakeActionStarters();
}

ActionHooks CMirvaleFrm::MakeActionStarters() {
  ActionHooks starters;
  if (jobs_.actions.run) {
    starters.run = [this](const RunActionRequest& request) {
      threads_.Start("CConfigurationRunThread", [this, request] { jobs_.actions.run(request); });
    };
  }
  if (jobs_.actions.email) {
    starters.email = [this](const EmailActionRequest& request) {
      threads_.Start("CConfigurationEmailThread", [this, request] { jobs_.actions.email(request); });
    };
  }
  if (jobs_.actions.trap) {
    starters.trap = [this](const TrapActionRequest& request) {
      threads_.Start("CConfigurationTrapThread", [this, request] { jobs_.actions.trap(request); });
    };
  }
  return starters;
}

void CMirvaleFrm::Load() {
  TidyStoredFiles(m_strProgramFolder);
  {
    std::lock_guard change(settingsChangeMutex_);
    auto doc = std::make_shared<CMirvaleDoc>();
    doc->m_strDocName = kServiceVersionText;
    onDefaults_ = ServiceLoadSettings(*doc, m_strProgramFolder) != SettingsLoad::Read;
    // The settings may name any file of the run account: its mode is only ever narrowed.
    if (!doc->m_strLogFile.empty()) platform::RestrictRunAccountFile(doc->m_strLogFile, kStoredFileMode);
    std::lock_guard lock(settingsMutex_);
    m_pDoc = std::move(doc);
  }
  platform::ReturnFreedMemory();
  platform::RetryPolicy retry = timing_.loadRetry;
  retry.sleep = [this](std::chrono::milliseconds pause) { serviceStop_->WaitFor(pause); };
  data_.LoadDatabase(retry);
  TakeWaitingSettings();
  if (const std::optional<uid_t> asker = UnfinishedPrune(m_strProgramFolder)) {
    LogServiceMessage("Finishing the prune that the service's stop cut short");
    PruneDatabase(*asker);
  }
}

void CMirvaleFrm::TakeWaitingSettings() {
  // A member's file that no control request took (the service was stopped, or the request was
  // lost) is taken here, oldest first: every operator's own name is looked up directly, so no
  // number of names in the folder hides one; the look at the folder finds the rest, and the
  // strays, which are set aside.
  std::vector<platform::WaitingFile> waiting;
  for (uid_t account : platform::OperatorAccounts()) {
    TakeLeftOverClaim(account);
    platform::AccountsHandOver own = platform::HandedOverFilesOf(m_strDataFolder, kSettingsFileName, account);
    if (own.held) GiveNameBack(*own.held);
    for (auto& file : own.files) waiting.push_back(std::move(file));
  }
  const platform::HandOverFolder look = platform::LookAtHandOverFolder(m_strDataFolder, kSettingsFileName);
  for (const auto& file : look.waiting)
    if (std::none_of(waiting.begin(), waiting.end(), [&](const auto& own) { return own.name == file.name; }))
      waiting.push_back(file);
  std::sort(waiting.begin(), waiting.end(), [](const platform::WaitingFile& a, const platform::WaitingFile& b) {
    return std::pair{a.changed.tv_sec, a.changed.tv_nsec} < std::pair{b.changed.tv_sec, b.changed.tv_nsec};
  });
  for (const platform::WaitingFile& file : waiting) {
    if (TakeOperatorsFile(file, file.account) == kHandOverTaken)
      LogServiceMessage("Took over the settings that waited in " + platform::JoinPath(m_strDataFolder, file.name));
  }
  strays_.SetAside(m_strDataFolder, look, timing_.clock());
}

void CMirvaleFrm::TakeLeftOverClaim(uid_t account) {
  // Every claim is carried out or set aside before the next one: one found here was taken by a
  // service killed meanwhile, whose member was told it is not known yet; it is carried out now.
  const std::string claim = platform::ClaimName(m_strDataFolder, kSettingsFileName, account);
  struct stat found {};
  if (lstat(claim.c_str(), &found) != 0) return;
  const std::string name = claim.substr(claim.rfind('/') + 1);
  if (TakeSettingsFile(name, account, account, /*claimed=*/true) == kHandOverTaken)
    LogServiceMessage("Took over the settings that waited in " + claim);
}

void CMirvaleFrm::GiveNameBack(const platform::WaitingFile& held) {
  const std::string path = platform::JoinPath(m_strDataFolder, held.name);
  const platform::NameGivenBack back = platform::GiveNameBack(m_strDataFolder, kSettingsFileName, held);
  if (back.given) LogServiceWarning(SetAsideText(path, WhyNotHandedOver(held), back.copy));
}

bool CMirvaleFrm::WaitUntilLoaded() const {
  while (!loaded_.WaitFor(std::chrono::milliseconds(50))) {
    if (serviceStop_->IsSet()) return false;
  }
  return true;
}

void CMirvaleFrm::Run() {
  Load();
  // Desktops that ran while the service was stopped (or killed after writing the settings) load
  // what is in force now; before the service says it runs, so no notice of its work is mistaken
  // for this one.
  SendUpdateNotice();
  loaded_.Set();
  while (!serviceStop_->WaitFor(timing_.tick)) Tick(timing_.clock());
  FlushAuditLogAtStop();
}

void CMirvaleFrm::FlushAuditLogAtStop() {
  // Lines queued since the last flush would otherwise be lost with the process.
  if (AuditLogWanted(*Settings())) FlushAuditLog(timing_.clock());
}

void CMirvaleFrm::Tick(std::time_t now) {
  auto settings = Settings();
  if (AuditLogWanted(*settings) && now - m_tLastAuditFlush >= 60) {
    FlushAuditLog(now);
    m_tLastAuditFlush = now;
  }
  for (const auto& pool : scheduler_.DuePools(*settings, now)) StartScan(true, pool, "System");
  data_.SaveFailedFilesAgain();
  TakeWaitingSettings();
  // A desktop whose own notice name another member held listens elsewhere until it is given back.
  noticeNames_.Tick();
  if (settingsNotice_.Failing()) {
    std::lock_guard changing(settingsChangeMutex_);
    platform::RetryPolicy once;
    once.attempts = 1;
    settingsNotice_.Note(ServiceSaveSettings(*Settings(), m_strProgramFolder, once), std::strerror(errno));
  }
}

void CMirvaleFrm::StartScan(bool automatic, const std::string& pool, const std::string& user) {
  if (!jobs_.poolScan) return;
  ScanRequest request{automatic, pool, user, std::make_shared<ManualEvent>()};
  {
    std::lock_guard lock(stopScanMutex_);
    scanStops_.push_back(request.stopScan);
  }
  auto run = [this, request] {
    // The stop is forgotten however the scan ends.
    struct Forget {
      CMirvaleFrm& owner;
      const std::shared_ptr<ManualEvent>& stop;
      ~Forget() { owner.ForgetScanStop(stop); }
    } forget{*this, request.stopScan};
    jobs_.poolScan(*this, request);
  };
  if (!threads_.Start("CMirvaleScan", run)) ForgetScanStop(request.stopScan);
}

void CMirvaleFrm::StartScanAskedBy(uid_t caller) {
  std::pair<std::string, std::string> asked;
  {
    std::lock_guard lock(scanAskedMutex_);
    auto own = scanAsked_.find(caller);
    if (own != scanAsked_.end()) asked = own->second;
  }
  if (asked.first.empty()) {
    auto settings = Settings();
    asked = {settings->m_strScanPool, settings->m_strScanUser};
  }
  StartScan(false, asked.first, asked.second);
}

void CMirvaleFrm::ForgetScanStop(const std::shared_ptr<ManualEvent>& stop) {
  std::lock_guard lock(stopScanMutex_);
  std::erase(scanStops_, stop);
}

void CMirvaleFrm::StopScan() {
  std::lock_guard lock(stopScanMutex_);
  for (const auto& stop : scanStops_) stop->Set();
}

void CMirvaleFrm::StartRestore() {
  if (!jobs_.restore) return;
  threads_.Start("CConfigurationRestore", [this] { jobs_.restore(*this); });
}

void CMirvaleFrm::StartExports(bool text, bool database) {
  if (text && jobs_.textExport) threads_.Start("CConfigurationExportText", [this] { jobs_.textExport(*this); });
  if (database && jobs_.databaseExport)
    threads_.Start("CConfigurationExportDb", [this] { jobs_.databaseExport(*this); });
}

void CMirvaleFrm::StartEnabledExports() {
  auto settings = Settings();
  StartExports(TextExportOn(*settings), DatabaseExportOn(*settings));
}

HandOverStatus CMirvaleFrm::ReloadSettings(uid_t caller) {
  // Only the caller's own files, looked up by name: another member's, however many, never delay
  // its answer. Another account's file at the caller's name is set aside and the name kept for
  // the caller, whose desktop writes there at its next attempt.
  platform::AccountsHandOver own = platform::HandedOverFilesOf(m_strDataFolder, kSettingsFileName, caller);
  HandOverStatus status = kHandOverNothing;
  if (own.held) {
    GiveNameBack(*own.held);
    status = kHandOverNameHeld;
  }
  // Oldest first: the newest file, the one its desktop waits for, tells the answer.
  for (const platform::WaitingFile& file : own.files) status = TakeOperatorsFile(file, caller);
  return status;
}

HandOverStatus CMirvaleFrm::TakeOperatorsFile(const platform::WaitingFile& file, std::optional<uid_t> account) {
  if (platform::IsOperatorAccount(file.owner))
    return TakeSettingsFile(file.name, account.value_or(file.owner), account);
  // An account removed from the group may keep its session open: what it hands over is not
  // the operators' any more.
  const std::string path = platform::JoinPath(m_strDataFolder, file.name);
  const std::string why = "it belongs to uid " + std::to_string(file.owner) + ", who is not a member of group " +
                          platform::OperatorGroupName();
  if (auto text = SetHandOverAside(path, why, file)) LogServiceWarning(*text);
  return kHandOverRefused;
}

HandOverStatus CMirvaleFrm::TakeSettingsFile(const std::string& name, uid_t claimer, std::optional<uid_t> account,
                                             bool claimed) {
  bool startText = false;
  bool startDatabase = false;
  {
    // Taking and carrying out are one step against other takes, so a claim seen at a tick is
    // always one a killed service left.
    std::lock_guard change(settingsChangeMutex_);
    SettingsTakeOver taken =
        ServiceTakeOverSettings(m_strProgramFolder, m_strDataFolder, name, claimer, account, claimed);
    if (!taken.writeError.empty())
      LogServiceWarning("The settings handed over by " + AccountText(taken.owner) + " in " +
                        platform::JoinPath(m_strDataFolder, name) + " were not saved: writing " +
                        platform::JoinPath(m_strProgramFolder, kSettingsFileName) + " failed (" + taken.writeError +
                        "); it is unchanged, and the file " +
                        (taken.aside ? "was moved to " + *taken.aside : "was removed") + ".");
    if (!taken.bytes) return taken.status;
    // The old settings are let go before the new ones are built, so that a file at every record
    // cap never costs twice its memory; readers wait the moment it takes. A job that still holds
    // the old settings keeps them until it ends.
    std::lock_guard lock(settingsMutex_);
    const bool textBefore = TextExportOn(*m_pDoc);
    const bool databaseBefore = DatabaseExportOn(*m_pDoc);
    const std::set<std::string> poolsBefore = PoolMakers::PoolNames(*m_pDoc);
    m_pDoc.reset();
    m_pDoc = std::make_shared<CMirvaleDoc>(DecodeSettings(*taken.bytes));
    poolMakers_.Taken(poolsBefore, *m_pDoc, taken.owner);
    settingsOwner_ = taken.owner;
    onDefaults_ = false;
    std::lock_guard asked(scanAskedMutex_);
    scanAsked_[taken.owner] = {m_pDoc->m_strScanPool, m_pDoc->m_strScanUser};
    startText = !textBefore && TextExportOn(*m_pDoc);
    startDatabase = !databaseBefore && DatabaseExportOn(*m_pDoc);
  }
  platform::ReturnFreedMemory();
  // Every desktop learns that the settings changed: one with nothing unsaved loads them, and
  // none commits its older copy over them unmerged.
  SendUpdateNotice();
  StartExports(startText, startDatabase);
  return kHandOverTaken;
}

bool CMirvaleFrm::UpdateSettings(const std::function<void(CMirvaleDoc&)>& change) {
  std::lock_guard changing(settingsChangeMutex_);
  std::shared_ptr<const CMirvaleDoc> changed;
  {
    // Readers wait the moment it takes. Settings no job holds are changed where they are: no
    // copy of them is made. A job that still holds them keeps them as they were, and the changed
    // ones are built from their bytes, once this pointer let go, as a hand-over builds its own:
    // settings at every record cap never cost their memory twice while they change. The old ones
    // were mostly built on another thread, whose allocator arena this thread's cannot reuse:
    // their pages go back to the system first.
    std::lock_guard lock(settingsMutex_);
    if (m_pDoc.use_count() != 1) {
      const std::string bytes = EncodeSettings(*m_pDoc);
      m_pDoc.reset();
      platform::ReturnFreedMemory();
      m_pDoc = std::make_shared<CMirvaleDoc>(DecodeSettings(bytes));
    }
    change(*m_pDoc);
    changed = m_pDoc;
  }
  bool saved = ServiceSaveSettings(*changed, m_strProgramFolder);
  settingsNotice_.Note(saved, std::strerror(errno));
  changed.reset();
  platform::ReturnFreedMemory();
  // The desktops load what the service wrote (restore results) as they load a member's save.
  if (saved) SendUpdateNotice();
  return saved;
}

std::shared_ptr<const CMirvaleDoc> CMirvaleFrm::Settings() const {
  std::lock_guard lock(settingsMutex_);
  return m_pDoc;
}

void CMirvaleFrm::PruneDatabase(uid_t caller) {
  if (onDefaults_) {
    LogServiceWarning(
        "Prune skipped: the service runs on default settings because its settings file could not be "
        "read; nothing is deleted until settings are loaded again");
    return;
  }
  std::shared_ptr<const CMirvaleDoc> settings;
  std::optional<uid_t> owner;
  {
    std::lock_guard guard(settingsMutex_);
    settings = m_pDoc;
    owner = settingsOwner_;
  }
  for (const auto& [name, pool] : settings->m_mapPools) LogScatteredMasks(name, *pool, "prune");
  MarkPruneUnderWay(m_strProgramFolder, caller);
  auto lock = data_.Lock();
  PrunedResults pruned;
  data_.WithDatabases(
      [&](DeviceDatabaseMap& devices, ScanDatabaseMap& scans) { pruned = PruneRecords(devices, scans, *settings); });
  // Members may remove one another's pools: what went, and on whose word, is never silent.
  std::set<std::string> callersPools;
  {
    std::lock_guard guard(settingsMutex_);
    callersPools = poolMakers_.MadeBy(caller, pruned);
    poolMakers_.Pruned(*settings);
  }
  for (const std::string& line : PruneEventLines(pruned, caller, owner, callersPools)) LogServiceMessage(line);
  data_.SaveDatabase();
  data_.SaveScanDatabase();
  if (!data_.SavesFailing()) ClearPruneMark(m_strProgramFolder);
  SendUpdateNotice();
  // The exports start now and wait for the data-store lock until the prune releases it.
  StartEnabledExports();
}

void CMirvaleFrm::SendTestMail() { mirvale::SendTestMail(Settings(), actionStarters_, timing_.clock()); }

void CMirvaleFrm::FlushAuditLog(std::time_t now) {
  AuditLogSettings audit = AuditSettingsOf(*Settings());
  std::string reason;
  bool written = mirvale::FlushAuditLog(audit_, audit, now, reason);
  std::lock_guard lock(auditNoticeMutex_);
  if (!auditNotice_ || auditFile_ != audit.file) {
    auditFile_ = audit.file;
    auditNotice_ = std::make_unique<FailureNotice>("Writing the audit log " + audit.file);
  }
  auditNotice_->Note(written, reason);
}

}  // namespace mirvale

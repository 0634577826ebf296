#include "common/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/stat.h>

#include "common/archive_reader.h"
#include "common/archive_writer.h"
#include "common/database_files.h"
#include "platform/atomic_file.h"
#include "platform/event_log.h"
#include "platform/folders.h"
#include "platform/handover_file.h"
#include "platform/service_control_codes.h"
#include "platform/stored_file.h"

namespace mirvale {

namespace {

// The file holds the SMTP, SNMP and shell passwords: the service's operators read it, nobody else.
constexpr unsigned kSettingsFileMode = 0640;
// Pools with a /16 of single devices and restore requests carrying whole configurations fit
// many times over.
constexpr uint64_t kMaxSettingsFileBytes = uint64_t{64} << 20;

// Records a settings file may hold in all, counted before any is built: in memory a record
// costs its fields plus about 90 bytes of map entry (an empty restore request some 360 bytes,
// against 14 in the file), so the caps, not the file's bound, keep a file's memory small (all
// of them together under 300 MB). Each is far beyond what an organisation keeps: a pool for
// every device of a /16, four /16s of single devices, four pending requests for every device
// of a /16.
struct SettingsRecordCap {
  ClassId id;
  uint32_t most;
};
constexpr SettingsRecordCap kSettingsRecordCaps[] = {
    {ClassId::PoolItem, 65536},    {ClassId::DeviceItem, 262144},  {ClassId::QueryItem, 262144},
    {ClassId::RestoreItem, 262144}, {ClassId::ActionItem, 65536},  {ClassId::AutoScanItem, 65536},
};

void CapSettingsRecords(ArchiveReader& reader) {
  for (const auto& cap : kSettingsRecordCaps) reader.CapRecords(cap.id, cap.most);
}

platform::StoredFileRead ReadSettingsFile(const std::string& path, std::optional<uid_t> owner = std::nullopt) {
  return platform::ReadStoredFile(path, kMaxSettingsFileBytes, false, owner);
}

// What a name stands for, to tell whether it still names the file that was read.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat found {};
  if (lstat(path.c_str(), &found) != 0) return std::nullopt;
  return std::pair{found.st_dev, found.st_ino};
}

}  // namespace

std::optional<std::string> SetHandOverAside(const std::string& path, std::string_view reason,
                                            const std::optional<platform::WaitingFile>& expected) {
  if (expected && FileIdentity(path) != std::pair{expected->device, expected->inode}) return std::nullopt;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::optional<std::string> aside =
      platform::SetHandedOverFileAside(folder, kSettingsFileName, path.substr(slash + 1), expected);
  return SetAsideText(path, reason, aside);
}

std::string SetAsideText(const std::string& path, std::string_view reason, const std::optional<std::string>& aside) {
  std::string text = "The file " + path + " cannot be read (" + std::string(reason) + "); ";
  return text + (aside ? "it was moved to " + *aside + "." : "it could not be moved aside and is left in place.");
}

std::string EncodeSettings(const CMirvaleDoc& doc) {
  ArchiveSizeBound bound;
  CMirvaleDoc::VisitFields(bound, doc);
  ArchiveWriter writer;
  writer.Reserve(bound.Bytes());
  CMirvaleDoc::VisitFields(writer, doc);
  return writer.TakeBytes();
}

CMirvaleDoc DecodeSettings(std::string_view bytes) {
  ArchiveReader reader(bytes);
  CapSettingsRecords(reader);
  CMirvaleDoc doc;
  CMirvaleDoc::VisitFields(reader, doc);
  return doc;
}

void CheckSettings(std::string_view bytes) {
  ArchiveReader reader(bytes);
  CapSettingsRecords(reader);
  reader.CheckOnly();
  CMirvaleDoc doc;
  CMirvaleDoc::VisitFields(reader, doc);
}

void ApplyServiceDefaults(CMirvaleDoc& doc) {
  doc.m_strDocName = kServiceVersionText;
  doc.m_bAutoScan = 0;
  doc.m_bScanLog = 0;
  doc.m_bChangesLog = 0;
  doc.m_bLogCsv = 0;
  doc.m_bLogText = 0;
  doc.m_nLogKeep = 0;
  doc.m_nLogKeepUnit = 0;
  doc.m_bExportSql = 0;
  doc.m_bExportAccess = 0;
  doc.m_bExportCsv = 0;
  doc.m_bExportText = 0;
  doc.m_strSmtpPort = "25";
  doc.m_strSmtpTimeout = "1";
  doc.m_strMailSubject = "Oskavel Mirvale message from $device";
  doc.m_strMailBody = "Pool: $pool\r\nAction: $action\r\nDevice: $device\r\nName: $name\r\nDate: $date\r\n";
}

bool DesktopLoadSettings(CMirvaleDoc& doc, const std::string& programFolder,
                         const platform::RetryPolicy& policy) {
  const std::string path = platform::JoinPath(programFolder, kSettingsFileName);
  return platform::Retry(
      [&] {
        auto read = ReadSettingsFile(path);
        if (!read.bytes) return false;
        try {
          doc = DecodeSettings(*read.bytes);
          return true;
        } catch (const ArchiveError&) {
          return false;
        }
      },
      policy);
}

DesktopSave DesktopSaveSettings(const CMirvaleDoc& doc, const std::string& dataFolder,
                                const std::function<std::optional<uint32_t>()>& signalService,
                                const platform::RetryPolicy& policy) {
  const std::string bytes = EncodeSettings(doc);
  DesktopSave result;
  std::optional<platform::HandedOverFile> handedOver;
  platform::Retry(
      [&] {
        platform::CreateFolderLevels(dataFolder);
        handedOver = platform::HandOverFile(dataFolder, kSettingsFileName, bytes, kSettingsFileMode,
                                            platform::FileGroup::Operators);
        result.fileError = handedOver ? 0 : errno;
        // Another account holds the name: the request has the service give it back, and the
        // next attempt writes there.
        if (!handedOver && (errno == EPERM || errno == EACCES) && signalService) result.answer = signalService();
        if (!handedOver) return false;
        result.answer = signalService ? signalService() : std::nullopt;
        // No answer, too many requests waiting, or none of the caller's found (an earlier request
        // or a tick took it): a file still waiting is written again; one the service took is its
        // to tell.
        if (!result.answer || *result.answer == kHandOverNothing || *result.answer == platform::kControlBusy)
          return platform::FateOf(*handedOver) != platform::HandOverFate::Waiting;
        return *result.answer != kHandOverNameHeld;
      },
      policy);
  if (result.answer == kHandOverTaken) {
    result.outcome = DesktopSave::Outcome::Saved;
    return result;
  }
  // A save told unsaved must not be carried out later behind the user's back: the file the
  // service did not take goes, in the one step that the service's taking would otherwise win.
  const bool told = result.answer && *result.answer != kHandOverNothing && *result.answer != platform::kControlBusy;
  if (!handedOver || platform::WithdrawHandedOverFile(*handedOver) || told) return result;
  switch (platform::FateOf(*handedOver)) {
    case platform::HandOverFate::CarriedOut: result.outcome = DesktopSave::Outcome::Saved; break;
    case platform::HandOverFate::BeingTaken:
      result.outcome = DesktopSave::Outcome::NotKnownYet;
      result.taken = handedOver;
      break;
    default: break;
  }
  return result;
}

SettingsLoad ServiceLoadSettings(CMirvaleDoc& doc, const std::string& programFolder) {
  const std::string path = platform::JoinPath(programFolder, kSettingsFileName);
  // Settings the administrator made are never overwritten unseen: a file that is there but
  // cannot be read or parsed is moved aside first.
  auto read = ReadSettingsFile(path);
  if (read.bytes) {
    try {
      doc = DecodeSettings(*read.bytes);
      // The file this service wrote when it had to start on defaults still holds only them, so
      // a restart keeps what defaults mean (nothing is pruned) until real settings arrive.
      CMirvaleDoc defaults;
      ApplyServiceDefaults(defaults);
      return *read.bytes == EncodeSettings(defaults) ? SettingsLoad::Defaults : SettingsLoad::Read;
    } catch (const ArchiveError& error) {
      if (!MoveUnreadableFileAside(path, error.what())) return SettingsLoad::Failed;
    }
  } else if (!read.missing && !MoveUnreadableFileAside(path, read.refusal)) {
    return SettingsLoad::Failed;
  }
  ApplyServiceDefaults(doc);
  return platform::WriteFileAtomically(path, EncodeSettings(doc), kSettingsFileMode, platform::FileGroup::Operators)
             ? SettingsLoad::Defaults
             : SettingsLoad::Failed;
}

bool ServiceSaveSettings(const CMirvaleDoc& doc, const std::string& programFolder,
                         const platform::RetryPolicy& policy) {
  const std::string path = platform::JoinPath(programFolder, kSettingsFileName);
  const std::string bytes = EncodeSettings(doc);
  return platform::Retry(
      [&] { return platform::WriteFileAtomically(path, bytes, kSettingsFileMode, platform::FileGroup::Operators); },
      policy);
}

SettingsTakeOver ServiceTakeOverSettings(const std::string& programFolder, const std::string& dataFolder,
                                         const std::string& name, uid_t claimer, std::optional<uid_t> account,
                                         bool claimed) {
  SettingsTakeOver result;
  const std::string source = platform::JoinPath(dataFolder, name);
  // Taken first, in one step: from here on its desktop cannot withdraw it, and it is carried out
  // or set aside, never left for a later tick.
  const std::optional<std::string> claim =
      claimed ? std::optional(source) : platform::ClaimHandedOverFile(dataFolder, kSettingsFileName, name, claimer);
  if (!claim) return result;
  const std::string claimName = claim->substr(claim->rfind('/') + 1);
  const auto setAside = [&] {
    platform::MarkNotCarriedOut(*claim);
    return platform::SetHandedOverFileAside(dataFolder, kSettingsFileName, claimName);
  };
  const auto refuse = [&](std::string_view reason) {
    platform::ReportEvent(platform::kMirvaleServiceName, platform::EventType::Error,
                          SetAsideText(source, reason, setAside()));
    result.status = kHandOverRefused;
    return result;
  };
  // Only the account a name says may hand over under it.
  auto read = ReadSettingsFile(*claim, account);
  // Anything but a plain file (a link, a FIFO, a device) is refused, and the service goes on.
  if (!read.bytes) return read.missing ? result : refuse(read.refusal);
  try {
    CheckSettings(*read.bytes);
  } catch (const ArchiveError& error) {
    // A broken new file must not replace working settings; the service keeps its own.
    return refuse(error.what());
  }
  result.owner = read.owner;
  const std::string target = platform::JoinPath(programFolder, kSettingsFileName);
  if (!platform::WriteFileAtomically(target, *read.bytes, kSettingsFileMode, platform::FileGroup::Operators)) {
    const int error = errno;
    result.status = error == ENOSPC || error == EDQUOT ? kHandOverNoRoom : kHandOverWriteFailed;
    result.writeError = std::strerror(error);
    result.aside = setAside();
    if (!result.aside) std::remove(claim->c_str());
    return result;
  }
  std::remove(claim->c_str());
  result.status = kHandOverTaken;
  result.bytes = std::move(read.bytes);
  return result;
}

}  // namespace mirvale

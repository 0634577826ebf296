/*
 * Turns why the desktop cannot reach the service, or what became of a settings commit, into the
 * sentence shown to the user. SettingsFailureText tries the causes in a fixed order: the account's
 * own access first, then the service's answer, then the local file error, and last whether the
 * service still listens.
 */
#include "desktop/shell/service_access.h"

#include <cerrno>

#include "common/handover_status.h"
#include "platform/operator_group.h"
#include "platform/service_control.h"
#include "platform/service_control_codes.h"
#include "platform/unix_socket.h"

namespace mirvale {
namespace {

// Only whether anything listens: a busy service that does not answer in time is not down, nor
// is a hung one whose backlog is full (EAGAIN).
bool ServiceListens() {
  // A non-blocking connect returns at once instead of waiting on a full backlog, and EAGAIN from
  // it still means that something is listening.
  return platform::ConnectUnixStream(platform::ControlSocketPath(), /*nonBlocking=*/true) || errno == EAGAIN;
}

}  // namespace

std::string NotOperatorText(const std::string& account) {
  const std::string group = platform::OperatorGroupName();
  return "The account " + account + " is not in the operators' group " + group +
         ", so it cannot use the service. To add it: sudo usermod -a -G " + group + " " + account +
         ", then log in again.";
}

std::string SettingsFailureText(const std::string& account, const DesktopSave& save) {
  const std::string failed = "Settings failed, please check your access permissions.";
  // Checked first, so an account outside the group is told the way in whatever else the save
  // recorded.
  if (!platform::ProcessIsOperator()) return failed + " " + NotOperatorText(account);
  if (save.outcome == DesktopSave::Outcome::NotKnownYet)
    return ServiceListens() ? "The service did not answer in time; it has taken the settings, and you will be told "
                              "once they are saved."
                            : "The service stopped after it took the settings; they are saved when it starts again, "
                              "and you will be told.";
  if (save.answer) {
    switch (*save.answer) {
      case kHandOverNoRoom: return "The service cannot save the settings: the disk is full; nothing was saved.";
      case kHandOverWriteFailed: return "The service cannot write the settings file; nothing was saved.";
      case kHandOverStopping: return "The service is stopping; nothing was saved.";
      case platform::kControlBusy: return "The service is busy with other requests; nothing was saved.";
      default: break;
    }
  }
  // Reached when no answer named above came: a local write that ran out of space or quota reads as
  // a full disk.
  if (save.fileError == ENOSPC || save.fileError == EDQUOT)
    return "Settings failed: the disk is full; nothing was saved.";
  // Any other answer, or any other file error, falls back to the generic refusal. Only a save with
  // neither asks whether the service listens: no answer, fileError 0 and no listener gives "not
  // running".
  if (save.answer) return failed;
  if (save.fileError != 0) return failed;
  return ServiceListens() ? "The service did not answer in time; nothing was saved."
                          : "The service is not running; nothing was saved.";
}

std::string SettingsFollowUpText(bool saved) {
  return saved ? "The settings the service took while it did not answer are saved now."
               : "The settings the service took while it did not answer were not saved.";
}

}  // namespace mirvale

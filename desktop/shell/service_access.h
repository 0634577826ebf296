#pragma once
// What the desktop tells its user when the service is out of reach: an account outside the
// operators' group (which cannot reach the control socket at all, so is never offered a start
// of the service), and what became of a settings commit that was not answered "taken".
#include <string>

#include "common/settings_file.h"

namespace mirvale {

// The account is not in the operators' group, naming the group and the command that adds it.
std::string NotOperatorText(const std::string& account);

// Why the commit was not saved, or that it is not known yet, as far as can be told: a refusal
// (the account is not an operator, named with the way in; the service refused the file) keeps
// "Settings failed, please check your access permissions."; a full disk, the data folder's or
// the service's, says so; a service that stops, does not listen or listens but did not answer
// (busy or hung) says that nothing was saved, unless it had taken the file: then the user is
// told it is not known yet and will be told (SettingsFollowUpText).
std::string SettingsFailureText(const std::string& account, const DesktopSave& save);

// What the user is told once a commit told "not known yet" settled: saved, or not.
std::string SettingsFollowUpText(bool saved);

}  // namespace mirvale

#pragma once
// What the desktop tells its user when the service is out of reach: an account outside the
// operators' group (which cannot reach the control socket at all, so is never offered a start
// of the service), and what blocked a settings commit when that can be told.
#include <string>

namespace mirvale {

// The account is not in the operators' group, naming the group and the command that adds it.
std::string NotOperatorText(const std::string& account);

// How far a commit's hand-over got: the file could not be put in the data folder, the service
// answered with a refusal, or no answer came (nothing listens, or the wait ran out).
enum class HandOverOutcome { NotHandedOver, Refused, NoAnswer };

// Why the commit failed, as far as can be told: a refusal (the account is not an operator,
// named with the way in; the file was not handed over; the service refused) keeps "Settings
// failed, please check your access permissions."; a service that does not listen is not
// running; one that listens but did not answer (busy or hung) did not answer in time. Either way
// nothing was saved. (Another member's files in the data folder block nobody: each account
// hands over under names of its own.)
std::string SettingsFailureText(const std::string& account, HandOverOutcome outcome);

}  // namespace mirvale

#pragma once
// The event lines of a prune: the account that asked, the account whose hand-over the settings
// in force came from, and the pools and devices whose stored results it deleted. However much it
// deleted, the lines are few and bounded: what goes beyond is counted. A prune that deleted
// nothing has none.
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "service/store/prune_database.h"

namespace mirvale {

// "uid 1001 (alice)", or "uid 1001" for a number no account has.
std::string AccountText(uid_t uid);

// settingsOwner: whose hand-over the settings came from; none when they are those the service
// started with.
std::vector<std::string> PruneEventLines(const PrunedResults& pruned, uid_t asker, std::optional<uid_t> settingsOwner);

}  // namespace mirvale

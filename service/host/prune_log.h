#pragma once
// The event lines of a prune: the account that asked, the account whose hand-over the settings
// in force came from, and the pools and devices whose stored results it deleted. Every pool the
// asker did not make is named; of the asker's own, what goes beyond a few lines is counted. A
// prune that deleted nothing has none.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

#include "service/store/prune_database.h"

namespace mirvale {

// "uid 1001 (alice)", or "uid 1001" for a number no account has.
std::string AccountText(uid_t uid);

// settingsOwner: whose hand-over the settings came from; none when they are those the service
// started with. askersPools: the pruned pools the asker made; every other pool gets a line of its
// own, first, and of the asker's, as many as fill 16 pool lines, the rest counted.
std::vector<std::string> PruneEventLines(const PrunedResults& pruned, uid_t asker, std::optional<uid_t> settingsOwner,
                                         const std::set<std::string>& askersPools = {});

}  // namespace mirvale

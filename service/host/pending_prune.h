#pragma once
// A prune under way leaves a mark in the program folder, "Mirvale.prune" with the uid that asked
// for it, until both databases are written: one that a stop or a kill cut short is finished at
// the next start, so what it was to delete (a deleted pool's results) never survives into a pool
// added later under the same name.
#include <optional>
#include <string>

#include <sys/types.h>

namespace mirvale {

inline constexpr const char* kPruneMarkName = "Mirvale.prune";

// False when the mark could not be written (the prune goes on all the same).
bool MarkPruneUnderWay(const std::string& programFolder, uid_t asker);

// The uid that asked for a prune left unfinished (uid -1 when the mark does not say); nullopt
// when none was.
std::optional<uid_t> UnfinishedPrune(const std::string& programFolder);

void ClearPruneMark(const std::string& programFolder);

}  // namespace mirvale

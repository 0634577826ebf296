#pragma once
// Which account made each pool: the one whose hand-over first brought a pool of that name into
// the settings. Members may remove one another's pools, and a prune then deletes their stored
// results: its event lines name first every pool the asking account did not make. Known only for
// pools made since the service started (the others count as another's); a removed pool's maker
// is kept until a prune deleted its results, and at most kMostRemembered makers are kept.
#include <cstddef>
#include <map>
#include <set>
#include <string>

#include <sys/types.h>

#include "common/mirvale_doc.h"
#include "service/store/prune_database.h"

namespace mirvale {

class PoolMakers {
 public:
  static constexpr size_t kMostRemembered = 131072;

  static std::set<std::string> PoolNames(const CMirvaleDoc& settings);

  // Settings handed over by owner replaced those that held the pools before.
  void Taken(const std::set<std::string>& before, const CMirvaleDoc& after, uid_t owner);
  // The pools among pruned that account made.
  std::set<std::string> MadeBy(uid_t account, const PrunedResults& pruned) const;
  // After a prune under settings: the pools they no longer hold have no results left.
  void Pruned(const CMirvaleDoc& settings);

 private:
  void KeepOnly(const CMirvaleDoc& settings);

  std::map<std::string, uid_t> makers_;
};

}  // namespace mirvale

/*
 * Maps each pool name to the account whose taken hand-over brought it in. Taken records new names,
 * MadeBy filters pruned pools by maker, and Pruned or the size bound drops the makers of pools the
 * given settings no longer hold.
 */
#include "service/host/pool_makers.h"

namespace mirvale {

std::set<std::string> PoolMakers::PoolNames(const CMirvaleDoc& settings) {
  std::set<std::string> names;
  for (const auto& [name, pool] : settings.m_mapPools) names.insert(name);
  return names;
}

void PoolMakers::Taken(const std::set<std::string>& before, const CMirvaleDoc& after, uid_t owner) {
  // A name absent from before gets owner even if an earlier maker was kept, so a removed pool
  // added again belongs to its new maker.
  for (const auto& [name, pool] : after.m_mapPools)
    if (!before.count(name)) makers_[name] = owner;
  // Past the bound, the makers of pools already removed are forgotten: those count as another's.
  if (makers_.size() > kMostRemembered) KeepOnly(after);
}

std::set<std::string> PoolMakers::MadeBy(uid_t account, const PrunedResults& pruned) const {
  std::set<std::string> made;
  for (const auto& [pool, devices] : pruned) {
    const auto maker = makers_.find(pool);
    // A pool with no remembered maker never counts as account's.
    if (maker != makers_.end() && maker->second == account) made.insert(pool);
  }
  return made;
}

void PoolMakers::Pruned(const CMirvaleDoc& settings) { KeepOnly(settings); }

void PoolMakers::KeepOnly(const CMirvaleDoc& settings) {
  std::erase_if(makers_, [&](const auto& maker) { return settings.m_mapPools.Find(maker.first) == nullptr; });
}

}  // namespace mirvale

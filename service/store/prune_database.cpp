/*
 * Removes the stored device records, scan lines and query values that the settings no longer
 * account for, and reports by pool the addresses that lost any of them; PruneRecords goes through
 * the devices first, then the scan lines, checking each against PoolCoversAddress and
 * QueryStillWanted.
 */
#include "service/store/prune_database.h"

#include <vector>

#include "common/pool_network.h"

namespace mirvale {

namespace {

// Earlier versions stored the values of a pool that collects everything under the identifier
// of the walk's root, "1"; such a pool keeps them until its next scan stores them anew.
constexpr std::string_view kOldCollectAllOid = "1";

bool QueryStillWanted(const CPoolItem& pool, const std::string& queryOid) {
  // A value with an empty identifier always stays; a pool with m_bAllQueries set also keeps a
  // value under "1" even when "1" is not among its queries.
  if (queryOid.empty() || pool.m_pQueries.Contains(queryOid)) return true;
  return pool.m_bAllQueries && queryOid == kOldCollectAllOid;
}

}  // namespace

bool PoolCoversAddress(const CPoolItem& pool, const std::string& address) {
  for (const auto& [key, device] : pool.m_pDevices) {
    if (PoolNetwork::FromEntry(device->m_strAddress, device->m_strMask).MayCover(address)) return true;
  }
  return false;
}

PrunedResults PruneRecords(DeviceDatabaseMap& devices, ScanDatabaseMap& scans, const CMirvaleDoc& settings) {
  PrunedResults pruned;
  // Keys are gathered first and removed after the loop, so neither map changes while it is being
  // iterated.
  std::vector<std::string> doomed;
  for (auto& [key, device] : devices) {
    const CPoolItem* pool = settings.m_mapPools.Find(device->m_strPool);
    // A device whose pool is gone is removed whole, and its values are not checked one by one.
    if (!pool) {
      doomed.push_back(key);
      pruned[device->m_strPool].insert(device->m_strAddress);
      continue;
    }
    std::vector<std::string> removedValues;
    for (const auto& [valueKey, value] : device->m_pQueries) {
      if (!QueryStillWanted(*pool, value->m_strQueryOid)) removedValues.push_back(valueKey);
    }
    for (const auto& valueKey : removedValues) device->m_pQueries.Remove(valueKey);
    const bool covered = PoolCoversAddress(*pool, device->m_strAddress);
    if (!covered) doomed.push_back(key);
    // A covered device that lost only values keeps its record but is still reported as pruned.
    if (!covered || !removedValues.empty()) pruned[device->m_strPool].insert(device->m_strAddress);
  }
  for (const auto& key : doomed) devices.Remove(key);

  doomed.clear();
  for (const auto& [key, line] : scans) {
    const CPoolItem* pool = settings.m_mapPools.Find(line->m_strPool);
    if (!pool || !PoolCoversAddress(*pool, line->m_strAddress)) {
      doomed.push_back(key);
      pruned[line->m_strPool].insert(line->m_strAddress);
    }
  }
  for (const auto& key : doomed) scans.Remove(key);
  return pruned;
}

}  // namespace mirvale

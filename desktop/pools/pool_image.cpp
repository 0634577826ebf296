/*
 * Converts between a stored pool record and the editable image the properties dialog works on, and
 * holds the pool rules that need no widgets. FromPool splits a pool into settings and separate
 * device and query maps, RefusePool checks an image, and StorePoolImage joins an image back into a
 * pool. PrunePool and CollectedQueries compare a pool with the device database: the first removes
 * what the pool no longer holds, the second lists queries the database has but the pool lacks.
 */
#include "desktop/pools/pool_image.h"

#include <set>

#include "common/desktop_database_store.h"
#include "common/pool_network.h"
#include "desktop/pools/small_dialog_rules.h"
#include "desktop/shell/settings_conflict_question.h"

namespace mirvale {

// settings keeps every other field of the pool, but its device and query maps are emptied, so
// those records live only in devices and queries.
PoolImage PoolImage::FromPool(const CPoolItem& pool) {
  PoolImage image;
  image.settings = pool;
  image.devices = std::move(image.settings.m_pDevices);
  image.queries = std::move(image.settings.m_pQueries);
  image.settings.m_pDevices.clear();
  image.settings.m_pQueries.clear();
  return image;
}

bool PoolImage::HasProtocol() const { return settings.IsShellPool() || settings.IsSnmpPool(); }

ProtocolChoice ChoiceOfPool(const CPoolItem& pool) {
  ProtocolChoice choice = ProtocolChoice::Shell;
  if (pool.m_bSnmpV1) choice = ProtocolChoice::SnmpV1;
  // SnmpV3 is tested last, so it wins when both SNMP flags are set; with neither flag set the
  // choice is Shell.
  if (pool.m_bSnmpV3) choice = ProtocolChoice::SnmpV3;
  return choice;
}

std::optional<std::string> NameEditRule(const std::string& text) {
  // When the text is one character followed by kNewPoolName, only that character is kept. For
  // example, typing "x" in front of the placeholder leaves "x".
  if (text.size() == 9 && text.compare(1, std::string::npos, kNewPoolName) == 0) return text.substr(0, 1);
  return std::nullopt;
}

std::optional<std::string> RefusePool(const std::string& name, bool isNew, bool nameExists, const PoolImage& image,
                                      ProtocolChoice choice) {
  // The checks run in this order and the first failing one gives the message. Queries are required
  // only for an SNMP choice that collects specific queries.
  if (name.empty() || name == kNewPoolName) return "Invalid pool name, please try again.";
  if (isNew && nameExists) return AlreadyExistsText(NamedRecord::Pool);
  if (!image.HasProtocol()) return "Invalid protocol parameters, please try again.";
  if (image.devices.empty()) return "Invalid devices list, please try again.";
  for (const auto& [key, device] : image.devices) {
    if (PoolNetwork::FromEntry(device->m_strAddress, device->m_strMask).HasScatteredMask()) return kMaskNotOneRun;
  }
  if (choice != ProtocolChoice::Shell && !image.settings.m_bAllQueries && image.queries.empty())
    return "Invalid queries list, please try again.";
  return std::nullopt;
}

void StorePoolImage(const PoolImage& image, CPoolItem& pool) {
  RecordMap<CQueryItem> queries = image.queries;
  RecordMap<CDeviceItem> devices = image.devices;
  pool = image.settings;
  pool.m_pQueries = std::move(queries);
  pool.m_pDevices = std::move(devices);
}

// Returns whether the store reported any removal for poolName. A database device keeps only the
// queries whose oid the pool holds (queries without an oid stay), and the device is removed unless
// some pool entry's network may cover its address.
bool PrunePool(DesktopDatabaseStore& store, const std::string& poolName, const CPoolItem& pool) {
  std::vector<PoolNetwork> networks;
  for (const auto& [key, device] : pool.m_pDevices)
    networks.push_back(PoolNetwork::FromEntry(device->m_strAddress, device->m_strMask));
  DeviceDatabaseMap copy;
  store.CopyDatabaseMap(copy);
  bool changed = false;
  for (const auto& [key, device] : copy) {
    if (device->m_strPool != poolName) continue;
    for (const auto& [queryKey, value] : device->m_pQueries) {
      // The removal is called before the || so that it runs even when changed is already true.
      if (!value->m_strQueryOid.empty() && !pool.m_pQueries.Contains(value->m_strQueryOid))
        changed = store.RemoveDbQuery(key, queryKey) || changed;
    }
    bool covered = false;
    for (const PoolNetwork& network : networks) covered = covered || network.MayCover(device->m_strAddress);
    if (!covered) changed = store.RemoveDbItem(key) || changed;
  }
  return changed;
}

// Lists each oid once. The name is cut at its first dot, so "ifInOctets.3" gives "ifInOctets"; a
// name without a dot is kept whole.
std::vector<CQueryItem> CollectedQueries(const DeviceDatabaseMap& devices, const std::string& poolName,
                                         const RecordMap<CQueryItem>& present) {
  std::vector<CQueryItem> found;
  std::set<std::string> seen;
  for (const auto& [key, device] : devices) {
    if (device->m_strPool != poolName) continue;
    for (const auto& [queryKey, value] : device->m_pQueries) {
      const std::string& oid = value->m_strQueryOid;
      if (oid.empty() || present.Contains(oid) || !seen.insert(oid).second) continue;
      found.push_back(CQueryItem{oid, value->m_strName.substr(0, value->m_strName.find('.')), ""});
    }
  }
  return found;
}

}  // namespace mirvale

/*
 * Keeps the device map, the scan map and the scan header behind one recursive mutex, and writes
 * them to two files through OrderedFileWriter. Most saves encode a snapshot under the lock and
 * write it once the lock is released. A scan runs in this order: BeginScanStatus clears the scan
 * map and saves, device threads call SetScanRecord and NoteScanChange, SaveScanChangesWhenDue
 * limits how often the scan file is rewritten, and FinishScanStatus saves both files and hands
 * freed memory back. Stores of values keep the previous value and its time whenever a non-empty
 * value changes.
 */
#include "service/store/data_store.h"

#include <algorithm>
#include <charconv>

#include "common/configuration_lines.h"
#include "common/status_texts.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/freed_memory.h"
#include "service/host/local_time_text.h"

namespace mirvale {

// programFolder_ is declared before both writers, so it is already set when their paths are joined
// here.
ServiceDataStore::ServiceDataStore(std::string programFolder)
    : programFolder_(std::move(programFolder)),
      deviceFile_(platform::JoinPath(programFolder_, kDeviceDatabaseFileName)),
      scanFile_(platform::JoinPath(programFolder_, kScanDatabaseFileName)) {
  // Each device's bytes are replaced whole when it changes, one of them up to 32 MiB.
  platform::MapLargeBlocksApart();
}

std::string ServiceDataStore::DeviceDatabasePath() const {
  return platform::JoinPath(programFolder_, kDeviceDatabaseFileName);
}

std::string ServiceDataStore::ScanDatabasePath() const {
  return platform::JoinPath(programFolder_, kScanDatabaseFileName);
}

void ServiceDataStore::LoadDatabase(const platform::RetryPolicy& policy) {
  std::lock_guard lock(m_csData);
  // Only this service writes the file: when it is not there, waiting does not bring it.
  if (!platform::FileExists(DeviceDatabasePath())) return;
  // The decode runs under the lock, so no other operation sees a half-loaded map.
  ServiceLoadDeviceDatabase(
      DeviceDatabasePath(), [this](std::string_view bytes) { m_mapDatabase.Decode(bytes); }, policy);
}

void ServiceDataStore::SaveDatabase() {
  OrderedFileWriter::Snapshot snapshot;
  {
    std::lock_guard lock(m_csData);
    // Encoding under the lock makes the snapshot one consistent state; the write runs after the
    // lock is released.
    snapshot = deviceFile_.Take(m_mapDatabase.Encode());
  }
  deviceFile_.Write(std::move(snapshot));
}

void ServiceDataStore::SaveScanDatabase() {
  OrderedFileWriter::Snapshot snapshot;
  {
    std::lock_guard lock(m_csData);
    snapshot = scanFile_.Take(EncodeScanDatabase(header_, m_mapScan));
    // The flag is cleared and the time set when the snapshot is taken, not when the write ends, so
    // a change noted during the write raises the flag again and reaches a later save.
    scanChanged_ = false;
    lastScanSave_ = std::chrono::steady_clock::now();
  }
  scanFile_.Write(std::move(snapshot));
}

void ServiceDataStore::SaveFailedFilesAgain() {
  // A retry encodes the current content, not the snapshot that failed.
  if (deviceFile_.Failing()) SaveDatabase();
  if (scanFile_.Failing()) SaveScanDatabase();
}

void ServiceDataStore::NoteScanChange() {
  std::lock_guard lock(m_csData);
  scanChanged_ = true;
}

std::chrono::steady_clock::time_point ServiceDataStore::SaveScanChangesWhenDue(std::chrono::milliseconds interval) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(m_csData);
    // Nothing to write: a change noted from now on is seen by the next call, an interval on.
    if (!scanChanged_) return now + interval;
    // Example: interval 1000 ms, last save at t=0 and a change noted; a call at t=400 returns
    // t=1000 without saving, and a call at t=1000 saves and returns t=2000.
    if (now < lastScanSave_ + interval) return lastScanSave_ + interval;
  }
  SaveScanDatabase();
  return now + interval;
}

void ServiceDataStore::BeginScanStatus(std::time_t now, const std::string& pool, long total) {
  std::lock_guard lock(m_csData);
  scanRunning_ = true;
  header_.m_strScanStatus = kScanRunning;
  std::time_t previous = 0;
  // When the stored start is empty or not a number, previous stays 0 and the new start is simply
  // now.
  std::from_chars(header_.m_strScanStart.data(), header_.m_strScanStart.data() + header_.m_strScanStart.size(),
                  previous);
  // Example: a previous start of 1000 and now 1000 give a start of 1001.
  header_.m_strScanStart = SecondsText(std::max(now, previous + 1));
  header_.m_strScanPool = pool;
  header_.m_strScanTotal = std::to_string(total);
  m_mapScan.clear();
  SaveScanDatabase();
}

void ServiceDataStore::FinishScanStatus() {
  {
    std::lock_guard lock(m_csData);
    header_.m_strScanStatus = kScanFinished;
    // Both saves run inside this hold, which the re-entrant lock allows, so no store can change
    // the maps between the status change and the writes.
    SaveDatabase();
    SaveScanDatabase();
  }
  // Once the end shows: the devices the scan decoded were freed by the save, perhaps in other
  // threads' arenas than those the next scan decodes in.
  platform::ReturnFreedMemory();
}

ScanDatabaseHeader ServiceDataStore::ScanHeader() const {
  std::lock_guard lock(m_csData);
  return header_;
}

void ServiceDataStore::SetScanRecord(const std::string& pool, const std::string& address, const std::string& name,
                                     const std::string& status) {
  std::lock_guard lock(m_csData);
  // The key is built from pool and address, so a second record for the same pair overwrites the
  // first.
  CScanDbItem& item = m_mapScan.FindOrAdd(DeviceKey(pool, address));
  item.m_strPool = pool;
  item.m_strAddress = address;
  item.m_strName = name;
  item.m_strStatus = status;
}

bool ServiceDataStore::AddDevice(const std::string& pool, const std::string& address, const std::string& name,
                                 const std::string& interfaces, const std::string& addresses) {
  std::lock_guard lock(m_csData);
  CDbItem& item = m_mapDatabase.ChangeOrAdd(DeviceKey(pool, address));
  item.m_strAddress = address;
  item.m_strName = name;
  item.m_strPool = pool;
  // An empty answer keeps what an earlier scan found.
  if (!interfaces.empty()) item.m_strInterfaces = interfaces;
  if (!addresses.empty()) item.m_strAddresses = addresses;
  // Returns true in every case.
  return true;
}

void ServiceDataStore::UpdateDevice(const std::string& pool, const std::string& address, const std::string& scanTime,
                                    const std::string& status) {
  std::lock_guard lock(m_csData);
  CDbItem* item = m_mapDatabase.Change(DeviceKey(pool, address));
  // An unknown device is ignored, and no record is created for it.
  if (!item) return;
  if (!scanTime.empty()) item->m_strScanTime = scanTime;
  if (!status.empty()) item->m_strStatus = status;
}

DeviceTrim ServiceDataStore::KeepDeviceWithinBound(const std::string& pool, const std::string& address,
                                                   const std::string& scanTime) {
  std::lock_guard lock(m_csData);
  CDbItem* device = m_mapDatabase.Change(DeviceKey(pool, address));
  // A missing device gives a default DeviceTrim.
  return device ? KeepWithinBound(*device, scanTime) : DeviceTrim{};
}

bool ServiceDataStore::StoreValue(const std::string& pool, const std::string& address, const std::string& time,
                                  const std::string& key, const std::function<void(CDbQuery&)>& describe,
                                  const std::string& value) {
  std::lock_guard lock(m_csData);
  CDbItem* device = m_mapDatabase.Change(DeviceKey(pool, address));
  if (!device) return false;
  bool changed = false;
  std::string previousTime;
  std::string previousValue;
  // changed is set only when a stored value exists and differs: a first value, or the same value
  // again, returns false.
  if (const CDbQuery* stored = device->m_pQueries.Find(key); stored && stored->m_strValue != value) {
    changed = true;
    previousTime = stored->m_strTime;
    previousValue = stored->m_strValue;
  }
  CDbQuery& record = device->m_pQueries.FindOrAdd(key);
  record.m_strKey = key;
  record.m_strTime = time;
  record.m_strValue = value;
  // describe runs after the common fields are set; StoreSetValue passes a describe that does
  // nothing, so the stored name and OID stay as they were.
  describe(record);
  // A change from an empty value keeps the previous pair as it was.
  if (!previousValue.empty()) {
    record.m_strPrevTime = previousTime;
    record.m_strPrevValue = previousValue;
  }
  return changed;
}

bool ServiceDataStore::StoreQueryValue(const std::string& pool, const std::string& address, const std::string& time,
                                       const std::string& key, const std::string& queryOid, const std::string& name,
                                       const std::string& value) {
  return StoreValue(
      pool, address, time, key,
      [&](CDbQuery& record) {
        record.m_strName = name;
        record.m_strQueryOid = queryOid;
      },
      value);
}

bool ServiceDataStore::StoreSetValue(const std::string& pool, const std::string& address, const std::string& time,
                                     const std::string& key, const std::string& value) {
  return StoreValue(
      pool, address, time, key, [](CDbQuery&) {}, value);
}

bool ServiceDataStore::StoreConfigurationLines(
    const std::string& pool, const std::string& address, const std::string& time, const std::vector<std::string>& lines,
    const std::function<void(const std::string& line, const PreviousLines& previous)>& check) {
  // The previous lines are gathered before any line is stored, so check compares with the last
  // scan and not with lines this call has just written.
  const PreviousLines previous = CollectPreviousLines(pool, address);
  bool changed = false;
  for (size_t position = 0; position < lines.size(); ++position) {
    check(lines[position], previous);
    // Name and OID are stored empty. Stored lines at positions beyond this list's length are not
    // touched here.
    if (StoreQueryValue(pool, address, time, ConfigurationLineKey(position), "", "", lines[position])) changed = true;
  }
  return changed;
}

bool ServiceDataStore::FindQueryValue(const std::string& deviceKey, const std::string& valueKey,
                                      CDbQuery& record) const {
  std::lock_guard lock(m_csData);
  const CDbItem* device = m_mapDatabase.Find(deviceKey);
  const CDbQuery* stored = device ? device->m_pQueries.Find(valueKey) : nullptr;
  if (!stored) return false;
  record.m_strKey = stored->m_strKey;
  record.m_strName = stored->m_strName;
  record.m_strTime = stored->m_strTime;
  record.m_strValue = stored->m_strValue;
  record.m_strPrevTime = stored->m_strPrevTime;
  record.m_strPrevValue = stored->m_strPrevValue;
  return true;
}

PreviousLines ServiceDataStore::CollectPreviousLines(const std::string& pool, const std::string& address) const {
  std::lock_guard lock(m_csData);
  PreviousLines lines;
  const CDbItem* device = m_mapDatabase.Find(DeviceKey(pool, address));
  if (!device) return lines;
  const std::vector<const CDbQuery*> stored = ConfigurationLines(*device);
  for (size_t position = 0; position < stored.size(); ++position)
    if (IsCurrentLine(*stored[position], *device)) lines[stored[position]->m_strValue] = ConfigurationLineKey(position);
  return lines;
}

void ServiceDataStore::WithDatabases(
    const std::function<void(DeviceDatabaseMap& devices, ScanDatabaseMap& scans)>& fn) {
  std::lock_guard lock(m_csData);
  // fn works on a decoded copy; its changes reach the store only through Assign, so when fn
  // throws, the map stays unchanged.
  DeviceDatabaseMap devices = m_mapDatabase.Decoded();
  fn(devices, m_mapScan);
  m_mapDatabase.Assign(devices);
}

void ServiceDataStore::ReadDevices(const std::function<void(const DeviceDatabaseMap& devices)>& fn) const {
  std::lock_guard lock(m_csData);
  // m_mapDatabase is mutable because a read decodes the device it reads, so a const method can
  // still call Decoded.
  fn(m_mapDatabase.Decoded());
}

}  // namespace mirvale

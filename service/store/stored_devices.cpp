#include "service/store/stored_devices.h"

#include <iterator>

#include "common/archive_writer.h"

namespace mirvale {

namespace {

// More than the devices one scan collects at once, so that a device stays decoded while its
// values are stored one by one.
constexpr size_t kMostDecodedDevices = 256;

// The entry's bytes from position on; position moves past them.
std::shared_ptr<const std::string> Encoded(const std::string& key, const CDbItem& device, ArchivePosition& position) {
  return std::make_shared<const std::string>(EncodeDeviceEntry(key, device, position));
}

}  // namespace

// Entries come in the order they are written, so each is encoded from where the one before
// left the archive: a save of devices read from a file this service wrote copies every entry.
void StoredDevices::Take(Entries& entries, ArchivePosition& position, std::string key, const CDbItem& device) {
  auto at = entries.try_emplace(std::move(key)).first;
  Entry& entry = at->second;
  entry.open.reset();
  entry.changed = false;
  entry.from = position;
  entry.bytes = Encoded(at->first, device, position);
  entry.to = position;
}

void StoredDevices::Decode(std::string_view bytes) {
  Entries fresh;
  ArchivePosition position;
  DecodeDeviceDatabaseEntries(bytes, [&](std::string key, CDbItem device) {
    Take(fresh, position, std::move(key), device);
  });
  entries_.swap(fresh);
  opened_.clear();
}

void StoredDevices::Assign(const DeviceDatabaseMap& map) {
  Entries fresh;
  ArchivePosition position;
  for (const auto& [key, device] : map) Take(fresh, position, key, *device);
  entries_.swap(fresh);
  opened_.clear();
}

DeviceDatabaseMap StoredDevices::Decoded() const {
  DeviceDatabaseMap map;
  for (const auto& [key, entry] : entries_)
    map.Set(key, entry.open ? *entry.open : DecodeDeviceEntry(*entry.bytes, entry.from));
  return map;
}

FilePieces StoredDevices::Encode() {
  ArchiveWriter writer;
  writer.WriteCount(entries_.size());
  FilePieces pieces{std::make_shared<const std::string>(writer.TakeBytes())};
  pieces.reserve(entries_.size() + 1);
  for (auto at = entries_.begin(); at != entries_.end(); ++at) {
    Entry& entry = at->second;
    // The writer keeps no bytes past the count: it follows the positions alone.
    if (entry.changed || !writer.SkipWritten(entry.from, entry.to)) {
      // Changed, or an earlier entry moved the class indexes this one refers to.
      const CDbItem device = entry.open ? std::move(*entry.open) : DecodeDeviceEntry(*entry.bytes, entry.from);
      ArchivePosition position = writer.Position();
      entry.from = position;
      entry.bytes = Encoded(at->first, device, position);
      entry.to = position;
      writer.SkipWritten(entry.from, entry.to);
    }
    entry.open.reset();
    entry.changed = false;
    pieces.push_back(entry.bytes);
  }
  opened_.clear();
  return pieces;
}

StoredDevices::Entry* StoredDevices::Open(std::string_view key) {
  auto at = entries_.find(key);
  if (at == entries_.end()) return nullptr;
  Entry& entry = at->second;
  if (entry.open) return &entry;
  entry.open = std::make_unique<CDbItem>(DecodeDeviceEntry(*entry.bytes, entry.from));
  NoteOpened(at->first);
  return &entry;
}

void StoredDevices::NoteOpened(const std::string& key) {
  opened_.push_back(key);
  if (opened_.size() <= kMostDecodedDevices) return;
  Close(entries_.find(opened_.front()));
  opened_.pop_front();
}

// Encodes a changed device where it stood; Encode checks the place again.
void StoredDevices::Close(Entries::iterator at) {
  Entry& entry = at->second;
  if (entry.changed) {
    ArchivePosition position = entry.from;
    entry.bytes = Encoded(at->first, *entry.open, position);
    entry.to = position;
  }
  entry.open.reset();
  entry.changed = false;
}

const CDbItem* StoredDevices::Find(std::string_view key) {
  Entry* entry = Open(key);
  return entry ? entry->open.get() : nullptr;
}

CDbItem* StoredDevices::Change(std::string_view key) {
  Entry* entry = Open(key);
  if (!entry) return nullptr;
  entry->changed = true;
  // Bytes that no longer tell the device are not kept beside it (a device may keep 32 MiB).
  entry->bytes.reset();
  return entry->open.get();
}

CDbItem& StoredDevices::ChangeOrAdd(std::string_view key) {
  if (CDbItem* device = Change(key)) return *device;
  auto at = entries_.try_emplace(std::string(key)).first;
  Entry& entry = at->second;
  // Most likely where the device before it ends.
  if (at != entries_.begin()) entry.from = std::prev(at)->second.to;
  entry.open = std::make_unique<CDbItem>();
  entry.changed = true;
  NoteOpened(at->first);
  return *entry.open;
}

}  // namespace mirvale

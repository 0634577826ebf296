#pragma once
// The service's device database kept as Mirvale.db holds it: each device's entry stays in its
// file bytes and is decoded only while it is read or changed. A save copies the bytes of the
// devices that did not change and encodes only those that did (and any whose place in the file
// moved: the first records of the file name the classes that later ones refer to by index), so
// a save costs what changed and memory holds a stored line in about the bytes the file does.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/archive_position.h"
#include "common/database_files.h"
#include "service/store/ordered_file_writer.h"

namespace mirvale {

class StoredDevices {
 public:
  // Replaces the devices with those the file bytes hold; throws ArchiveError, keeping what it
  // held, when they do not hold the layout.
  void Decode(std::string_view bytes);
  void Assign(const DeviceDatabaseMap& map);
  DeviceDatabaseMap Decoded() const;
  // The file's bytes, the very bytes EncodeDeviceDatabase writes for the devices: the count,
  // then each device's entry as kept. Every decoded device is encoded again (when changed) and
  // dropped.
  FilePieces Encode();

  // A device decoded for reading; it stays decoded until the next Encode or until many other
  // devices were decoded after it, and a pointer is good until the next call.
  const CDbItem* Find(std::string_view key);
  // The same, for a change that the next Encode writes.
  CDbItem* Change(std::string_view key);
  CDbItem& ChangeOrAdd(std::string_view key);
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const std::string> bytes;  // the key and the record, written going from from to to
    ArchivePosition from;
    ArchivePosition to;
    std::unique_ptr<CDbItem> open;  // decoded
    bool changed = false;           // open holds what bytes do not
  };
  using Entries = std::map<std::string, Entry, std::less<>>;

  Entry* Open(std::string_view key);
  void NoteOpened(const std::string& key);
  void Close(Entries::iterator at);
  static void Take(Entries& entries, ArchivePosition& position, std::string key, const CDbItem& device);

  Entries entries_;
  std::deque<std::string> opened_;  // keys of the decoded devices, first decoded first
};

}  // namespace mirvale

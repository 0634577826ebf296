/*
 * Converts the device and scan databases to and from bytes with ArchiveWriter and ArchiveReader,
 * and reads them from size-bounded stored files. ReadFile runs a decoder over a file's bytes and
 * turns a refused read or an ArchiveError into a ReadFailure. The per-entry functions write and
 * read one device entry from a given ArchivePosition. The service load retries and moves aside a
 * file that exists but fails.
 */
#include "common/database_files.h"

#include <cstdio>

#include "common/archive_reader.h"
#include "common/archive_writer.h"
#include "platform/atomic_file.h"
#include "platform/event_log.h"
#include "platform/service_control_codes.h"
#include "platform/stored_file.h"

namespace mirvale {

namespace {

// A /16 of devices (65,534) at 16 KiB each: some 100 values of 80 bytes with their previous
// values and the device's own texts, with room to spare.
constexpr uint64_t kMaxDatabaseFileBytes = uint64_t{1} << 30;

// Only ArchiveError is caught; any other exception from decode reaches the caller.
template <typename Result, typename Decode>
std::optional<Result> ReadFile(const std::string& path, ReadFailure* failure, Decode decode) {
  platform::StoredFileRead read = platform::ReadStoredFile(path, kMaxDatabaseFileBytes);
  if (!read.bytes) {
    // Not malformed: the read was refused or the file is missing.
    if (failure) *failure = {false, read.refusal, read.missing};
    return std::nullopt;
  }
  try {
    return decode(*read.bytes);
  } catch (const ArchiveError& error) {
    if (failure) *failure = {true, error.what()};
    return std::nullopt;
  }
}

}  // namespace

const char* DatabaseFileName(DatabaseLayout layout) {
  // Any layout other than Scan names the device file.
  return layout == DatabaseLayout::Scan ? kScanDatabaseFileName : kDeviceDatabaseFileName;
}

std::string EncodeDeviceDatabase(const DeviceDatabaseMap& map) {
  ArchiveSizeBound bound;
  bound.Map(map);
  ArchiveWriter writer;
  // The bound is walked first so the buffer is allocated once at its largest.
  writer.Reserve(bound.Bytes());
  writer.WriteMap(map);
  return writer.TakeBytes();
}

std::string EncodeDeviceEntry(const std::string& key, const CDbItem& device, ArchivePosition& position) {
  ArchiveSizeBound bound;
  CDbItem::VisitFields(bound, device);
  // Starting at position gives the entry the class tags it has at that place in the whole file;
  // the updated position is where the next entry starts.
  ArchiveWriter writer(position);
  // Sized once: a large device grown by doubling passes through copies of up to twice its size.
  writer.Reserve(key.size() + 13 + bound.Bytes());
  writer.WriteText(key);
  writer.WriteObject(device);
  position = writer.Position();
  std::string bytes = writer.TakeBytes();
  // The bound counts every tag at its longest: the entry is kept, so room past a little goes.
  if (bytes.capacity() > bytes.size() + bytes.size() / 16 + 64) bytes.shrink_to_fit();
  return bytes;
}

CDbItem DecodeDeviceEntry(std::string_view bytes, const ArchivePosition& from) {
  ArchiveReader reader(bytes, from);
  // The key is read only to reach the record; starting at from gives the reader the class indexes
  // the entry's tags refer to.
  reader.ReadText();
  return std::move(*reader.ReadObject<CDbItem>());
}

void DecodeDeviceDatabaseEntries(std::string_view bytes,
                                 const std::function<void(std::string key, CDbItem device)>& take) {
  ArchiveReader reader(bytes);
  // No record caps are set here, and each device is moved out of its pointer.
  reader.ReadEntries<CDbItem>(
      [&take](std::string key, std::unique_ptr<CDbItem> device) { take(std::move(key), std::move(*device)); });
}

std::string EncodeScanDatabase(const ScanDatabaseHeader& header, const ScanDatabaseMap& map) {
  ArchiveWriter writer;
  // The header's texts come before the map, the order ScanDatabase::VisitFields reads them in.
  ScanDatabaseHeader::VisitFields(writer, header);
  writer.WriteMap(map);
  return writer.TakeBytes();
}

DeviceDatabaseMap DecodeDeviceDatabase(std::string_view bytes) {
  ArchiveReader reader(bytes);
  DeviceDatabaseMap map;
  reader.ReadMap(map);
  return map;
}

ScanDatabase DecodeScanDatabase(std::string_view bytes) {
  ArchiveReader reader(bytes);
  ScanDatabase database;
  ScanDatabase::VisitFields(reader, database);
  return database;
}

bool SaveDeviceDatabaseFile(const std::string& path, const DeviceDatabaseMap& map) {
  return platform::WriteFileAtomically(path, EncodeDeviceDatabase(map));
}

bool SaveScanDatabaseFile(const std::string& path, const ScanDatabaseHeader& header,
                          const ScanDatabaseMap& map) {
  return platform::WriteFileAtomically(path, EncodeScanDatabase(header, map));
}

std::optional<DeviceDatabaseMap> ReadDeviceDatabaseFile(const std::string& path, ReadFailure* failure) {
  return ReadFile<DeviceDatabaseMap>(path, failure, DecodeDeviceDatabase);
}

std::optional<ScanDatabase> ReadScanDatabaseFile(const std::string& path, ReadFailure* failure) {
  return ReadFile<ScanDatabase>(path, failure, DecodeScanDatabase);
}

bool ServiceLoadDeviceDatabase(const std::string& path, DeviceDatabaseMap& map,
                               const platform::RetryPolicy& policy) {
  return ServiceLoadDeviceDatabase(
      path,
      [&map](std::string_view bytes) {
        // Decoded into a separate map and swapped in only once complete, so a throw leaves map as
        // it was.
        DeviceDatabaseMap fresh = DecodeDeviceDatabase(bytes);
        map.swap(fresh);
      },
      policy);
}

bool ServiceLoadDeviceDatabase(const std::string& path, const std::function<void(std::string_view bytes)>& decode,
                               const platform::RetryPolicy& policy) {
  ReadFailure failure;
  bool read = platform::Retry(
      [&] {
        return ReadFile<bool>(path, &failure, [&decode](std::string_view bytes) {
                 decode(bytes);
                 return true;
               }).has_value();
      },
      policy);
  // A missing file is left alone; failure holds the outcome of the last attempt.
  if (!read && !failure.missing) MoveUnreadableFileAside(path, failure.reason);
  return read;
}

bool MoveUnreadableFileAside(const std::string& path, std::string_view reason) {
  std::optional<std::string> aside = platform::MoveAsideKeepingEarlier(path);
  std::string text = "The file " + path + " cannot be read (" + std::string(reason) + "); ";
  text += aside ? "it was moved to " + *aside + "." : "it could not be moved aside and is left in place.";
  // Logged whether or not the rename worked; the return value tells which.
  platform::ReportEvent(platform::kMirvaleServiceName, platform::EventType::Error, text);
  return aside.has_value();
}

}  // namespace mirvale

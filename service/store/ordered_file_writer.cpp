/*
 * Numbers snapshots as they are taken and writes a snapshot's pieces to the file in one atomic
 * write under writeMutex_, recording each outcome in notice_.
 */
#include "service/store/ordered_file_writer.h"

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"

namespace mirvale {

std::string JoinPieces(const FilePieces& pieces) {
  std::string bytes;
  for (const auto& piece : pieces) bytes += *piece;
  return bytes;
}

OrderedFileWriter::Snapshot OrderedFileWriter::Take(std::string bytes) {
  return Take(FilePieces{std::make_shared<const std::string>(std::move(bytes))});
}

// The pre-increment makes the first number 1, so even the first snapshot is newer than written_'s
// starting 0.
OrderedFileWriter::Snapshot OrderedFileWriter::Take(FilePieces pieces) { return {++taken_, std::move(pieces)}; }

bool OrderedFileWriter::Write(Snapshot snapshot) {
  std::lock_guard lock(writeMutex_);
  if (snapshot.number <= written_) return false;
  // Device configurations: readable by the service's operators only.
  std::vector<std::string_view> pieces;
  pieces.reserve(snapshot.pieces.size());
  for (const auto& piece : snapshot.pieces) pieces.emplace_back(*piece);
  if (!platform::WriteFileAtomically(path_, pieces, 0640, platform::FileGroup::Operators)) {
    notice_.Note(false, std::strerror(errno));
    return false;
  }
  notice_.Note(true);
  // Only a successful write moves written_ forward, so a later snapshot can still write the
  // content whose write failed.
  written_ = snapshot.number;
  return true;
}

}  // namespace mirvale

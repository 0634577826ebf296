#include "service/host/pending_prune.h"

#include <cstdio>
#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/stored_file.h"

namespace mirvale {
namespace {

// The mark holds a uid: anything longer is not ours.
constexpr size_t kMostMarkBytes = 32;

std::string MarkPath(const std::string& programFolder) { return platform::JoinPath(programFolder, kPruneMarkName); }

}  // namespace

bool MarkPruneUnderWay(const std::string& programFolder, uid_t asker) {
  return platform::WriteFileAtomically(MarkPath(programFolder), std::to_string(asker), 0600);
}

std::optional<uid_t> UnfinishedPrune(const std::string& programFolder) {
  const auto read = platform::ReadStoredFile(MarkPath(programFolder), kMostMarkBytes, /*trustedOwnerOnly=*/true);
  if (read.missing) return std::nullopt;
  if (!read.bytes) return static_cast<uid_t>(-1);
  char* end = nullptr;
  const unsigned long asker = std::strtoul(read.bytes->c_str(), &end, 10);
  // A mark cut short or unreadable still says a prune was under way; who asked is then unknown.
  if (end == read.bytes->c_str() || *end != '\0' || asker > static_cast<unsigned long>(static_cast<uid_t>(-2)))
    return static_cast<uid_t>(-1);
  return static_cast<uid_t>(asker);
}

void ClearPruneMark(const std::string& programFolder) { std::remove(MarkPath(programFolder).c_str()); }

}  // namespace mirvale

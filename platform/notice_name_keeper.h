#pragma once
// Each running process's own notice name in the data folder, "OskavelMirvale.<uid>.<pid>", is its
// account's alone. The folder is shared by the operators' group and sticky, so only root can
// clear a name another account took there, and the service does so at every tick: whatever
// another account put at a running process's own name (a file, a link, a socket, a folder of any
// size or depth) is swapped in one step for an empty file of the process's account, which keeps
// the name for it (nobody else may remove it from the sticky folder) and which that account's
// desktop socket replaces. What was swapped out is removed, never through a link, a bounded
// number of entries a tick: only what stands in folders of the account that made it, which that
// account could remove itself. The empty files go again once their processes have ended.
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// Whether status, of the entry at an account's own notice name, is the empty file that keeps the
// name for that account.
bool KeepsNoticeNameFor(const struct stat& status, uid_t account);

class NoticeNameKeeper {
 public:
  // Entries looked at a tick in the folders being removed, all of them together.
  static constexpr size_t kMostEntriesATick = 8192;
  // Folders waiting to be removed; past this many, folders inside them wait where they are.
  static constexpr size_t kMostFoldersWaiting = 65536;

  explicit NoticeNameKeeper(std::string folder) : folder_(std::move(folder)) {}

  void Tick();
  size_t FoldersWaiting() const { return removals_.size(); }

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    uid_t account = 0;  // whose name it keeps; of a folder being removed, its owner
  };
  enum class Progress { Done, More, Stuck };

  void GiveNameBack(int folderFd, const std::string& name, uid_t account);
  void Remove(int folderFd, const std::string& name, const struct stat& status);
  void ReleaseEnded(int folderFd, const std::set<std::string>& running);
  void ContinueRemovals(int folderFd);
  Progress RemoveSome(int folderFd, const std::string& name, const Identity& folder, size_t& budget);

  const std::string folder_;
  std::map<std::string, Identity> kept_;  // empty files keeping a name, by name
  std::deque<std::pair<std::string, Identity>> removals_;
};

}  // namespace platform

#include "platform/notice_name_keeper.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/notice_socket.h"
#include "platform/running_processes.h"
#include "platform/unforeseeable_name.h"
#include "platform/unix_socket.h"

namespace platform {
namespace {

std::optional<struct stat> StatusAt(int folderFd, const std::string& name) {
  struct stat status {};
  if (fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return status;
}

bool Same(const struct stat& status, dev_t device, ino_t inode) {
  return status.st_dev == device && status.st_ino == inode;
}

// A name in the folder that nobody can foresee and that no notice or hand-over form matches.
std::optional<std::string> FreshName() {
  const std::optional<std::string> suffix = UnforeseeableSuffix();
  if (!suffix) return std::nullopt;
  return ".mirvale-removing." + *suffix;
}

bool Swap(int folderFd, const std::string& one, const std::string& other) {
  return renameat2(folderFd, one.c_str(), folderFd, other.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

bool KeepsNoticeNameFor(const struct stat& status, uid_t account) {
  return S_ISREG(status.st_mode) && status.st_size == 0 && status.st_uid == account;
}

void NoticeNameKeeper::Tick() {
  UniqueFd folder(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return;
  std::set<std::string> running;
  ForEachRunningProcess([&](uid_t uid, pid_t pid) {
    const std::string name = OwnNoticeSocketName(uid, pid);
    const std::optional<struct stat> found = StatusAt(folder.get(), name);
    if (!found) return;
    running.insert(name);
    if (found->st_uid != uid) GiveNameBack(folder.get(), name, uid);
  });
  ReleaseEnded(folder.get(), running);
  ContinueRemovals(folder.get());
}

void NoticeNameKeeper::GiveNameBack(int folderFd, const std::string& name, uid_t account) {
  const std::optional<std::string> aside = FreshName();
  if (!aside) return;
  UniqueFd keeping(openat(folderFd, aside->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!keeping) return;
  struct stat kept {};
  if (fchown(keeping.get(), account, static_cast<gid_t>(-1)) != 0 || fstat(keeping.get(), &kept) != 0 ||
      !Swap(folderFd, *aside, name)) {
    unlinkat(folderFd, aside->c_str(), 0);
    return;
  }
  // What was swapped out is another account's entry, unless the name changed in the moment
  // between: the account's own then goes back.
  const std::optional<struct stat> out = StatusAt(folderFd, *aside);
  if (out && out->st_uid == account) {
    if (Swap(folderFd, *aside, name)) unlinkat(folderFd, aside->c_str(), 0);
    return;
  }
  kept_[name] = {kept.st_dev, kept.st_ino, account};
  if (out) Remove(folderFd, *aside, *out);
}

void NoticeNameKeeper::Remove(int folderFd, const std::string& name, const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) {
    unlinkat(folderFd, name.c_str(), 0);
  } else if (removals_.size() < kMostFoldersWaiting) {
    removals_.emplace_back(name, Identity{status.st_dev, status.st_ino, status.st_uid});
  }
}

void NoticeNameKeeper::ReleaseEnded(int folderFd, const std::set<std::string>& running) {
  for (auto kept = kept_.begin(); kept != kept_.end();) {
    const std::optional<struct stat> now = StatusAt(folderFd, kept->first);
    const bool same = now && Same(*now, kept->second.device, kept->second.inode);
    if (same && running.count(kept->first)) {
      ++kept;
      continue;
    }
    if (same && KeepsNoticeNameFor(*now, kept->second.account)) unlinkat(folderFd, kept->first.c_str(), 0);
    kept = kept_.erase(kept);
  }
}

void NoticeNameKeeper::ContinueRemovals(int folderFd) {
  // Each visit costs at least one of the budget, so folders lifted out of others are taken in the
  // same tick and a folder tree of any depth costs no more ticks than its entries.
  size_t budget = kMostEntriesATick;
  while (budget > 0 && !removals_.empty()) {
    auto [name, folder] = std::move(removals_.front());
    removals_.pop_front();
    --budget;  // the folder's own open
    if (RemoveSome(folderFd, name, folder, budget) == Progress::More) removals_.emplace_back(name, folder);
  }
}

NoticeNameKeeper::Progress NoticeNameKeeper::RemoveSome(int folderFd, const std::string& name, const Identity& folder,
                                                        size_t& budget) {
  UniqueFd opened(openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat now {};
  // Gone, or no longer the folder swapped out (its owner may move it): nothing of ours to do.
  if (!opened || fstat(opened.get(), &now) != 0 || !Same(now, folder.device, folder.inode)) return Progress::Done;
  DIR* listing = fdopendir(opened.get());
  if (!listing) return Progress::More;
  const int dir = opened.Release();
  bool progressed = false;
  bool listed = false;
  while (budget > 0) {
    const dirent* entry = readdir(listing);
    if (!entry) {
      listed = true;
      break;
    }
    const std::string inside = entry->d_name;
    if (inside == "." || inside == "..") continue;
    --budget;
    const std::optional<struct stat> status = StatusAt(dir, inside);
    if (!status) continue;
    if (!S_ISDIR(status->st_mode)) {
      progressed |= unlinkat(dir, inside.c_str(), 0) == 0;
      continue;
    }
    if (unlinkat(dir, inside.c_str(), AT_REMOVEDIR) == 0) {
      progressed = true;
      continue;
    }
    // A folder inside is lifted out to be removed as one of its own, so that no depth costs more
    // than one open folder. Only the owner's own folders: the owner could move those itself.
    if (status->st_uid != folder.account || removals_.size() >= kMostFoldersWaiting) continue;
    const std::optional<std::string> lifted = FreshName();
    if (!lifted || renameat2(dir, inside.c_str(), folderFd, lifted->c_str(), RENAME_NOREPLACE) != 0) continue;
    progressed = true;
    const std::optional<struct stat> moved = StatusAt(folderFd, *lifted);
    if (moved && S_ISDIR(moved->st_mode) && moved->st_uid == folder.account)
      removals_.emplace_back(*lifted, Identity{moved->st_dev, moved->st_ino, folder.account});
  }
  closedir(listing);
  if (listed && unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0) return Progress::Done;
  // A whole look that removed nothing will not remove more: what is left stays where it is.
  return listed && !progressed ? Progress::Stuck : Progress::More;
}

}  // namespace platform

#include "platform/notice_socket.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/busy_notice_retries.h"
#include "platform/folders.h"
#include "platform/notice_name_keeper.h"
#include "platform/running_processes.h"
#include "platform/unforeseeable_name.h"
#include "platform/unix_socket.h"

namespace platform {
namespace {

// Connects to the socket open as target (an O_PATH descriptor) through its /proc name, which
// names that very socket whatever now stands at the name it was opened by.
NoticeDelivery Connect(int target, UniqueFd& connection) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(target);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  connection = UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!connection) return NoticeDelivery::Absent;
  if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return NoticeDelivery::Sent;
  if (errno == ECONNREFUSED) return NoticeDelivery::Removed;
  return errno == EAGAIN ? NoticeDelivery::Busy : NoticeDelivery::Absent;
}

// Removes name when it is still the socket found (by name, never through a link).
void RemoveIfSame(int folderFd, const std::string& name, const struct stat& found) {
  struct stat now {};
  if (fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(now.st_mode) &&
      now.st_dev == found.st_dev && now.st_ino == found.st_ino)
    unlinkat(folderFd, name.c_str(), 0);
}

// A name costs one entry read and, in the notice form, one fstatat, so the bound is high: a member
// would need a million names in the folder before another account's socket went unseen.
constexpr size_t kMostNamesLookedAt = size_t{1} << 20;
// Each socket costs a connect that never waits. An account's desktop has one socket, and there
// may be some left by copies that were killed and not yet swept.
constexpr size_t kMostSocketsOfAnAccount = 16;

// Whether name is "OskavelMirvale.<uid>", alone or followed by a dot.
bool NamesAccount(std::string_view name, uid_t uid) {
  const std::string stem = std::string(kNoticeSocketName) + "." + std::to_string(uid);
  return name.substr(0, stem.size()) == stem && (name.size() == stem.size() || name[stem.size()] == '.');
}

// Calls onSocket with each notice socket in the folder open as folderFd, and onOther with each
// other entry whose name has the notice form. "OskavelMirvale" counts whoever owns it; a name with
// an account's number only when it is a socket of that account (by the name itself, never through
// a link), at most kMostSocketsOfAnAccount of one account's.
void ForEachNoticeSocket(int folderFd, const std::function<void(const std::string&, uid_t)>& onSocket,
                         const std::function<void(const std::string&)>& onOther) {
  int listing = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* folder = fdopendir(listing);
  if (!folder) {
    close(listing);
    return;
  }
  const std::string_view stem = kNoticeSocketName;
  std::map<uid_t, size_t> socketsOf;
  for (size_t looked = 0; looked < kMostNamesLookedAt; ++looked) {
    const dirent* entry = readdir(folder);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name.substr(0, stem.size()) != stem || (name.size() != stem.size() && name[stem.size()] != '.')) continue;
    struct stat found {};
    if (fstatat(folderFd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISSOCK(found.st_mode)) {
      // An empty file the service keeps an account's own name with is no stray.
      if (onOther && !(NamesAccount(name, found.st_uid) && KeepsNoticeNameFor(found, found.st_uid))) onOther(name);
    } else if (name.size() == stem.size() ||
               (NamesAccount(name, found.st_uid) && ++socketsOf[found.st_uid] <= kMostSocketsOfAnAccount)) {
      onSocket(name, found.st_uid);
    }
  }
  closedir(folder);
}

// Calls onOwn with each running process's own name that is a socket of its account. What
// another account put at such a name is the service's tick to clear (NoticeNameKeeper).
void ForEachRunningProcessName(int folderFd, const std::function<void(const std::string&)>& onOwn) {
  ForEachRunningProcess([&](uid_t uid, pid_t pid) {
    const std::string name = OwnNoticeSocketName(uid, pid);
    struct stat found {};
    if (fstatat(folderFd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && found.st_uid == uid &&
        S_ISSOCK(found.st_mode))
      onOwn(name);
  });
}

}  // namespace

std::string OwnNoticeSocketName(uid_t uid, pid_t pid) {
  return std::string(kNoticeSocketName) + "." + std::to_string(uid) + "." + std::to_string(pid);
}

std::string OwnNoticeSocketPath(const std::string& folder) {
  return JoinPath(folder, OwnNoticeSocketName(geteuid(), getpid()));
}

std::string NoticeSocketPath() { return JoinPath(DataFolder(), std::string(kNoticeSocketName)); }

UniqueFd ListenOwnNoticeSocket(const std::string& folder, unsigned mode, int backlog, std::string& path) {
  constexpr int kNamesTried = 4;
  const std::string own = OwnNoticeSocketPath(folder);
  path = own;
  for (int tried = 1;; ++tried) {
    UniqueFd listener = ListenUnixStream(path, mode, backlog);
    if (listener || errno != EADDRINUSE || tried == kNamesTried) return listener;
    const std::optional<std::string> suffix = UnforeseeableSuffix();
    if (!suffix) return listener;
    path = own + "." + *suffix;
  }
}

NoticeDelivery DeliverNoticeAt(int folderFd, const std::string& name, std::string_view message) {
  UniqueFd target(openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!target) return errno == ENOENT ? NoticeDelivery::Absent : NoticeDelivery::NotASocket;
  struct stat found {};
  if (fstat(target.get(), &found) != 0 || !S_ISSOCK(found.st_mode)) return NoticeDelivery::NotASocket;
  UniqueFd connection;
  NoticeDelivery delivery = Connect(target.get(), connection);
  if (delivery == NoticeDelivery::Removed) RemoveIfSame(folderFd, name, found);
  if (delivery != NoticeDelivery::Sent || message.empty()) return delivery;
  // One write of a short message always fits a fresh socket's buffer, so it is never split.
  ssize_t sent = send(connection.get(), message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return sent == static_cast<ssize_t>(message.size()) ? NoticeDelivery::Sent : NoticeDelivery::Busy;
}

NoticeDelivery DeliverNotice(const std::string& socketPath, std::string_view message) {
  const size_t slash = socketPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : socketPath.substr(0, slash + 1);
  UniqueFd folderFd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) return NoticeDelivery::Absent;
  return DeliverNoticeAt(folderFd.get(), socketPath.substr(slash + 1), message);
}

bool SendNotice(std::string_view message, const std::string& socketPath) {
  return DeliverNotice(socketPath, message) == NoticeDelivery::Sent;
}

size_t NotifyEveryNoticeSocket(const std::string& folder, std::string_view message,
                               const std::function<void(const std::string&)>& skipped) {
  UniqueFd folderFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) return 0;
  size_t reached = 0;
  const auto skip = [&](const std::string& name) {
    if (skipped) skipped(JoinPath(folder, name));
  };
  const auto deliver = [&](const std::string& name) {
    const NoticeDelivery delivery = DeliverNoticeAt(folderFd.get(), name, message);
    if (delivery == NoticeDelivery::Sent) ++reached;
    if (delivery == NoticeDelivery::NotASocket) skip(name);
    // A listener whose backlog is full (another account may be crowding it) gets its notice a
    // little later rather than never, and holds up neither this sender nor another listener.
    if (delivery == NoticeDelivery::Busy) RetryBusyNotice(JoinPath(folder, name), message);
  };
  // Each running desktop's own socket is looked up by its name, so no number of names others
  // put in the folder hides it; the look at the folder finds the rest (a name taken by another
  // account made its desktop listen under a random suffix).
  std::set<std::string> tried;
  const auto tryOnce = [&](const std::string& name) {
    if (tried.insert(name).second) deliver(name);
  };
  struct stat shared {};
  if (fstatat(folderFd.get(), std::string(kNoticeSocketName).c_str(), &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISSOCK(shared.st_mode))
    tryOnce(std::string(kNoticeSocketName));
  ForEachRunningProcessName(folderFd.get(), tryOnce);
  ForEachNoticeSocket(
      folderFd.get(), [&](const std::string& name, uid_t) { tryOnce(name); }, skip);
  return reached;
}

void RemoveOwnStaleNoticeSockets(const std::string& folder, uid_t owner) {
  UniqueFd folderFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) return;
  ForEachNoticeSocket(folderFd.get(),
                      [&](const std::string& name, uid_t account) {
                        if (account == owner && name != kNoticeSocketName) DeliverNoticeAt(folderFd.get(), name, {});
                      },
                      {});
}

}  // namespace platform

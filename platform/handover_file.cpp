#include "platform/handover_file.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/stored_file.h"

namespace platform {
namespace {

// A name costs one entry read and, in the hand-over form, one fstatat. The look finds files
// nobody asked for and strays; no account's own file depends on it.
constexpr size_t kMostNamesLookedAt = size_t{1} << 20;
// Each stray costs a rename a tick; the rest wait for the next.
constexpr size_t kMostStraysListed = 65536;
constexpr size_t kSuffixDigits = 16;
// The copy set aside of an account's folder: "<base>.bad-of-<uid>.folder".
constexpr char kFolderCopySuffix[] = ".folder";
// An account's file that the service took: "<base>.<uid>.taken".
constexpr char kClaimSuffix[] = ".taken";
// What a name kept for its account holds.
constexpr unsigned kKeptNameMode = 0640;

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllHexDigits(std::string_view text) {
  return text.size() == kSuffixDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What a name in the folder says.
struct NameForm {
  bool handOver = false;         // "<base>", "<base>.<uid>" or the earlier "<base>.<uid>.<suffix>"
  std::optional<uid_t> account;  // the account an own name "<base>.<uid>" says
};

NameForm FormOf(std::string_view name, std::string_view base) {
  NameForm form;
  if (name.substr(0, base.size()) != base) return form;
  std::string_view rest = name.substr(base.size());
  if (rest.empty()) {
    form.handOver = true;
    return form;
  }
  if (rest.front() != '.') return form;
  rest.remove_prefix(1);
  const size_t dot = rest.find('.');
  const std::string_view number = rest.substr(0, dot);
  if (!AllDigits(number) || (dot != std::string_view::npos && !AllHexDigits(rest.substr(dot + 1)))) return form;
  const unsigned long long uid = std::stoull(std::string(number));
  if (uid >= static_cast<uid_t>(-1)) return form;
  form.handOver = true;
  if (dot == std::string_view::npos) form.account = static_cast<uid_t>(uid);
  return form;
}

bool Older(const WaitingFile& a, const WaitingFile& b) {
  if (a.changed.tv_sec != b.changed.tv_sec) return a.changed.tv_sec < b.changed.tv_sec;
  if (a.changed.tv_nsec != b.changed.tv_nsec) return a.changed.tv_nsec < b.changed.tv_nsec;
  return a.name < b.name;
}

std::optional<struct stat> StatusAt(const std::string& path) {
  struct stat found {};
  if (lstat(path.c_str(), &found) != 0) return std::nullopt;
  return found;
}

WaitingFile Described(const std::string& name, const struct stat& status) {
  WaitingFile file;
  file.name = name;
  file.owner = status.st_uid;
  file.device = status.st_dev;
  file.inode = status.st_ino;
  file.changed = status.st_ctim;
  return file;
}

std::string NameOf(const std::string& base, uid_t uid) { return base + "." + std::to_string(uid); }

}  // namespace

std::string HandOverName(const std::string& folder, const std::string& base, uid_t uid) {
  return JoinPath(folder, NameOf(base, uid));
}

std::string ClaimName(const std::string& folder, const std::string& base, uid_t uid) {
  return HandOverName(folder, base, uid) + kClaimSuffix;
}

std::optional<HandedOverFile> HandOverFile(const std::string& folder, const std::string& base, std::string_view content,
                                           unsigned mode, FileGroup group) {
  const uid_t account = geteuid();
  const std::string own = HandOverName(folder, base, account);
  struct stat written {};
  const std::optional<std::string> temporary = WriteTemporaryBeside(own, content, mode, group, &written);
  if (!temporary) return std::nullopt;
  // Held open before anyone can take it, so that its writer learns what became of it.
  auto held = std::make_shared<UniqueFd>(open(temporary->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  // Replacing the account's own file (one its last save left, or the name the service kept for
  // it) is what a save does.
  if (rename(temporary->c_str(), own.c_str()) == 0)
    return HandedOverFile{own,
                          written.st_dev,
                          written.st_ino,
                          ClaimName(folder, base, account),
                          SetAsideCopyName(folder, base, account),
                          std::move(held)};
  const int error = errno;
  unlink(temporary->c_str());
  errno = error;
  return std::nullopt;
}

bool WithdrawHandedOverFile(const HandedOverFile& file) {
  // The service takes a file by moving it away from its name: once it did, the unlink finds
  // nothing (or, at most, a newer file of this account's, which the identity check keeps).
  const std::optional<struct stat> now = StatusAt(file.path);
  return now && now->st_dev == file.device && now->st_ino == file.inode && unlink(file.path.c_str()) == 0;
}

HandOverFate FateOf(const HandedOverFile& file) {
  const auto is = [&](const std::string& path) {
    const std::optional<struct stat> now = StatusAt(path);
    return now && now->st_dev == file.device && now->st_ino == file.inode;
  };
  // In the order the file moves, so that a move between two looks is never missed.
  if (is(file.path)) return HandOverFate::Waiting;
  if (is(file.claim)) return HandOverFate::BeingTaken;
  struct stat now {};
  if (!file.held || !*file.held || fstat(file.held->get(), &now) != 0)
    return is(file.aside) ? HandOverFate::SetAside : HandOverFate::CarriedOut;
  // Carried out, the service removed it as it was; anywhere else, or marked, it was not.
  return now.st_nlink == 0 && (now.st_mode & 07777) != 0 ? HandOverFate::CarriedOut : HandOverFate::SetAside;
}

void MarkNotCarriedOut(const std::string& path) {
  // Never through a link, and only a plain file: opening a FIFO or a device could block or act.
  const std::optional<struct stat> named = StatusAt(path);
  if (!named || !S_ISREG(named->st_mode)) return;
  UniqueFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (file && fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == named->st_ino &&
      opened.st_dev == named->st_dev)
    fchmod(file.get(), 0);
}

std::optional<std::string> ClaimHandedOverFile(const std::string& folder, const std::string& base,
                                               const std::string& name, uid_t account) {
  const std::string source = JoinPath(folder, name);
  const std::string claim = ClaimName(folder, base, account);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, claim.c_str(), RENAME_NOREPLACE) == 0) return claim;
    if (errno != EEXIST) return std::nullopt;
    // Every claim is carried out or set aside before the next: what stands there is a member's.
    const size_t slash = claim.rfind('/');
    if (!SetHandedOverFileAside(folder, base, claim.substr(slash + 1))) return std::nullopt;
  }
  return std::nullopt;
}

AccountsHandOver HandedOverFilesOf(const std::string& folder, const std::string& base, uid_t uid) {
  AccountsHandOver found;
  for (const std::string& name : {NameOf(base, uid), base}) {
    const std::optional<struct stat> status = StatusAt(JoinPath(folder, name));
    if (!status) continue;
    WaitingFile file = Described(name, *status);
    if (name != base) file.account = uid;
    if (status->st_uid != uid) {
      if (name != base) found.held = std::move(file);
    } else if (!(S_ISREG(status->st_mode) && status->st_size == 0)) {
      found.files.push_back(std::move(file));
    }
  }
  std::sort(found.files.begin(), found.files.end(), Older);
  return found;
}

std::string SetAsideCopyName(const std::string& folder, const std::string& base, uid_t owner) {
  return JoinPath(folder, base + ".bad-of-" + std::to_string(owner));
}

std::optional<std::string> SetHandedOverFileAside(const std::string& folder, const std::string& base,
                                                  const std::string& name, const std::optional<WaitingFile>& expected) {
  const std::string path = JoinPath(folder, name);
  const std::optional<struct stat> status = StatusAt(path);
  if (!status) return std::nullopt;
  // The file looked at may have been replaced since by its account's own.
  if (expected && (status->st_dev != expected->device || status->st_ino != expected->inode)) return std::nullopt;
  // A folder cannot replace a file (nor a file a folder): an account's folders have a copy of
  // their own, which the next replaces while it is empty; a copy that cannot be replaced
  // (something else took its name, or a folder that holds files) is kept apart.
  const std::string copy =
      SetAsideCopyName(folder, base, status->st_uid) + (S_ISDIR(status->st_mode) ? kFolderCopySuffix : "");
  if (rename(path.c_str(), copy.c_str()) != 0) {
    if (errno != EISDIR && errno != ENOTDIR && errno != ENOTEMPTY && errno != EEXIST) return std::nullopt;
    return MoveAsideKeepingEarlier(path);
  }
  // A hard link of the copy before stays where it was after the rename: that name goes, the
  // copy keeps its content.
  const std::optional<struct stat> after = StatusAt(path);
  if (after && after->st_dev == status->st_dev && after->st_ino == status->st_ino) unlink(path.c_str());
  return copy;
}

NameGivenBack GiveNameBack(const std::string& folder, const std::string& base, const WaitingFile& held) {
  NameGivenBack result;
  if (!held.account) return result;
  const std::string own = JoinPath(folder, held.name);
  const std::optional<std::string> kept = WriteTemporaryBeside(own, "", kKeptNameMode, FileGroup::Operators);
  if (!kept) return result;
  const auto swapped = [&] { return renameat2(AT_FDCWD, kept->c_str(), AT_FDCWD, own.c_str(), RENAME_EXCHANGE) == 0; };
  const std::optional<struct stat> before = StatusAt(own);
  if (!before || before->st_dev != held.device || before->st_ino != held.inode ||
      chown(kept->c_str(), *held.account, static_cast<gid_t>(-1)) != 0 || !swapped()) {
    unlink(kept->c_str());
    return result;
  }
  // What was swapped out is the file looked at, unless the name changed in the moment between:
  // the account's own file then goes back.
  const std::optional<struct stat> out = StatusAt(*kept);
  if (out && out->st_uid == *held.account && swapped()) {
    unlink(kept->c_str());
    return result;
  }
  result.given = true;
  const size_t slash = kept->rfind('/');
  result.copy = SetHandedOverFileAside(folder, base, kept->substr(slash + 1));
  if (!result.copy) unlink(kept->c_str());
  return result;
}

HandOverFolder LookAtHandOverFolder(const std::string& folder, const std::string& base) {
  HandOverFolder found;
  DIR* listing = opendir(folder.c_str());
  if (!listing) return found;
  for (size_t looked = 0; looked < kMostNamesLookedAt; ++looked) {
    const dirent* entry = readdir(listing);
    if (!entry) break;
    const std::string name = entry->d_name;
    const NameForm form = FormOf(name, base);
    if (!form.handOver) continue;
    struct stat status {};
    if (fstatat(dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    WaitingFile file = Described(name, status);
    file.account = form.account;
    if (name == base || (form.account && *form.account == status.st_uid)) {
      if (!(S_ISREG(status.st_mode) && status.st_size == 0)) found.waiting.push_back(std::move(file));
    } else if (found.strays.size() < kMostStraysListed) {
      found.strays.push_back(std::move(file));
    } else {
      ++found.straysNotListed;
    }
  }
  closedir(listing);
  std::sort(found.waiting.begin(), found.waiting.end(), Older);
  return found;
}

}  // namespace platform

#pragma once
// Files that accounts hand over to a root service through a folder they all may write, with the
// sticky bit: a name another account holds there can be neither replaced nor removed but by
// root. Each account hands over under one name of its own, "<base>.<uid>", which the service
// looks up directly when that account asks (its uid comes from the control socket), so no number
// of names others put in the folder hides or delays it. A file counts as its owner's, never as the
// account its name says: another account's file at a name is set aside, and the name given back
// to its account. "<base>" itself, the one name all accounts once shared, is still taken from
// whoever owns it.
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/atomic_file.h"
#include "platform/unix_socket.h"

namespace platform {

// A file handed over, and what its name stood for when it was put there.
struct HandedOverFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  std::string claim;  // where the service moves it when it takes it (ClaimName)
  std::string aside;  // where the service sets it aside when it cannot carry it out (SetAsideCopyName)
  // The file itself, held open by its writer: what became of it is told by the file, whatever
  // names others made meanwhile (see FateOf).
  std::shared_ptr<UniqueFd> held;
};

// "<folder>/<base>.<uid>".
std::string HandOverName(const std::string& folder, const std::string& base, uid_t uid);

// "<folder>/<base>.<uid>.taken": where the service moves an account's file in the one step that
// takes it, before it reads it. Taking and withdrawing are both one step on the file's name, so
// whoever comes first wins and both know it: a file its desktop withdrew is never carried out,
// and one the service took is carried out (a service killed meanwhile does it at its next start).
std::string ClaimName(const std::string& folder, const std::string& base, uid_t uid);

// Writes content whole (atomically, with the given mode and group) under this account's name in
// folder; nullopt, with errno, when it could not (EPERM or EACCES: another account holds the name,
// which the service gives back at this account's next request).
std::optional<HandedOverFile> HandOverFile(const std::string& folder, const std::string& base, std::string_view content,
                                           unsigned mode, FileGroup group);

// Removes a file handed over that the service has not taken (its name still names it): true when
// this removed it (the service never carries it out), false when the service had taken it.
bool WithdrawHandedOverFile(const HandedOverFile& file);

// What became of a file handed over: still waiting at its name, taken by the service and being
// carried out (or waiting for a killed service's next start), set aside by the service (not carried
// out: the service could not read it or not write its settings; it marks the file so, see
// MarkNotCarriedOut), or carried out and gone (removed unmarked).
enum class HandOverFate { Waiting, BeingTaken, SetAside, CarriedOut };
HandOverFate FateOf(const HandedOverFile& file);

// The service's mark on a file it took and did not carry out, before it sets it aside: its mode
// becomes 0, which its writer sees through the file it holds open, wherever the file went.
void MarkNotCarriedOut(const std::string& path);

// The service's step that takes what stands at name in folder: moves it to account's ClaimName
// (what stood there before, which only a member could have put, is set aside first). The claimed
// path, or nullopt when nothing stood at name (its desktop withdrew it first).
std::optional<std::string> ClaimHandedOverFile(const std::string& folder, const std::string& base,
                                               const std::string& name, uid_t account);

// What stood at a name in the folder when it was looked at (never followed).
struct WaitingFile {
  std::string name;
  std::optional<uid_t> account;  // the account an own name "<base>.<uid>" says
  uid_t owner = 0;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};  // its status change: when it was put there
};

// What waits for one account: its files ("<base>.<uid>", and "<base>" when it owns that),
// oldest first, links and FIFOs too (the reader refuses what it must); an empty file of its own
// is a name kept for it, not a hand-over. held is another account's file at "<base>.<uid>".
struct AccountsHandOver {
  std::vector<WaitingFile> files;
  std::optional<WaitingFile> held;
};
AccountsHandOver HandedOverFilesOf(const std::string& folder, const std::string& base, uid_t uid);

// Gives an account's own name back from another account's file held there: an empty file of the
// account's takes the name in one step (so nobody takes it meanwhile), and what stood there is
// set aside (SetHandedOverFileAside). Nothing is done once the name no longer stands for held.
struct NameGivenBack {
  bool given = false;
  std::optional<std::string> copy;  // where what stood there was set aside
};
NameGivenBack GiveNameBack(const std::string& folder, const std::string& base, const WaitingFile& held);

// The one copy kept of what was set aside of the owner's: "<folder>/<base>.bad-of-<owner>".
std::string SetAsideCopyName(const std::string& folder, const std::string& base, uid_t owner);

// Moves what stands at name (never followed) to its owner's one copy, replacing the copy set
// aside before (a folder to "<base>.bad-of-<owner>.folder", replacing an empty one; what cannot
// replace its copy, as a folder that holds files, is kept apart as "<name>.bad-<time>");
// with expected, only while the name still stands for that file. The copy's path, or nullopt
// when it could not be moved. So the copies never number more than the accounts.
std::optional<std::string> SetHandedOverFileAside(const std::string& folder, const std::string& base,
                                                  const std::string& name,
                                                  const std::optional<WaitingFile>& expected = std::nullopt);

// A bounded look at every name in the folder that has the hand-over form ("<base>",
// "<base>.<digits>", and "<base>.<digits>.<16 hexadecimal digits>" that earlier versions made):
// files at their own account's name (and "<base>"), for the case that nobody asked for them,
// and strays, names nobody hands over under (not their owner's, or of the earlier form), of
// which at most a bounded number are listed and the rest counted.
struct HandOverFolder {
  std::vector<WaitingFile> waiting;  // oldest first
  std::vector<WaitingFile> strays;
  size_t straysNotListed = 0;
};
HandOverFolder LookAtHandOverFolder(const std::string& folder, const std::string& base);

}  // namespace platform

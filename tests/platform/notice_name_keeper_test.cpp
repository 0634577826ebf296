#include "platform/notice_name_keeper.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/notice_socket.h"
#include "platform/unix_socket.h"
#include "tests/support/scoped_env.h"

namespace {

// Folders of kMember's depth deep (made by descriptor: the path outgrows what a name may be), each
// with files that are alternately hard links to root's file and links to root's folder.
constexpr uid_t kMember = 60001;
bool Folders(const std::string& top, int depth, int files, const std::string& roots) {
  bool made = mkdir(top.c_str(), 0700) == 0 && lchown(top.c_str(), kMember, kMember) == 0;
  platform::UniqueFd at(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int level = 0; made && level < depth; ++level) {
    for (int n = 0; made && n < files; ++n) {
      const std::string name = "f" + std::to_string(n);
      made = (n % 2 ? symlinkat(roots.c_str(), at.get(), name.c_str())
                    : linkat(AT_FDCWD, (roots + "/kept").c_str(), at.get(), name.c_str(), 0)) == 0;
    }
    made = made && mkdirat(at.get(), "d", 0700) == 0 && fchownat(at.get(), "d", kMember, kMember, 0) == 0;
    at = platform::UniqueFd(openat(at.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  return made;
}

// Whatever a member puts at a running process's own notice name gives way at a tick to an empty
// file of the process's account, which goes with the process; what stood there is removed in a
// bounded number of ticks without a link followed: root's things it pointed to stay.
TEST(NoticeNameKeeper, AnotherAccountsEntryAtARunningProcessesNameGivesWayAndGoesWithoutALinkFollowed) {
  ASSERT_EQ(geteuid(), 0u) << "gives names to another account";
  const struct {
    const char* what;
    std::function<bool(const std::string&, const std::string&)> take;
    int ticks;  // to remove it all, at most
  } rows[] = {
      {"a file", [](auto& name, auto&) { return platform::WriteFileAtomically(name, "x", 0600); }, 1},
      {"a link", [](auto& name, auto& roots) { return symlink(roots.c_str(), name.c_str()) == 0; }, 1},
      {"a socket", [](auto& name, auto&) { return static_cast<bool>(platform::ListenUnixStream(name, 0600, 1)); }, 1},
      {"a folder 20,000 deep", [](auto& name, auto& roots) { return Folders(name, 20000, 1, roots); }, 12},
      {"a folder of 30,000 links", [](auto& name, auto& roots) { return Folders(name, 1, 30000, roots); }, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testing_support::TempFolder temp;
    const std::string roots = temp / "roots", data = temp / "data";
    ASSERT_TRUE(mkdir(roots.c_str(), 0700) == 0 && mkdir(data.c_str(), 01777) == 0);
    ASSERT_TRUE(platform::WriteFileAtomically(roots + "/kept", "root's", 0600));
    const pid_t running = fork();
    if (running == 0) _exit(pause());
    const std::string own = data + "/" + platform::OwnNoticeSocketName(0, running);
    ASSERT_TRUE(row.take(own, roots) && lchown(own.c_str(), kMember, kMember) == 0);
    platform::NoticeNameKeeper keeper(data);
    struct stat kept {};
    for (int tick = 0; tick < row.ticks; ++tick) keeper.Tick();
    EXPECT_TRUE(lstat(own.c_str(), &kept) == 0 && platform::KeepsNoticeNameFor(kept, 0));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data), {}), 1) << "what stood there is left";
    EXPECT_EQ(platform::ReadWholeFile(roots + "/kept").value_or(""), "root's");
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    keeper.Tick();
    EXPECT_TRUE(std::filesystem::is_empty(data));
  }
}

}  // namespace

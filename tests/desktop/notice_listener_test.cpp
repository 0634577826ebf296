// The desktop end of the "Update Database" notice on a real socket in a temporary folder.
#include "desktop/shell/notice_listener.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/notice_socket.h"
#include "tests/support/scoped_env.h"

namespace mirvale {
namespace {

using namespace std::chrono_literals;

struct Counter {
  std::atomic<int> notices{0};
  bool WaitFor(int count) {
    for (int i = 0; i < 400 && notices < count; ++i) std::this_thread::sleep_for(5ms);
    return notices >= count;
  }
};

TEST(NoticeListener, OnlyTheExactNoticeWithItsZeroByteCounts) {
  testing_support::TempFolder folder;
  const std::string path = folder / "OskavelMirvale";
  Counter counter;
  NoticeListener listener(path, [&] { ++counter.notices; });
  ASSERT_TRUE(listener.Listening());
  for (std::string wrong : {std::string("Update Database"), std::string("update database\0", 16),
                            std::string("Update Databases\0", 17), std::string()}) {
    ASSERT_TRUE(platform::SendNotice(wrong, path));
  }
  ASSERT_TRUE(platform::SendNotice(std::string("Update Database\0trailing", 24), path));
  ASSERT_TRUE(counter.WaitFor(1));
  // Two senders in quick succession are served one after the other.
  ASSERT_TRUE(platform::SendNotice(std::string("Update Database\0", 16), path));
  ASSERT_TRUE(platform::SendNotice(std::string("Update Database\0", 16), path));
  ASSERT_TRUE(counter.WaitFor(3));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(counter.notices, 3);
}

TEST(NoticeListener, TakesOverAStaleSocketAndRemovesItsOwnAtTheEnd) {
  testing_support::TempFolder folder;
  const std::string path = folder / "OskavelMirvale";
  { std::ofstream stale(path); }
  Counter counter;
  {
    NoticeListener listener(path, [&] { ++counter.notices; });
    ASSERT_TRUE(listener.Listening());
    ASSERT_TRUE(platform::SendNotice(std::string("Update Database\0", 16), path));
    ASSERT_TRUE(counter.WaitFor(1));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(platform::SendNotice(std::string("Update Database\0", 16), path));
}

// Another account's file at this process's own name: the desktop listens under another name
// until a notice frees its own, then moves there, where the service finds it however many names
// the folder holds.
TEST(NoticeListener, ASocketListeningElsewhereTakesItsOwnNameOnceANoticeFreesIt) {
  ASSERT_EQ(geteuid(), 0u) << "gives a name to another account";
  testing_support::TempFolder folder;
  const std::string own = platform::OwnNoticeSocketPath(folder.path());
  { std::ofstream taken(own); }
  ASSERT_EQ(lchown(own.c_str(), 60001, 60001), 0);
  std::string path;
  platform::UniqueFd listening = platform::ListenOwnNoticeSocket(folder.path(), 0600, NoticeListener::kBacklog, path);
  ASSERT_NE(path, own);
  Counter counter;
  NoticeListener listener(
      std::move(listening), path, [&] { ++counter.notices; }, own);
  ASSERT_TRUE(listener.Listening());
  EXPECT_EQ(platform::NotifyEveryNoticeSocket(folder.path(), std::string("Update Database\0", 16)), 1u);
  ASSERT_TRUE(counter.WaitFor(1));
  struct stat moved {};
  for (int i = 0; i < 300 && !(lstat(own.c_str(), &moved) == 0 && S_ISSOCK(moved.st_mode)); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(S_ISSOCK(moved.st_mode) && moved.st_uid == 0) << "the own name was not taken";
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(platform::SendNotice(std::string("Update Database\0", 16), own));
  EXPECT_TRUE(counter.WaitFor(2));
}

}  // namespace
}  // namespace mirvale

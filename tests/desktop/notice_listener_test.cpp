// The desktop end of the "Update Database" notice on a real socket in a temporary folder.
#include "desktop/shell/notice_listener.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/notice_name_keeper.h"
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

// Another account's entry at this process's own name (a folder with files too): the desktop
// listens under another name until the service's tick gives its own back, then moves there, where
// the service finds it however many names the folder holds, and reloads once for the notices that
// may have missed it meanwhile.
TEST(NoticeListener, ASocketListeningElsewhereTakesItsOwnNameOnceTheServiceGivesItBack) {
  ASSERT_EQ(geteuid(), 0u) << "gives a name to another account";
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "a file");
    testing_support::TempFolder temp;
    const std::string own = platform::OwnNoticeSocketPath(temp.path());
    if (folder) {
      ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
      std::ofstream{own + "/inside"} << "x";
    } else {
      std::ofstream{own} << "x";
    }
    ASSERT_EQ(lchown(own.c_str(), 60001, 60001), 0);
    std::string path;
    platform::UniqueFd listening = platform::ListenOwnNoticeSocket(temp.path(), 0600, NoticeListener::kBacklog, path);
    ASSERT_NE(path, own);
    Counter counter;
    NoticeListener listener(
        std::move(listening), path, [&] { ++counter.notices; }, own);
    ASSERT_TRUE(listener.Listening());
    platform::NoticeNameKeeper keeper(temp.path());
    keeper.Tick();
    ASSERT_TRUE(counter.WaitFor(1)) << "no reload on taking the own name";
    struct stat moved {};
    EXPECT_TRUE(lstat(own.c_str(), &moved) == 0 && S_ISSOCK(moved.st_mode) && moved.st_uid == 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(platform::SendNotice(std::string("Update Database\0", 16), own));
    EXPECT_TRUE(counter.WaitFor(2));
  }
}

}  // namespace
}  // namespace mirvale

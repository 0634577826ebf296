// The real MirvaleSrv as root with two members of a temporary operators' group handing settings
// over in the shared, sticky data folder: a file one member left waiting, one member keeping
// files at the hand-over names (or at names beyond what the folder lists) while the other saves,
// a flood of names nobody hands over under, a save given up on while the service hung, a file
// replaced or withdrawn while the service takes it, and a file of more records than the service
// keeps. The group and the accounts are removed after each test.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>

#include "common/settings_file.h"
#include "platform/atomic_file.h"
#include "platform/handover_file.h"
#include "platform/service_control.h"
#include "platform/unix_socket.h"
#include "tests/common/empty_restore_requests.h"
#include "tests/support/aside_copies.h"
#include "tests/support/operators_group.h"
#include "tests/support/service_process.h"
#include "tests/support/wait_for.h"

namespace mirvale {
namespace {

using namespace std::chrono_literals;
using testing_support::As;
using testing_support::ServiceProcess;

constexpr uint32_t kReload = 134;

CMirvaleDoc SettingsNaming(const std::string& server) {
  CMirvaleDoc doc;
  ApplyServiceDefaults(doc);
  doc.m_strSmtpServer = server;
  return doc;
}

// The desktop's Save: the file written into the data folder, then code 134; one attempt unless
// told otherwise, each waiting for the answer as long as given.
DesktopSave SaveTold(const ServiceProcess& service, const CMirvaleDoc& doc, int attempts = 1,
                     std::chrono::milliseconds answer = std::chrono::seconds(60)) {
  platform::RetryPolicy retry;
  retry.attempts = attempts;
  retry.pause = std::chrono::milliseconds(100);
  return DesktopSaveSettings(
      doc, service.DataFolder(), [&] { return platform::SendServiceControl(kReload, service.ControlSocket(), answer); },
      retry);
}

bool Save(const ServiceProcess& service, const CMirvaleDoc& doc, int attempts = 1,
          std::chrono::milliseconds answer = std::chrono::seconds(60)) {
  return SaveTold(service, doc, attempts, answer).outcome == DesktopSave::Outcome::Saved;
}

// Code 134 alone, as the member: the service's answer (255 for none).
int Reload(const testing_support::TemporaryAccount& member, const ServiceProcess& service) {
  return As(member, [&] {
    return static_cast<int>(
        std::min<uint32_t>(platform::SendServiceControl(kReload, service.ControlSocket()).value_or(255), 255));
  });
}

std::string HandOverName(const ServiceProcess& service, const testing_support::TemporaryAccount& member) {
  return service.DataFile("Mirvale.ini." + std::to_string(member.Uid()));
}

// The SMTP server of the settings the service keeps in its program folder.
std::string RunningServer(const ServiceProcess& service) {
  auto bytes = platform::ReadWholeFile(service.ProgramFile("Mirvale.ini"));
  return bytes ? DecodeSettings(*bytes).m_strSmtpServer : "";
}

size_t CountLogged(const ServiceProcess& service, const std::string& text) {
  auto lines = service.EventLines();
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

bool Logged(const ServiceProcess& service, const std::string& text) { return CountLogged(service, text) > 0; }

class SettingsHandoverService : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "makes accounts";
    ASSERT_TRUE(members.Made());
    members.Prepare(service);
    ASSERT_TRUE(service.Register());  // its messages go to the event log
    // A first run shares the data folder with the group, as an installed service's has been.
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.Stop());
  }
  testing_support::OperatorsGroup members{2};
  ServiceProcess service;
};

}  // namespace

TEST_F(SettingsHandoverService, AMembersWaitingFileIsTakenSoAnotherMembersSaveSucceeds) {
  const std::string waiting = service.DataFile("Mirvale.ini");
  // Member A saves while the service is stopped: her file waits, hers alone to replace.
  ASSERT_EQ(As(members.Member(0),
               [&] {
                 return platform::WriteFileAtomically(waiting, EncodeSettings(SettingsNaming("a.example")), 0640) ? 0
                                                                                                                  : 1;
               }),
            0);
  ASSERT_TRUE(service.Start());
  EXPECT_EQ(RunningServer(service), "a.example") << "not taken at the start";
  EXPECT_TRUE(service.WaitForEventLine("Took over the settings that waited in " + waiting));
  EXPECT_EQ(As(members.Member(1), [&] { return Save(service, SettingsNaming("b.example")) ? 0 : 1; }), 0);
  EXPECT_EQ(RunningServer(service), "b.example");

  // A file whose request never came is taken by the main loop's next tick.
  ASSERT_EQ(As(members.Member(0),
               [&] {
                 return platform::WriteFileAtomically(waiting, EncodeSettings(SettingsNaming("a2.example")), 0640) ? 0
                                                                                                                   : 1;
               }),
            0);
  EXPECT_TRUE(testing_support::WaitFor([&] { return RunningServer(service) == "a2.example"; }, 30s, 100ms));
  EXPECT_EQ(As(members.Member(1), [&] { return Save(service, SettingsNaming("b2.example")) ? 0 : 1; }), 0);
  EXPECT_EQ(RunningServer(service), "b2.example");
  ASSERT_TRUE(service.Stop());
}

// Member A keeps files of her own at the name all members once shared and at B's own name,
// putting a new one there the moment the old one goes: B's every Save still gets through.
TEST_F(SettingsHandoverService, AMembersContinuedHandOverNeverBlocksAnothersSave) {
  ASSERT_TRUE(service.Start());
  const std::string shared = service.DataFile("Mirvale.ini");
  const std::string bs = HandOverName(service, members.Member(1));
  const pid_t keeper = fork();
  if (keeper == 0) {
    if (!testing_support::Become(members.Member(0))) _exit(1);
    const std::string bytes = EncodeSettings(SettingsNaming("a.example"));
    for (;;) {
      for (const std::string& name : {shared, bs})
        if (access(name.c_str(), F_OK) != 0) platform::WriteFileAtomically(name, bytes, 0640);
      usleep(200);
    }
  }
  ASSERT_TRUE(testing_support::WaitFor([&] { return access(bs.c_str(), F_OK) == 0; }, 10s, 5ms));
  const std::string sharedTaken = "Took over the settings that waited in " + shared;
  for (int save = 0; save < 10; ++save) {
    const std::string server = "b" + std::to_string(save) + ".example";
    const size_t takenBefore = CountLogged(service, sharedTaken);
    EXPECT_EQ(As(members.Member(1), [&] { return Save(service, SettingsNaming(server), 5) ? 0 : 1; }), 0) << server;
    // A tick may have taken A's file since.
    const std::string running = RunningServer(service);
    if (!(running == "a.example" && CountLogged(service, sharedTaken) > takenBefore)) {
      EXPECT_EQ(running, server);
    }
  }
  kill(keeper, SIGKILL);
  waitpid(keeper, nullptr, 0);
  EXPECT_TRUE(Logged(service, "The file " + bs + " cannot be read (it belongs to uid " +
                                  std::to_string(members.Member(0).Uid()) + ", not to uid " +
                                  std::to_string(members.Member(1).Uid()) + ")"));
  // Each of A's files was set aside as the one copy kept of hers.
  EXPECT_EQ(
      testing_support::AsideCopies(service.DataFolder(), "Mirvale.ini"),
      std::vector<std::string>{service.DataFile("Mirvale.ini.bad-of-" + std::to_string(members.Member(0).Uid()))});
  ASSERT_TRUE(service.Stop());
}

// A's files at names of B's form, made before B saves, take none of B's turns: B's Save is in
// force when its code 134 answers, and A's files go to one copy of hers at the next tick.
TEST_F(SettingsHandoverService, FilesAtAnotherMembersNamesNeverTakeItsTurns) {
  ASSERT_TRUE(service.Start());
  const auto& a = members.Member(0);
  const std::string bs = HandOverName(service, members.Member(1));
  ASSERT_EQ(As(a,
               [&] {
                 const std::string bytes = EncodeSettings(SettingsNaming("a.example"));
                 for (int i = 0; i < 40; ++i) {
                   char suffix[17];
                   std::snprintf(suffix, sizeof suffix, "%016x", i);
                   if (!platform::WriteFileAtomically(bs + "." + suffix, bytes, 0640)) return 1;
                 }
                 return 0;
               }),
            0);
  EXPECT_EQ(As(members.Member(1), [&] { return Save(service, SettingsNaming("b.example")) ? 0 : 1; }), 0);
  EXPECT_EQ(RunningServer(service), "b.example");
  EXPECT_TRUE(testing_support::WaitFor([&] { return !platform::FileExists(bs + ".0000000000000027"); }, 30s, 100ms));
  EXPECT_EQ(RunningServer(service), "b.example");
  EXPECT_EQ(testing_support::AsideCopies(service.DataFolder(), "Mirvale.ini"),
            std::vector<std::string>{service.DataFile("Mirvale.ini.bad-of-" + std::to_string(a.Uid()))});
  ASSERT_TRUE(service.Stop());
}

// 200 names of made-up accounts (hard links of one file of A's): a tick sets them all aside,
// telling 16 one by one and summing the rest, into one copy.
TEST_F(SettingsHandoverService, AFloodOfMadeUpAccountsNamesCostsBoundedLinesAndOneCopy) {
  ASSERT_TRUE(service.Start());
  const auto& a = members.Member(0);
  const std::string first = service.DataFile("Mirvale.ini.4000000000");
  ASSERT_EQ(
      As(a,
         [&] {
           if (!platform::WriteFileAtomically(first, "junk", 0640)) return 1;
           for (int i = 1; i < 200; ++i)
             if (link(first.c_str(), service.DataFile("Mirvale.ini." + std::to_string(4000000000u + i)).c_str()) != 0)
               return 1;
           for (const char* folder : {"Mirvale.ini.4100000000", "Mirvale.ini.4100000001"})
             if (mkdir(service.DataFile(folder).c_str(), 0700) != 0) return 1;
           return 0;
         }),
      0);
  EXPECT_TRUE(service.WaitForEventLine("… and 186 more of uid " + std::to_string(a.Uid()) + " set aside in " +
                                           service.DataFolder() +
                                           " (files at settings hand-over names that were nobody's)",
                                       30s));
  EXPECT_EQ(CountLogged(service, "cannot be read (it belongs to uid " + std::to_string(a.Uid()) + ", not to uid 4"),
            16u);
  const std::string copy = service.DataFile("Mirvale.ini.bad-of-" + std::to_string(a.Uid()));
  EXPECT_EQ(testing_support::AsideCopies(service.DataFolder(), "Mirvale.ini"),
            (std::vector<std::string>{copy, copy + ".folder"}));
  EXPECT_FALSE(platform::FileExists(service.DataFile("Mirvale.ini.4000000199")));
  ASSERT_TRUE(service.Stop());
}

// B gives up on a Save while the service hangs and is told it failed: once the service goes on,
// nothing of that Save is carried out.
TEST_F(SettingsHandoverService, ASaveGivenUpOnIsNotCarriedOutOnceTheServiceGoesOn) {
  ASSERT_TRUE(service.Start());
  ASSERT_EQ(As(members.Member(1), [&] { return Save(service, SettingsNaming("b.example")) ? 0 : 1; }), 0);
  ASSERT_EQ(kill(service.Pid(), SIGSTOP), 0);
  EXPECT_NE(As(members.Member(1), [&] { return Save(service, SettingsNaming("late.example"), 2, 500ms) ? 0 : 1; }), 0);
  ASSERT_EQ(kill(service.Pid(), SIGCONT), 0);
  EXPECT_EQ(Reload(members.Member(1), service), 2) << "nothing of B's waits";
  EXPECT_EQ(RunningServer(service), "b.example");
  ASSERT_TRUE(service.Stop());
}

// Code 134 answers what became of the caller's own file, never "done" for one it did not take.
TEST_F(SettingsHandoverService, CodeReloadTellsWhatBecameOfTheCallersOwnFile) {
  ASSERT_TRUE(service.Start());
  const auto& a = members.Member(0);
  const auto& b = members.Member(1);
  const std::string bs = HandOverName(service, b);
  const auto put = [&](const testing_support::TemporaryAccount& who, const std::string& bytes) {
    ASSERT_EQ(As(who, [&] { return platform::WriteFileAtomically(bs, bytes, 0640) ? 0 : 1; }), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> handOver;
    int answer;
    const char* running;
  };
  const Case cases[] = {
      {"nothing handed over", [] {}, 2, "start.example"},
      {"B's file is no settings", [&] { put(b, "junk"); }, 13, "start.example"},
      {"A's file at B's name", [&] { put(a, EncodeSettings(SettingsNaming("a.example"))); }, 32, "start.example"},
      {"B's settings", [&] { put(b, EncodeSettings(SettingsNaming("b.example"))); }, 0, "b.example"},
  };
  for (const Case& row : cases) {
    ASSERT_EQ(As(b, [&] { return Save(service, SettingsNaming("start.example")) ? 0 : 1; }), 0) << row.what;
    row.handOver();
    EXPECT_EQ(Reload(b, service), row.answer) << row.what;
    EXPECT_EQ(RunningServer(service), row.running) << row.what;
    EXPECT_FALSE(platform::FileExists(bs + ".taken")) << row.what;
  }
  ASSERT_TRUE(service.Stop());
}

// A service that starts (after a stop or a kill) tells every running desktop, so that desktops
// that ran meanwhile load what is in force.
TEST_F(SettingsHandoverService, AStartedServiceNotifiesEveryRunningDesktop) {
  testing_support::NoticeListener desktop(service.DataFile("OskavelMirvale.0." + std::to_string(getpid())));
  ASSERT_TRUE(desktop.Listening());
  ASSERT_TRUE(service.Start());
  EXPECT_EQ(desktop.Receive(20s), std::string("Update Database\0", 16));
  ASSERT_TRUE(service.Stop());
}

// Reads the events of watch until one names a file that passes named, then does act once;
// false when the watch ended first.
template <typename Named, typename Act>
bool OnEvent(int watch, Named named, Act act) {
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t got = read(watch, events, sizeof events);
    if (got <= 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (named(event->len ? std::string(event->name) : std::string())) {
        act();
        return true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// A Save that puts a new file at the name while the service takes the one before: the new one is
// not deleted unseen, and the next request takes it.
TEST_F(SettingsHandoverService, AFileReplacedWhileTheServiceTakesTheOneBeforeIsTakenNext) {
  ASSERT_TRUE(service.Start());
  const auto& member = members.Member(1);
  const std::string name = HandOverName(service, member);
  // Ready beside the name, the member's; a name the service never takes.
  const std::string next = name + ".next";
  ASSERT_TRUE(platform::WriteFileAtomically(next, EncodeSettings(SettingsNaming("second.example")), 0640));
  ASSERT_EQ(chown(next.c_str(), member.Uid(), static_cast<gid_t>(-1)), 0);
  // A large first file, so that its copy into the program folder takes a while.
  CMirvaleDoc first = SettingsNaming("first.example");
  CRestoreItem large;
  large.m_strValue = std::string(8 << 20, 'x');
  first.m_mapRestore.Set("1", large);
  platform::UniqueFd watch(inotify_init1(IN_CLOEXEC));
  ASSERT_TRUE(watch);
  ASSERT_GE(inotify_add_watch(watch.get(), service.ProgramFolder().c_str(), IN_CREATE), 0);
  int saved = -1;
  std::thread saving([&] { saved = As(member, [&] { return Save(service, first) ? 0 : 1; }); });
  // The moment the service starts writing its copy, the member's next file takes the name.
  bool replaced = false;
  OnEvent(
      watch.get(), [](const std::string& made) { return made.starts_with("Mirvale.ini.tmp-"); },
      [&] { replaced = rename(next.c_str(), name.c_str()) == 0; });
  saving.join();
  ASSERT_TRUE(replaced);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(RunningServer(service), "first.example");
  EXPECT_EQ(Reload(member, service), 0);
  EXPECT_EQ(RunningServer(service), "second.example") << "the file put in place meanwhile was deleted unseen";
  ASSERT_TRUE(service.Stop());
}

// A member's hard links push B's waiting file and B's desktop's notice socket beyond the first
// 1,048,576 names the folder lists (a tmpfs lists the newest first): B's Save is still taken at
// the start and B's socket hears the notice that follows.
TEST_F(SettingsHandoverService, NamesBeyondWhatTheFolderListsHideNeitherASaveNorANotice) {
  const std::string data = service.DataFolder();
  ASSERT_EQ(mount("tmpfs", data.c_str(), "tmpfs", 0, "nr_inodes=0,mode=3770"), 0) << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{data};
  ASSERT_EQ(chown(data.c_str(), 0, members.GroupId()), 0);
  ASSERT_EQ(chmod(data.c_str(), 03770), 0);
  const auto& b = members.Member(1);
  ASSERT_EQ(As(b,
               [&] {
                 return platform::HandOverFile(data, "Mirvale.ini", EncodeSettings(SettingsNaming("b.example")), 0640,
                                               platform::FileGroup::Operators)
                            ? 0
                            : 1;
               }),
            0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t desktop = fork();
  if (desktop == 0) {
    if (!testing_support::Become(b)) _exit(2);
    testing_support::NoticeListener own(data + "/OskavelMirvale." + std::to_string(b.Uid()) + "." +
                                        std::to_string(getpid()));
    if (!own.Listening() || write(ready[1], "r", 1) != 1) _exit(2);
    _exit(own.Receive(60s) == std::string("Update Database\0", 16) ? 0 : 1);
  }
  close(ready[1]);
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  close(ready[0]);
  ASSERT_EQ(As(members.Member(0),
               [&] {
                 const std::string file = data + "/a";
                 if (!platform::WriteFileAtomically(file, "", 0640)) return 1;
                 for (int i = 0; i < 1050000; ++i)
                   if (link(file.c_str(), (data + "/" + std::to_string(i)).c_str()) != 0) return 1;
                 return 0;
               }),
            0);
  ASSERT_TRUE(service.Start());
  EXPECT_TRUE(testing_support::WaitFor([&] { return RunningServer(service) == "b.example"; }, 20s, 100ms));
  int heard = -1;
  ASSERT_EQ(waitpid(desktop, &heard, 0), desktop);
  EXPECT_TRUE(WIFEXITED(heard) && WEXITSTATUS(heard) == 0) << "B's desktop heard no notice";
  ASSERT_TRUE(service.Stop());
}

TEST_F(SettingsHandoverService, AFileOfMoreRestoreRequestsThanTheServiceKeepsIsSetAside) {
  ASSERT_TRUE(service.Start());
  ASSERT_EQ(As(members.Member(1), [&] { return Save(service, SettingsNaming("b.example")) ? 0 : 1; }), 0);
  const std::string hostile = archive_test::SettingsWithEmptyRestoreRequests(262145);
  ASSERT_EQ(As(members.Member(0),
               [&] { return platform::WriteFileAtomically(service.DataFile("Mirvale.ini"), hostile, 0640) ? 0 : 1; }),
            0);
  EXPECT_EQ(Reload(members.Member(0), service), 13);
  EXPECT_EQ(RunningServer(service), "b.example");
  EXPECT_EQ(testing_support::AsideCopies(service.DataFolder(), "Mirvale.ini").size(), 1u);
  EXPECT_TRUE(Logged(service, "more than 262144 records of class CRestoreItem"));
  ASSERT_TRUE(service.Stop());
}

}  // namespace mirvale

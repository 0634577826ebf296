// The real MirvaleSrv as root with two members of a temporary operators' group: one member's
// flood of requests and a full backlog at her own notice name hold up neither the other member's
// Save nor root's state question by more than a request or two; an account removed from the group
// while its session runs hands nothing over; each member's Start Scan scans the pool its own
// commit asked for; and a prune a kill cut short is finished at the next start.
#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include "common/database_files.h"
#include "common/settings_file.h"
#include "platform/atomic_file.h"
#include "platform/service_control.h"
#include "platform/unix_socket.h"
#include "tests/support/members_and_service.h"
#include "tests/support/operators_group.h"
#include "tests/support/service_process.h"
#include "tests/support/wait_for.h"

namespace mirvale {
namespace {

using namespace std::chrono_literals;
using testing_support::As;
using testing_support::ServiceProcess;

constexpr uint32_t kPrune = 133;
constexpr uint32_t kReload = 134;
constexpr uint32_t kStartScan = 136;
constexpr uint32_t kBusy = 1061;

CMirvaleDoc SettingsWith(const std::string& server, const std::string& scanPool = "") {
  CMirvaleDoc doc;
  ApplyServiceDefaults(doc);
  doc.m_strSmtpServer = server;
  for (const char* name : {"pa", "pb"}) doc.m_mapPools.FindOrAdd(name);
  doc.m_strScanPool = scanPool;
  return doc;
}

// The desktop's commit: the file handed over, then code 134, one attempt.
bool Save(const ServiceProcess& service, const CMirvaleDoc& doc) {
  platform::RetryPolicy once;
  once.attempts = 1;
  return DesktopSaveSettings(
             doc, service.DataFolder(),
             [&] { return platform::SendServiceControl(kReload, service.ControlSocket(), 60s); }, once)
             .outcome == DesktopSave::Outcome::Saved;
}

std::string RunningServer(const ServiceProcess& service) {
  auto bytes = platform::ReadWholeFile(service.ProgramFile("Mirvale.ini"));
  return bytes ? DecodeSettings(*bytes).m_strSmtpServer : "";
}

bool Logged(const ServiceProcess& service, const std::string& text) {
  for (const std::string& line : service.EventLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The notices waiting at a listener, taken: each is a connection made before the call (a request
// sends its notices before it is answered), and none is missed however busy the machine.
int TakeNotices(int listener) {
  int taken = 0;
  for (pollfd waiting{listener, POLLIN, 0}; poll(&waiting, 1, 0) == 1; ++taken)
    platform::UniqueFd notice(accept(listener, nullptr, nullptr));
  return taken;
}

// A child process that has become the account when the constructor returns (with the groups
// the account has then) and runs work once Go() is called.
class Session {
 public:
  template <typename Work>
  Session(const testing_support::TemporaryAccount& account, Work work) {
    int go[2];
    int ready[2];
    if (pipe(go) != 0 || pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(go[1]);
      close(ready[0]);
      char byte = 1;
      if (!testing_support::Become(account) || write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(1);
      _exit(work());
    }
    close(go[0]);
    close(ready[1]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1) << "the session did not start";
    close(ready[0]);
    go_ = platform::UniqueFd(go[1]);
  }
  ~Session() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  void Go() const {
    char go = 1;
    EXPECT_EQ(write(go_.get(), &go, 1), 1);
  }
  // The work's exit code, or -1.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  platform::UniqueFd go_;
};

class ControlRequestsService : public testing_support::MembersAndService {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MembersAndService::SetUp());
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.Stop());
  }
};

}  // namespace

// Member A keeps a full backlog at her own notice name and sends 30 prunes at once, each of
// which sends a notice to root's listener. B's Save and root's state question wait for no more of
// A's prunes than the one under way and one more, which the count by notices cannot tell apart
// from the 8 that may wait behind them (8 + 2, and B's own notice), never for A's whole flood;
// and each of A's codes is carried out or answered busy.
TEST_F(ControlRequestsService, AMembersFloodHoldsUpNeitherAnotherMemberNorRoot) {
  // Settings of the operators', not the defaults, on which a prune deletes nothing and tells nobody.
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), EncodeSettings(SettingsWith("x"))));
  ASSERT_TRUE(service.Start());
  const auto& a = members.Member(0);
  Session crowded(a, [&] {
    const std::string own =
        service.DataFile("OskavelMirvale." + std::to_string(getuid()) + "." + std::to_string(getpid()));
    platform::UniqueFd listener = platform::ListenUnixStream(own, 0600, 0);
    std::vector<platform::UniqueFd> crowd;
    while (platform::UniqueFd one = platform::ConnectUnixStream(own, /*nonBlocking=*/true))
      crowd.push_back(std::move(one));
    pause();
    return 0;
  });
  crowded.Go();
  const platform::UniqueFd notices = platform::ListenUnixStream(service.NoticeSocket(), 0600, 256);
  Session flood(a, [&] {
    std::vector<platform::UniqueFd> sent;
    unsigned char code[4];
    platform::EncodeLittleEndian32(kPrune, code);
    for (int i = 0; i < 30; ++i) {
      sent.push_back(platform::ConnectUnixStream(service.ControlSocket(), 20s));
      platform::SendAll(sent.back().get(), code, sizeof code);
    }
    for (const auto& connection : sent) {
      unsigned char answer[4];
      if (!platform::ReceiveExactly(connection.get(), answer, sizeof answer, 60000)) return 1;
      const uint32_t status = platform::DecodeLittleEndian32(answer);
      if (status != 0 && status != kBusy) return 2;
    }
    return 0;
  });
  flood.Go();
  pollfd first{notices.get(), POLLIN, 0};
  ASSERT_EQ(poll(&first, 1, 30000), 1) << "no prune was carried out";
  constexpr int kMostHeldUp = 2 + 8;
  EXPECT_LE(As(members.Member(1),
               [&] {
                 TakeNotices(notices.get());
                 if (!Save(service, SettingsWith("b.example"))) return 255;
                 return TakeNotices(notices.get()) - 1;  // B's own
               }),
            kMostHeldUp);
  EXPECT_EQ(RunningServer(service), "b.example");
  TakeNotices(notices.get());
  EXPECT_EQ(service.Control(platform::kControlInterrogate), 4u);
  EXPECT_LE(TakeNotices(notices.get()), kMostHeldUp) << "root waited for that many of A's prunes";
  EXPECT_EQ(flood.Wait(), 0);
  ASSERT_TRUE(service.Stop());
}

// An account removed from the group (gpasswd -d) while its session runs: a file it hands over,
// at its own name or at the name all members once shared, is set aside, whether a tick finds it
// or its own code 134 asks for it.
TEST_F(ControlRequestsService, ARemovedMembersHandOversAreSetAsideNotApplied) {
  ASSERT_TRUE(service.Start());
  ASSERT_EQ(As(members.Member(1), [&] { return Save(service, SettingsWith("b.example")) ? 0 : 1; }), 0);
  const auto& a = members.Member(0);
  struct Row {
    std::string name;
    bool asks;  // code 134 from the removed member's session
  };
  const std::string own = "Mirvale.ini." + std::to_string(a.Uid());
  for (const Row& row : {Row{own, false}, Row{"Mirvale.ini", false}, Row{own, true}, Row{"Mirvale.ini", true}}) {
    ASSERT_EQ(std::system(("gpasswd -a " + a.Name() + " " + members.Group() + " >/dev/null").c_str()), 0);
    const std::string path = service.DataFile(row.name);
    Session removed(a, [&] {
      if (!platform::WriteFileAtomically(path, EncodeSettings(SettingsWith("a.example")), 0640)) return 1;
      if (row.asks && platform::SendServiceControl(kReload, service.ControlSocket(), 20s) == 0u) return 2;
      return 0;
    });
    ASSERT_EQ(std::system(("gpasswd -d " + a.Name() + " " + members.Group() + " >/dev/null").c_str()), 0);
    removed.Go();
    EXPECT_EQ(removed.Wait(), 0) << row.name << (row.asks ? " asked" : "");
    EXPECT_TRUE(testing_support::WaitFor([&] { return !platform::FileExists(path); }, 30s, 50ms)) << row.name;
    EXPECT_EQ(RunningServer(service), "b.example") << row.name << (row.asks ? " asked" : "");
    EXPECT_TRUE(Logged(service, "The file " + path + " cannot be read (it belongs to uid " + std::to_string(a.Uid()) +
                                    ", who is not a member of group " + members.Group() + ")"))
        << row.name;
  }
  ASSERT_TRUE(service.Stop());
}

// A commits her Start Scan's pool; B commits before A's code 136 arrives (clearing the scan pool
// as a scan's end does, or asking for his own): A's 136 scans A's pool.
TEST_F(ControlRequestsService, StartScanScansThePoolTheCallersOwnCommitAskedFor) {
  ASSERT_TRUE(service.Start());
  for (const std::string between : {"", "pb"}) {
    ASSERT_EQ(As(members.Member(0), [&] { return Save(service, SettingsWith("x", "pa")) ? 0 : 1; }), 0);
    ASSERT_EQ(As(members.Member(1), [&] { return Save(service, SettingsWith("x", between)) ? 0 : 1; }), 0);
    // Each row's scan starts in a second of its own, so that its header is told from the last one's.
    std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(std::time(nullptr) + 1));
    const std::string started = std::to_string(std::time(nullptr));
    ASSERT_EQ(As(members.Member(0),
                 [&] { return platform::SendServiceControl(kStartScan, service.ControlSocket(), 20s) == 0u ? 0 : 1; }),
              0);
    ScanDatabaseHeader header;
    EXPECT_TRUE(testing_support::WaitFor(
        [&] {
          const auto bytes = platform::ReadWholeFile(service.ProgramFile("Mirvale.sdb"));
          if (!bytes || bytes->empty()) return false;
          header = DecodeScanDatabase(*bytes).header;
          return header.m_strScanStatus == "Finished" && std::stoll("0" + header.m_strScanStart) >= std::stoll(started);
        },
        30s, 50ms));
    EXPECT_EQ(header.m_strScanPool, "pa") << "B's commit in between asked for \"" << between << "\"";
  }
  ASSERT_TRUE(service.Stop());
}

// The service was killed while it pruned the results of a deleted pool (its mark still there):
// the next start finishes the prune, so a pool added later under that name inherits nothing;
// a prune that ends leaves no mark.
TEST_F(ControlRequestsService, APruneAKillCutShortIsFinishedAtTheNextStart) {
  DeviceDatabaseMap devices;
  CDbItem& device = devices.FindOrAdd("gone/10.0.0.1");
  device.m_strPool = "gone";
  device.m_strAddress = "10.0.0.1";
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.db"), EncodeDeviceDatabase(devices)));
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), EncodeSettings(SettingsWith("x"))));
  ASSERT_TRUE(
      platform::WriteFileAtomically(service.ProgramFile("Mirvale.prune"), std::to_string(members.Member(0).Uid())));
  ASSERT_TRUE(service.Start());
  EXPECT_TRUE(testing_support::WaitFor(
      [&] {
        return DecodeDeviceDatabase(platform::ReadWholeFile(service.ProgramFile("Mirvale.db")).value_or(""))
                   .Find("gone/10.0.0.1") == nullptr;
      },
      30s, 50ms));
  EXPECT_FALSE(platform::FileExists(service.ProgramFile("Mirvale.prune")));
  EXPECT_EQ(service.Control(kPrune), 0u);
  EXPECT_FALSE(platform::FileExists(service.ProgramFile("Mirvale.prune")));
  ASSERT_TRUE(service.Stop());
}

}  // namespace mirvale

/*
 * Tests the service layer: service entries created, queried, changed and deleted in a store
 * redirected to a temporary folder, unit file writing, and launching the registered program. Most
 * tests start a control socket server with a handler lambda, then send 32-bit codes through
 * SendServiceControl or QueryServiceState and check the status that comes back. Several tests send
 * from a thread that has taken another uid, to check the cap on silent clients, time bounds when
 * the listener hangs, busy answers beyond each account's queue, and that root's queued codes run
 * before another account's.
 */
#include "platform/service_control.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/service_control_server.h"
#include "platform/service_control_unit.h"
#include "platform/unix_socket.h"
#include "tests/support/scoped_env.h"

using testing_support::ScopedEnv;
using testing_support::TempFolder;

namespace {

// Every folder and marker the layer reads from the environment points into the test's temporary
// folder, so tests never touch the system's own.
class ServiceControl : public ::testing::Test {
 protected:
  TempFolder temp;
  ScopedEnv root{"MIRVALE_REGISTRY_ROOT", temp / "registry"};
  ScopedEnv run{"MIRVALE_RUN_DIR", temp.path()};
  ScopedEnv systemd{"MIRVALE_SYSTEMD_DIR", temp / "units"};
  ScopedEnv polkit{"MIRVALE_POLKIT_RULES_DIR", temp / "polkit"};
  ScopedEnv noSystemd{"MIRVALE_SYSTEMD_MARKER", temp / "no-systemd"};

  // Both names, the description, the program (/usr/bin/true by default), automatic start and a
  // single dependency.
  platform::ServiceRegistration Registration(const std::string& program = "/usr/bin/true") {
    return {"Oskavel Mirvale",
            "Oskavel Mirvale",
            "Network devices configuration monitor.",
            program,
            platform::StartType::Automatic,
            {"network"}};
  }
};

}  // namespace

TEST_F(ServiceControl, EntriesAreCreatedOnceQueriedChangedAndDeleted) {
  EXPECT_FALSE(platform::IsServiceInstalled("Oskavel Mirvale"));
  ASSERT_TRUE(platform::CreateServiceEntry(Registration()));
  // A second create under the same name fails even with a different program; the query that
  // follows still shows the first program.
  EXPECT_FALSE(platform::CreateServiceEntry(Registration("/other"))) << "a second entry of one name";
  auto stored = platform::QueryServiceRegistration("Oskavel Mirvale");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->programPath, "/usr/bin/true");
  EXPECT_EQ(stored->description, "Network devices configuration monitor.");
  EXPECT_EQ(stored->startType, platform::StartType::Automatic);
  EXPECT_EQ(stored->dependencies, std::vector<std::string>{"network"});

  EXPECT_TRUE(platform::ChangeServiceStartType("Oskavel Mirvale", platform::StartType::OnDemand));
  EXPECT_EQ(platform::QueryServiceRegistration("Oskavel Mirvale")->startType, platform::StartType::OnDemand);
  // Changing the start type of an unknown name fails.
  EXPECT_FALSE(platform::ChangeServiceStartType("Other", platform::StartType::OnDemand));

  EXPECT_TRUE(platform::DeleteServiceEntry("Oskavel Mirvale"));
  EXPECT_FALSE(platform::IsServiceInstalled("Oskavel Mirvale"));
  EXPECT_TRUE(platform::DeleteServiceEntry("Oskavel Mirvale")) << "deleting what is absent succeeds";
}

TEST_F(ServiceControl, CodesTravelToTheHandlerAndStatusesBack) {
  std::atomic<uint32_t> last{0};
  // The handler answers interrogate with Running's value and any other code with code + 1, which
  // shows that the reply is the handler's return value.
  auto server = platform::ControlSocketServer::Listen(
      platform::ControlSocketPath(), [&](uint32_t code, const platform::ControlCaller&) {
        last = code;
        return code == platform::kControlInterrogate ? static_cast<uint32_t>(platform::ServiceState::Running)
                                                     : code + 1;
      });
  ASSERT_TRUE(server);
  EXPECT_EQ(platform::SendServiceControl(133), 134u);
  EXPECT_EQ(last.load(), 133u);
  // A value using all four bytes checks that the code and the status keep their byte order both
  // ways.
  EXPECT_EQ(platform::SendServiceControl(0x12345678), 0x12345679u);
  EXPECT_EQ(platform::QueryServiceState(), platform::ServiceState::Running);

  // A second service cannot take over a socket that answers.
  EXPECT_FALSE(platform::ControlSocketServer::Listen(platform::ControlSocketPath(),
                                                     [](uint32_t, const platform::ControlCaller&) { return 0u; }));
  // Destroying the server removes its socket file; after that a send gets no answer and the state
  // reads Stopped.
  server.reset();
  EXPECT_FALSE(platform::FileExists(platform::ControlSocketPath()));
  EXPECT_FALSE(platform::SendServiceControl(133)) << "nothing listens";
  EXPECT_EQ(platform::QueryServiceState(), platform::ServiceState::Stopped);
}

TEST_F(ServiceControl, StaleSocketIsReplacedAndOpenToTheOperatorsOnly) {
  {
    // A socket file nobody listens on, as a killed service leaves it.
    platform::UniqueFd stale = platform::ListenUnixStream(platform::ControlSocketPath(), 0600, 1);
    ASSERT_TRUE(stale);
  }
  ASSERT_TRUE(platform::FileExists(platform::ControlSocketPath()));
  auto server = platform::ControlSocketServer::Listen(platform::ControlSocketPath(),
                                                      [](uint32_t, const platform::ControlCaller&) { return 7u; });
  ASSERT_TRUE(server);
  struct stat info {};
  ASSERT_EQ(stat(platform::ControlSocketPath().c_str(), &info), 0);
  // Listen replaces the stale file and creates the new socket with group access.
  EXPECT_EQ(info.st_mode & 0777, 0660u) << "the operators only";
  EXPECT_EQ(platform::SendServiceControl(1), 7u);
}

// Clients that connect and send nothing: beyond 64 the one waiting longest is closed, the others
// after 5 s, and a code meanwhile is answered at once.
TEST_F(ServiceControl, SilentClientsBeyondTheCapAndPastTheirTimeAreClosed) {
  using namespace std::chrono_literals;
  auto server = platform::ControlSocketServer::Listen(platform::ControlSocketPath(),
                                                      [](uint32_t, const platform::ControlCaller&) { return 4u; });
  ASSERT_TRUE(server);
  // Another account's client, slow to send its code, is never pushed out by root's many.
  ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(platform::ControlSocketPath().c_str(), 0666), 0);
  platform::UniqueFd slow = std::async(std::launch::async, [] {
                              // The raw syscall changes only the calling thread's effective uid,
                              // unlike the glibc wrapper, which changes every thread; the async
                              // thread ends once it has connected.
                              if (syscall(SYS_setresuid, -1, 65534, -1) != 0) return platform::UniqueFd();
                              return platform::ConnectUnixStream(platform::ControlSocketPath(), false);
                            }).get();
  ASSERT_TRUE(slow);
  std::vector<platform::UniqueFd> silent;
  // 1 slow client + 71 silent ones + the state question = 73 connections against a cap of 64, so 9
  // must go: the oldest of root's, never the other account's slow client.
  for (int i = 0; i < 71; ++i) {
    silent.push_back(platform::ConnectUnixStream(platform::ControlSocketPath(), false));
    ASSERT_TRUE(silent.back());
  }
  // True when the server has closed the client: the socket becomes readable and recv returns 0,
  // meaning end of stream.
  auto closedBy = [](const platform::UniqueFd& client, std::chrono::milliseconds wait) {
    pollfd readable{client.get(), POLLIN, 0};
    char byte = 0;
    return poll(&readable, 1, static_cast<int>(wait.count())) == 1 && recv(client.get(), &byte, 1, 0) == 0;
  };
  auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::QueryServiceState(), platform::ServiceState::Running);
  // The question is answered quickly despite the flood.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  // Accepted in the order they came, the question last: the 8 + 1 longest waiting made room.
  for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(closedBy(silent[i], 0ms)) << "client " << i;
  EXPECT_FALSE(closedBy(silent[9], 0ms));
  unsigned char code[4];
  // The frame is a 4-byte little-endian code, answered with 4 bytes within 5000 ms.
  platform::EncodeLittleEndian32(platform::kControlInterrogate, code);
  unsigned char answer[4] = {};
  EXPECT_TRUE(platform::SendAll(slow.get(), code, sizeof code) &&
              platform::ReceiveExactly(slow.get(), answer, sizeof answer, 5000))
      << "the other account's client was dropped";
  // The 15 s wait covers the 5 s idle limit with room to spare.
  EXPECT_TRUE(closedBy(silent.back(), 15s)) << "a silent client was kept past its time";
}

TEST_F(ServiceControl, StartLaunchesTheRegisteredProgramDetached) {
  std::string marker = temp / "started";
  std::string script = temp / "service.sh";
  // The script writes its pid to the marker; the start returns without waiting, so the test then
  // polls up to 500 × 10 ms = 5 s.
  ASSERT_TRUE(platform::WriteFileAtomically(script, "#!/bin/sh\necho $$ > '" + marker + "'\n", 0755));
  EXPECT_FALSE(platform::StartInstalledService("Oskavel Mirvale")) << "not installed";
  ASSERT_TRUE(platform::CreateServiceEntry(Registration(script)));
  ASSERT_TRUE(platform::StartInstalledService("Oskavel Mirvale"));
  for (int i = 0; i < 500 && !platform::FileExists(marker); ++i) usleep(10000);
  EXPECT_TRUE(platform::FileExists(marker));
}

TEST_F(ServiceControl, UnitFileRunsTheProgramAndCarriesFolderOverrides) {
  ScopedEnv data("MIRVALE_COMMON_APPDATA", "/srv/mirvale data");
  auto registration = Registration("/opt/mirvale/bin/MirvaleSrv");
  // The unit name is lowercased, with the space turned into a hyphen.
  EXPECT_EQ(platform::SystemdUnitName("Oskavel Mirvale"), "oskavel-mirvale.service");
  ASSERT_TRUE(platform::WriteSystemdUnit(registration));
  auto text = platform::ReadWholeFile(temp / "units/oskavel-mirvale.service");
  ASSERT_TRUE(text);
  // In systemd, the '@' prefix makes the next token argv[0], so the program runs under the name
  // MirvaleSrv.
  EXPECT_NE(text->find("ExecStart=@\"/opt/mirvale/bin/MirvaleSrv\" MirvaleSrv\n"), std::string::npos);
  // A folder override containing a space is quoted whole.
  EXPECT_NE(text->find("Environment=\"MIRVALE_COMMON_APPDATA=/srv/mirvale data\"\n"), std::string::npos);
  EXPECT_NE(text->find("Description=Network devices configuration monitor.\n"), std::string::npos);
  // The test's own unit folder override is not written into the unit.
  EXPECT_EQ(text->find("MIRVALE_SYSTEMD_DIR"), std::string::npos);
  EXPECT_TRUE(platform::RemoveSystemdUnit("Oskavel Mirvale"));
  EXPECT_FALSE(platform::FileExists(temp / "units/oskavel-mirvale.service"));
}

TEST_F(ServiceControl, ABusyServiceStillCountsAsRunning) {
  std::atomic<bool> release{false};
  auto server = platform::ControlSocketServer::Listen(platform::ControlSocketPath(),
                                                      [&](uint32_t code, const platform::ControlCaller&) {
                                                        while (code == 133 && !release) usleep(1000);
                                                        return code == platform::kControlInterrogate ? 4u : 0u;
                                                      });
  ASSERT_TRUE(server);
  // Code 133 holds the handler until it is released, so the prune call gets its 0 only about 200
  // ms later.
  std::thread prune([] { EXPECT_EQ(platform::SendServiceControl(133), 0u); });
  // The 50 ms sleep lets the prune reach the handler before the state question is sent.
  usleep(50000);
  auto started = std::chrono::steady_clock::now();
  std::thread releaser([&] {
    usleep(200000);
    release = true;
  });
  EXPECT_EQ(platform::QueryServiceState(), platform::ServiceState::Running);
  // The question waits behind the prune rather than reading a busy service as stopped.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150)) << "answered after the prune";
  prune.join();
  releaser.join();
}

TEST_F(ServiceControl, AHandlerThatThrowsIsAnsweredAsFailedAndTheServerGoesOn) {
  auto server = platform::ControlSocketServer::Listen(platform::ControlSocketPath(),
                                                      [](uint32_t code, const platform::ControlCaller&) -> uint32_t {
                                                        if (code == 133) throw std::runtime_error("disk gone");
                                                        return 0;
                                                      });
  ASSERT_TRUE(server);
  // A handler that throws is answered with 1, and the next code (134) is still handled normally.
  EXPECT_EQ(platform::SendServiceControl(133), 1u);
  EXPECT_EQ(platform::SendServiceControl(134), 0u);
}

// A hung service takes nobody in: once its backlog is full, a request and a state question still
// end within their time (a generous bound here: without one they would wait for ever).
TEST_F(ServiceControl, RequestToAServiceWhoseQueueIsFullEndsInItsTime) {
  using namespace std::chrono_literals;
  // A listener that never accepts, with a backlog of 16.
  platform::UniqueFd hung = platform::ListenUnixStream(platform::ControlSocketPath(), 0660, 16);
  ASSERT_TRUE(hung);
  std::vector<platform::UniqueFd> queued;
  for (int i = 0; i < 64; ++i) {
    // Non-blocking connects fill the backlog until one fails.
    platform::UniqueFd client = platform::ConnectUnixStream(platform::ControlSocketPath(), /*nonBlocking=*/true);
    if (!client) break;
    queued.push_back(std::move(client));
  }
  ASSERT_GE(queued.size(), 16u);
  ASSERT_LT(queued.size(), 64u) << "the backlog never filled";
  // Without its bound a waiting connect ends only when the listener goes.
  auto endsInTime = [&hung](auto& pending) {
    const bool ended = pending.wait_for(30s) == std::future_status::ready;
    if (!ended) hung.Reset();
    return ended;
  };
  auto request = std::async(std::launch::async, [] {
    // With a 1 s bound, a request the service never takes ends without an answer.
    return platform::SendServiceControl(134, platform::ControlSocketPath(), 1s);
  });
  EXPECT_TRUE(endsInTime(request)) << "the request waited past its time";
  EXPECT_EQ(request.get(), std::nullopt);
  auto state = std::async(std::launch::async, [] { return platform::QueryServiceState(); });
  EXPECT_TRUE(endsInTime(state)) << "the state question waited for ever";
  // A socket that listens counts as running, even though it answers nothing.
  EXPECT_EQ(state.get(), platform::ServiceState::Running) << "something listens";
}

namespace {

// A control code sent as the account uid: only the sending thread takes the account's id, which
// is what the socket's peer credentials report.
std::future<std::optional<uint32_t>> SendAs(uid_t uid, uint32_t code) {
  // A failed uid switch returns nullopt, which never equals the busy status.
  return std::async(std::launch::async, [uid, code]() -> std::optional<uint32_t> {
    if (syscall(SYS_setresuid, -1, uid, -1) != 0) return std::nullopt;
    return platform::SendServiceControl(code);
  });
}

// Waits until one of the sends is answered busy; false when none is within the time.
bool OneAnsweredBusy(std::vector<std::future<std::optional<uint32_t>>>& sends) {
  // Checks each pending send for 5 ms in turn, for up to 30 s; get() consumes a future, so sends
  // already taken are skipped by valid().
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < until;)
    for (auto& send : sends)
      if (send.valid() && send.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready &&
          send.get() == platform::kControlBusy)
        return true;
  return false;
}

}  // namespace

// Another account floods the socket while root's requests also wait: root's are carried out
// first, and each account's codes beyond the eight that wait are answered busy at once.
TEST_F(ServiceControl, RootsRequestsComeFirstAndAFloodBeyondItsBoundIsAnsweredBusy) {
  constexpr uid_t kNobody = 65534;
  constexpr uint32_t kHold = 200;
  std::mutex lock;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  std::vector<uid_t> order;
  auto server = platform::ControlSocketServer::Listen(platform::ControlSocketPath(),
                                                      [&](uint32_t code, const platform::ControlCaller& caller) {
                                                        std::unique_lock held(lock);
                                                        order.push_back(caller.uid);
                                                        // holding becomes true once the hold code reaches
                                                        // the handler, and the notification wakes the wait
                                                        // in the test body.
                                                        holding = holding || code == kHold;
                                                        changed.notify_all();
                                                        // The hold code blocks the handler until released is
                                                        // set, so every later code queues up behind it.
                                                        if (code == kHold) changed.wait(held, [&] { return released; });
                                                        return 0u;
                                                      });
  ASSERT_TRUE(server);
  ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(platform::ControlSocketPath().c_str(), 0666), 0);

  // The other account's first code holds the handler; nine more of each account's follow, of
  // which one is too many.
  auto hold = SendAs(kNobody, kHold);
  {
    std::unique_lock held(lock);
    ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(30), [&] { return holding; }));
  }
  std::vector<std::future<std::optional<uint32_t>>> nobodys;
  std::vector<std::future<std::optional<uint32_t>>> roots;
  // With the handler held, 8 of these 9 codes wait and the ninth must be answered busy; root's 9
  // codes below give the same count.
  for (int i = 0; i < 9; ++i) nobodys.push_back(SendAs(kNobody, 10));
  EXPECT_TRUE(OneAnsweredBusy(nobodys));
  for (int i = 0; i < 9; ++i) roots.push_back(SendAs(0, 20));
  EXPECT_TRUE(OneAnsweredBusy(roots));
  {
    std::lock_guard held(lock);
    released = true;
  }
  changed.notify_all();
  EXPECT_EQ(hold.get(), 0u);
  // Futures still valid are the ones that waited; each is answered 0 once the handler is released.
  for (auto* sends : {&nobodys, &roots})
    for (auto& send : *sends) {
      if (send.valid()) {
        EXPECT_EQ(send.get(), 0u);
      }
    }
  server.reset();
  // The other account's hold runs first, then root's 8 waiting codes, then the other account's 8,
  // even though those were queued before root's.
  std::vector<uid_t> expected{kNobody};
  expected.insert(expected.end(), 8, 0);
  expected.insert(expected.end(), 8, kNobody);
  EXPECT_EQ(order, expected) << "root's come first";
}

// Real command lines scanned through the real MirvaleSrv, each in the test's own network
// namespace: FRR's vty over telnet and vtysh as an SSH account's shell, with and without their
// pagers; zsh, fish, elvish, bash, dash and birdc over SSH-2; busybox telnetd with ash and inetutils
// telnetd with a PAM login. What the service stores is what the device's own command prints.
#include <algorithm>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "tests/service/shell_scan_support.h"
#include "tests/support/bird_router.h"
#include "tests/support/command_output.h"
#include "tests/support/frr_router.h"
#include "tests/support/shell_account.h"
#include "tests/support/snmp_agent.h"
#include "tests/support/telnet_login_server.h"

namespace mirvale {
namespace {

using namespace shell_scan_testing;
using testing_support::FrrRouter;
using testing_support::ShellAccountServer;
using testing_support::TelnetLoginServer;

struct Scan {
  std::string status;
  std::vector<std::string> lines;
  std::string events;  // the device's event lines, without its name
  std::chrono::milliseconds took{};
};

// One scan of the pool's device through a fresh service, the device reached over protocol.
Scan ScanOnce(const CMirvaleDoc& doc, const char* protocol) {
  ServiceProcess service;
  const int port = static_cast<int>(doc.m_mapPools.Find("routers")->m_nShellPort);
  EXPECT_TRUE(UseProtocol(service, protocol, port));
  EXPECT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), EncodeSettings(doc)));
  EXPECT_TRUE(service.Start());
  EXPECT_EQ(service.Control(kStartScan), 0u);
  Scan scan;
  const auto started = std::chrono::steady_clock::now();
  auto finished = WaitForFinishedScan(service, "");
  scan.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (!finished) {
    // The device's state in the scan that is still running.
    scan.status = "still running";
    if (auto bytes = platform::ReadWholeFile(service.ProgramFile("Mirvale.sdb")); bytes && !bytes->empty())
      finished = DecodeScanDatabase(*bytes);
  }
  const CScanDbItem* device = finished ? finished->map.Find("routers/127.0.0.1") : nullptr;
  scan.status += (scan.status.empty() ? "" : ": ") + (device ? device->m_strStatus : std::string("no device"));
  if (platform::ReadWholeFile(service.ProgramFile("Mirvale.db"))) scan.lines = StoredLines(service);
  const std::string name = "127.0.0.1:" + std::to_string(port) + ": ";
  for (const auto& line : service.EventLines())
    if (line.starts_with(name) && !line.starts_with(name + "The server's host key is not cached"))
      scan.events += line.substr(name.size()) + "\n";
  return scan;
}

// What the device printed, as lines are stored: without trailing blanks, and no empty line.
void ExpectStored(const Scan& scan, std::vector<std::string> expected, const std::vector<std::string>& printed) {
  for (std::string line : printed) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) expected.push_back(line);
  }
  EXPECT_EQ(scan.status, "Finished without changes") << scan.events;
  EXPECT_EQ(Difference(scan.lines, expected), "") << scan.events;
}

CMirvaleDoc PoolDoc(const std::string& backup) {
  CMirvaleDoc doc = ShellSettingsDoc(0, "");
  doc.m_mapPools.Find("routers")->m_strBackupCommand = backup;
  return doc;
}

// 3,000 lines of a configuration file: sections, tabs and indentation.
std::string ThreeThousandLines() {
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += i % 10 == 0 ? "[section " + std::to_string(i / 10) + "]\n"
                        : "\tkey" + std::to_string(i) + "\t= value " + std::to_string(i * 7) + "\n";
  return text;
}

std::vector<std::string> FileLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class PrivateNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing_support::EnterPrivateNetwork()) << "needs root"; }
};

// The router starts in the test's own network namespace.
class FrrTest : public PrivateNetworkTest {
 protected:
  void SetUp() override {
    PrivateNetworkTest::SetUp();
    router_ = std::make_unique<FrrRouter>();
    ASSERT_TRUE(router_->ready());
  }

  std::unique_ptr<FrrRouter> router_;
};

class FrrVty : public FrrTest {
 protected:
  Scan ScanVty(const std::string& backup, int port = 0, int timeout = 1) {
    CMirvaleDoc doc = PoolDoc(backup);
    CPoolItem& pool = *doc.m_mapPools.Find("routers");
    pool.m_nShellPort = static_cast<uint32_t>(port != 0 ? port : router_->port());
    pool.m_nTimeout = static_cast<uint32_t>(timeout);
    pool.m_strShellPassword = FrrRouter::kVtyPassword;
    pool.m_strPrivilegedPassword = FrrRouter::kEnablePassword;
    return ScanOnce(doc, "telnet");
  }
};

TEST_F(FrrVty, StoresTheRunningConfigurationAfterTerminalLengthZero) {
  std::vector<std::string> truth = router_->VtyListing();
  ASSERT_GT(truth.size(), 4000u);
  ExpectStored(ScanVty("terminal length 0\\rshow running-config"), {"terminal length 0", "router# show running-config"},
               truth);
}

TEST_F(FrrVty, StoresTheRunningConfigurationThroughItsPager) {
  std::vector<std::string> truth = router_->VtyListing();
  ASSERT_GT(truth.size(), 4000u);
  ExpectStored(ScanVty("show running-config"), {"show running-config"}, truth);
}

// vtysh as the login shell of an SSH account of the vty group.
class VtyshOverSsh : public FrrTest {
 protected:
  void ExpectStoredWithPager(const std::string& pager) {
    std::vector<std::string> truth = router_->VtyshListing();
    ASSERT_GT(truth.size(), 4000u);
    ShellAccountServer account(router_->VtyshShell(pager), {FrrRouter::kVtyGroup});
    ASSERT_TRUE(account.ready()) << account.Log();
    CMirvaleDoc doc = PoolDoc("show running-config");
    account.Serve(*doc.m_mapPools.Find("routers"));
    ExpectStored(ScanOnce(doc, "ssh"), {"show running-config"}, truth);
  }
};

TEST_F(VtyshOverSsh, StoresTheRunningConfigurationWithoutAPager) { ExpectStoredWithPager(""); }
TEST_F(VtyshOverSsh, StoresTheRunningConfigurationPagedByMore) { ExpectStoredWithPager("more"); }
TEST_F(VtyshOverSsh, StoresTheRunningConfigurationPagedByLess) { ExpectStoredWithPager("less"); }

// A shell account over SSH-2 listing a file of its home, or the namespace's addresses.
class ShellOverSsh : public PrivateNetworkTest {
 protected:
  static Scan ScanShell(const ShellAccountServer& account, const std::string& backup) {
    EXPECT_TRUE(account.ready()) << account.Log();
    CMirvaleDoc doc = PoolDoc(backup);
    account.Serve(*doc.m_mapPools.Find("routers"));
    return ScanOnce(doc, "ssh");
  }

  // startFiles: the shell's start-up files in the home, by name.
  static void ExpectFileStored(const std::string& shell, const std::map<std::string, std::string>& startFiles = {}) {
    ShellAccountServer account(shell);
    for (const auto& [name, text] : startFiles) account.WriteHomeFile(name, text);
    const std::string file = ThreeThousandLines();
    account.WriteHomeFile("config.txt", file);
    ExpectStored(ScanShell(account, "cat config.txt"), {"cat config.txt"}, FileLines(file));
  }
};

// A start-up file of nothing but a comment, as zsh's set-up for new users leaves one: else that
// asks its questions before the first prompt.
TEST_F(ShellOverSsh, ZshWithItsDefaultPromptStoresAFile) {
  ExpectFileStored("/usr/bin/zsh", {{".zshrc", "# Created by newuser for 5.9\n"}});
}

TEST_F(ShellOverSsh, FishWithItsDefaultPromptStoresAFile) { ExpectFileStored("/usr/bin/fish"); }

// elvish turns auto-wrap off and draws its prompt over its own first draft.
TEST_F(ShellOverSsh, ElvishStoresAFile) { ExpectFileStored("/usr/bin/elvish"); }

// Debian's start-up files for new accounts, with the coloured prompt they offer turned on.
TEST_F(ShellOverSsh, BashWithDebiansColouredPromptStoresAFile) {
  using testing_support::CommandOutput;
  ExpectFileStored(
      "/bin/bash",
      {{".profile", CommandOutput("cat /etc/skel/.profile") + "\n"},
       {".bashrc",
        CommandOutput("sed 's/^#force_color_prompt=yes/force_color_prompt=yes/' /etc/skel/.bashrc") + "\n"}});
}

TEST_F(ShellOverSsh, DashStoresTheAddressesListing) {
  ShellAccountServer account("/bin/dash");
  ExpectStored(ScanShell(account, "ip -d addr"), {"ip -d addr"},
               FileLines(testing_support::CommandOutput("ip -d addr") + "\n"));
}

// A telnet server's own login, then a file of the account's home.
class ShellOverTelnet : public PrivateNetworkTest {
 protected:
  // What the server's PAM was given as user names.
  static std::string ExpectFileStored(TelnetLoginServer::Kind kind, const std::string& shell,
                                      const std::string& printed, const TelnetLoginServer::Setting& setting = {}) {
    TelnetLoginServer server(kind, shell, setting);
    EXPECT_TRUE(server.ready());
    if (!server.ready()) return {};
    std::ofstream(server.Home() + "/config.txt", std::ios::binary) << ThreeThousandLines();
    CMirvaleDoc doc = PoolDoc("cat config.txt");
    server.Serve(*doc.m_mapPools.Find("routers"));
    ExpectStored(ScanOnce(doc, "telnet"), {"cat config.txt"}, FileLines(printed));
    return server.UserNames();
  }
};

// busybox telnetd's terminal turns tabs into blanks to the next tab stop.
TEST_F(ShellOverTelnet, BusyboxTelnetdWithAshStoresAFile) {
  std::string printed;
  for (char c : ThreeThousandLines()) {
    if (c != '\t')
      printed += c;
    else
      do printed += ' ';
      while ((printed.size() - (printed.rfind('\n') + 1)) % 8 != 0);
  }
  (void)ExpectFileStored(TelnetLoginServer::Kind::kBusybox, "ash", printed);
}

TEST_F(ShellOverTelnet, InetutilsTelnetdWithAPamLoginStoresAFile) {
  (void)ExpectFileStored(TelnetLoginServer::Kind::kInetutilsWithPam, "/bin/bash", ThreeThousandLines());
}

// A machine named so that its login question holds "pass" ("compass login:"), and PAM asking for
// the password in other languages: the login question gets the user name alone, as PAM's record
// of the user names it was given shows, and the password goes to PAM's own question.
TEST_F(ShellOverTelnet, InetutilsPamLoginGivesTheUserNameOnlyToItsQuestion) {
  const std::vector<TelnetLoginServer::Setting> settings = {{"compass", ""}, {"", "es_ES"}, {"passau-gw", "ru_RU"}};
  for (const TelnetLoginServer::Setting& setting : settings) {
    SCOPED_TRACE(setting.hostName + " " + setting.locale);
    EXPECT_EQ(ExpectFileStored(TelnetLoginServer::Kind::kInetutilsWithPam, "/bin/bash", ThreeThousandLines(), setting),
              std::string(TelnetLoginServer::kUser) + "\n");
  }
}

TEST_F(ShellOverTelnet, ElvishBehindAPamLoginStoresAFile) {
  ExpectFileStored(TelnetLoginServer::Kind::kInetutilsWithPam, "/usr/bin/elvish", ThreeThousandLines());
}

// birdc as an SSH account's shell: its own pager, its prompt redrawn around each answer.
class BirdcOverSsh : public PrivateNetworkTest {
 protected:
  void ExpectStoredAsBirdcPrints(const std::string& command) {
    testing_support::BirdRouter router;
    ASSERT_TRUE(router.ready());
    ShellAccountServer account(router.Shell());
    ASSERT_TRUE(account.ready()) << account.Log();
    CMirvaleDoc doc = PoolDoc(command);
    account.Serve(*doc.m_mapPools.Find("routers"));
    ExpectStored(ScanOnce(doc, "ssh"), {command}, FileLines(router.Listing(command)));
  }
};

TEST_F(BirdcOverSsh, StoresFourHundredRoutesThroughItsPager) { ExpectStoredAsBirdcPrints("show route"); }
TEST_F(BirdcOverSsh, StoresAFewLines) { ExpectStoredAsBirdcPrints("show protocols"); }

}  // namespace
}  // namespace mirvale

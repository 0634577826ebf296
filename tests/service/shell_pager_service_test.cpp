// Pagers and login banners that wait for a key, scanned through the real MirvaleSrv over telnet
// and SSH-2: a pager waiting at the end of its output is quit, pauses around pagers leave no
// pager text behind, a banner gets its key, and a secret goes only to its own question.
#include <gtest/gtest.h>

#include "tests/service/shell_scan_support.h"
#include "tests/support/fake_device.h"

namespace mirvale {
namespace {

using testing_support::FakeDevice;
using testing_support::FakeDeviceOptions;
using namespace shell_scan_testing;

using Overrides = std::vector<std::pair<std::string, std::string>>;

// Empty lines where the pages of 23 lines begin: the screen shows nothing of them.
std::vector<std::string> EmptyLinesOpeningPages() {
  std::vector<std::string> lines = testing_support::SampleConfiguration(10);
  lines.insert(lines.begin() + 23, "");
  lines.insert(lines.begin() + 46, "");
  return lines;
}

struct PagerCase {
  const char* name;
  const char* mode;
  Overrides overrides;
  std::vector<std::pair<int, int>> pauses{};  // (line, byte): silent 1.5 s before each
  std::vector<std::string> config = testing_support::SampleConfiguration();
  const char* unasked = nullptr;  // a secret the device never asks for, so never gets
};

void PrintTo(const PagerCase& pager, std::ostream* out) { *out << pager.name; }

class ShellPagers : public ::testing::TestWithParam<PagerCase> {};

// Stored: the command's echo and the configuration's lines that show, nothing else; and the
// device got the backup command once, never inside a pager, and the password once.
TEST_P(ShellPagers, StoreTheListingAlone) {
  const PagerCase& pager = GetParam();
  FakeDevice device(FakeDeviceOptions{.mode = pager.mode, .config = pager.config});
  device.Override(pager.overrides);
  device.ReplacePauses(pager.pauses);
  std::unique_ptr<testing_support::SshDeviceServer> sshd;
  CMirvaleDoc doc = ShellSettingsDoc(device.port(), "secret");
  if (std::string(pager.mode) == "ssh") {
    sshd = std::make_unique<testing_support::SshDeviceServer>(device.Command());
    ASSERT_TRUE(sshd->ready());
    doc = SshPoolDoc(*sshd, testing_support::kSshPassword);
  }
  doc.m_mapPools.Find("routers")->m_nTimeout = 1;
  ServiceProcess service;
  ASSERT_TRUE(service.Start());
  auto scan = ScanAgainWith(service, doc, "");
  ASSERT_TRUE(scan);
  std::string events;
  for (const auto& line : service.EventLines()) events += line + "\n";
  EXPECT_EQ(scan->map.Find("routers/127.0.0.1")->m_strStatus, "Finished without changes") << events;
  std::vector<std::string> expected{"show running-config"};
  for (const std::string& line : pager.config)
    if (!line.empty()) expected.push_back(line);
  EXPECT_EQ(StoredLines(service), expected);
  const std::string received = device.Received();
  EXPECT_EQ(received.find("show running-config"), received.rfind("show running-config")) << received;
  EXPECT_EQ(received.find("secret"), received.rfind("secret"));
  if (pager.unasked) {
    EXPECT_EQ(received.find(pager.unasked), std::string::npos) << received;
  }
}

const Overrides kAtItsEnd = {{"end_pager", "1"}, {"pager", "\x1b[7m--More--\x1b[27m"}, {"erase", "cr-clear"}};
const Overrides kLineBreakPager = {{"pager", "--More--"}, {"erase", "newline"}, {"pause_length", "1.5"}};
const Overrides kLongPager = {{"pager", "<--- More --->"}, {"erase", "newline"}, {"pause_length", "1.5"}};

INSTANTIATE_TEST_SUITE_P(
    Pagers, ShellPagers,
    ::testing::Values(PagerCase{"WaitingAtItsEnd", "telnet", kAtItsEnd},
                      PagerCase{"SshWaitingAtItsEnd", "ssh", kAtItsEnd},
                      PagerCase{"SshBannerWaitingAtItsEnd", "ssh", {{"banner_pager", "1"}}},
                      PagerCase{"BannerWaitingAtItsEnd", "telnet", {{"banner_pager", "1"}}},
                      PagerCase{"PauseInAPageEndedByALineBreak", "telnet", kLineBreakPager, {{1, 0}}},
                      PagerCase{"SshPauseInAPageEndedByALineBreak", "ssh", kLineBreakPager, {{1, 0}}},
                      PagerCase{"TwoPausesInAPage", "telnet", kLongPager, {{30, 0}, {35, 0}}},
                      PagerCase{"SshTwoPausesInAPage", "ssh", kLongPager, {{30, 0}, {35, 0}}},
                      PagerCase{"EmptyLineAfterAPagerErasedByReturnAndClear",
                                "telnet",
                                {{"pager", "\x1b[7m--More--(37%)\x1b[27m"}, {"erase", "cr-clear"}},
                                {},
                                EmptyLinesOpeningPages()},
                      PagerCase{"PressAnyKeyBeforeTheLogin", "telnet", {{"press_key", "1"}}},
                      PagerCase{"EnableWithoutAPassword",
                                "telnet",
                                {{"open_enable", "1"}},
                                {},
                                testing_support::SampleConfiguration(),
                                "enablepw"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirvale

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
  const char* unasked = nullptr;  // a secret or key the device never asks for, so never gets
  bool maySeemSilent = false;     // a scan may fail as the device's silence, keeping what was stored;
                                  // four scans, as pauses may end a read anywhere
};

void PrintTo(const PagerCase& pager, std::ostream* out) { *out << pager.name; }

class ShellPagers : public ::testing::TestWithParam<PagerCase> {};

// Stored, scan after scan: the command's echo and the configuration's lines that show, nothing
// else (or, where a pause may seem the device's silence, what was stored before); and the device
// got the backup command once a scan, never inside a pager, and the password once.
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
  std::vector<std::string> expected{"show running-config"};
  for (const std::string& line : pager.config)
    if (!line.empty()) expected.push_back(line);
  ServiceProcess service;
  ASSERT_TRUE(service.Start());
  std::string last;
  std::vector<std::string> stored;
  for (int round = 1; round <= (pager.maySeemSilent ? 4 : 2); ++round) {
    const size_t receivedBefore = device.Received().size();
    auto scan = ScanAgainWith(service, doc, last);
    ASSERT_TRUE(scan);
    last = scan->header.m_strScanStart;
    std::string events;
    for (const auto& line : service.EventLines()) events += line + "\n";
    const std::string status = scan->map.Find("routers/127.0.0.1")->m_strStatus;
    if (pager.maySeemSilent && status == "No response from device") {
      EXPECT_EQ(Difference(StoredLines(service), stored), "") << "scan " << round;
    } else {
      EXPECT_EQ(status, "Finished without changes") << "scan " << round << "\n" << events;
      EXPECT_EQ(Difference(StoredLines(service), expected), "") << "scan " << round;
      stored = expected;
    }
    const std::string received = device.Received().substr(receivedBefore);
    EXPECT_EQ(received.find("show running-config"), received.rfind("show running-config")) << received;
    EXPECT_EQ(received.find("secret"), received.rfind("secret"));
    if (pager.unasked) {
      EXPECT_EQ(received.find(pager.unasked), std::string::npos) << received;
    }
  }
}

const Overrides kAtItsEnd = {{"end_pager", "1"}, {"pager", "\x1b[7m--More--\x1b[27m"}, {"erase", "cr-clear"}};
const Overrides kLineBreakPager = {{"pager", "--More--"}, {"erase", "newline"}, {"pause_length", "1.5"}};
const Overrides kLongPager = {{"pager", "<--- More --->"}, {"erase", "newline"}, {"pause_length", "1.5"}};
const Overrides kBottomRowSwitch = {
    {"banner", "\\x1b[2J\\x1b[1;1HSwitch 2510-24\\r\\nSoftware revision Q.11.17\\r\\n\\r\\n"},
    {"before_question", "\\x1b[24;1H\\x1b[2K"},
    {"before_prompt", "\x1b[24;1H\x1b[2K"},
    {"prompt", "Switch 2510-24# \x1b[24;1H\x1b[24;17H\x1b[24;1H\x1b[?25h\x1b[24;17H"},
    {"open_enable", "1"},
    {"pager", "\x1b[24;1H-- MORE --, next page: Space, next line: Enter, quit: Control-C"},
    {"erase", "erase-line"}};

// Silent 1.5 s (longer than the time-out) before the second pager prompt: a scan may fail as silent.
PagerCase PauseBefore(const char* name, const char* pager, const char* erase) {
  return {.name = name,
          .mode = "telnet",
          .overrides = {{"pager", pager}, {"erase", erase}, {"pager_pause", "1.5"}},
          .maySeemSilent = true};
}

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
                                "enablepw"},
                      PagerCase{"SwitchPaintingItsLoginAndPagerOnTheBottomRow", "telnet", kBottomRowSwitch},
                      PauseBefore("PauseBeforeAJuniperPager", "---(more)---", "cr"),
                      PauseBefore("PauseBeforeAFortinetPager", "--More-- ", "cr"),
                      PauseBefore("PauseBeforeALessColon", ":", "cr-clear"),
                      PauseBefore("PauseBeforeLessLineNumbers", "lines 1-20 ", "cr-clear"),
                      PauseBefore("PauseBeforeAnEdgeSwitchPager", "--More-- or (q)uit", "cr"),
                      PagerCase{.name = "TwoPausesRightBeforeAPager",
                                .mode = "telnet",
                                .overrides = kLongPager,
                                .pauses = {{45, 0}, {45, 22}},
                                .maySeemSilent = true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirvale

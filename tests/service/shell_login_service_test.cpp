// Telnet logins in the words devices ask with, scanned through the real MirvaleSrv: each login
// text goes only to its own question, whatever the language, a host name holding "pass",
// "press" or "hit", or a prompt's last character; the device's own record of the answers shows
// it, and a secret it never asked for never reaches it.
#include <gtest/gtest.h>

#include "tests/service/shell_scan_support.h"
#include "tests/support/fake_device.h"

namespace mirvale {
namespace {

using testing_support::FakeDevice;
using testing_support::FakeDeviceOptions;
using namespace shell_scan_testing;

using Overrides = std::vector<std::pair<std::string, std::string>>;

// One telnet login scenario: the overrides that shape the device's questions and prompts, the
// exact record the device must keep of its answers, a secret whose text must never reach the
// device, and the pool time-out in seconds.
struct LoginCase {
  const char* name;
  Overrides overrides;
  const char* answers = "name: admin\nsecret: secret\n";  // what the device's questions got
  const char* unasked = nullptr;                           // a secret the device never asks for
  // One second keeps each read short; only FirstPromptPausedPastTheTimeOut raises it, to 2,
  // against a 2.5-second pause before the first prompt, so the prompt arrives after the time-out
  // has passed.
  int timeout = 1;
};

// gtest prints a parameter through PrintTo, so failure messages and test listings show the case
// name instead of the struct's raw bytes.
void PrintTo(const LoginCase& login, std::ostream* out) { *out << login.name; }

class ShellLogins : public ::testing::TestWithParam<LoginCase> {};

// The service starts with no settings file of its own; ScanAgainWith hands it the settings and
// runs the scan, and the empty string stands for no earlier scan start to wait past.
TEST_P(ShellLogins, GiveEachTextOnlyItsOwnQuestion) {
  const LoginCase& login = GetParam();
  FakeDevice device(FakeDeviceOptions{.mode = "telnet", .page = 400});
  device.Override(login.overrides);
  CMirvaleDoc doc = ShellSettingsDoc(device.port(), "secret");
  // The case's time-out is written into the "routers" pool before the settings are encoded, so it
  // governs every read of this login.
  doc.m_mapPools.Find("routers")->m_nTimeout = static_cast<uint32_t>(login.timeout);
  ServiceProcess service;
  ASSERT_TRUE(service.Start());
  auto scan = ScanAgainWith(service, doc, "");
  ASSERT_TRUE(scan);
  std::string events;
  // The service's event lines are gathered so that a wrong status prints the log of how the login
  // went.
  for (const auto& line : service.EventLines()) events += line + "\n";
  EXPECT_EQ(scan->map.Find("routers/127.0.0.1")->m_strStatus, "Finished without changes") << events;
  std::vector<std::string> expected{"show running-config"};
  expected.insert(expected.end(), device.options().config.begin(), device.options().config.end());
  EXPECT_EQ(StoredLines(service), expected);
  // The whole record is compared, so an extra answer (a password sent to "compass login: ") or a
  // missing one (no "key" after "Press any key to continue") fails the case.
  EXPECT_EQ(device.Answers(), login.answers);
  // Only cases that name a secret search the raw bytes; NoLoginAtAPromptHoldingPass, for example,
  // expects no answers at all and no "secret" even though its prompt "compass-sw1>" holds "pass".
  if (login.unasked) {
    EXPECT_EQ(device.Received().find(login.unasked), std::string::npos) << device.Received();
  }
}

// Adds login_steps after the other overrides; steps are "|"-separated kind=text pairs, as in
// "name=Username: |secret=Password: ", and the device asks them in that order.
Overrides Asking(const char* steps, Overrides more = {}) {
  more.emplace_back("login_steps", steps);
  return more;
}

// The lambda names each case from LoginCase::name, so gtest reports it as
// Logins/ShellLogins.GiveEachTextOnlyItsOwnQuestion/ followed by that name; names must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Logins, ShellLogins,
    ::testing::Values(
        LoginCase{"HostNameHoldingPass", Asking(R"(name=\r\ncompass login: |secret=Password: )")},
        LoginCase{"HostNameHoldingBypass", Asking(R"(name=FGT-bypass login: |secret=Password: )")},
        LoginCase{"HostNameHoldingPressAndEnter", Asking(R"(name=wordpress-datacenter login: |secret=Password: )")},
        LoginCase{"HostNameHoldingHitAndKey", Asking(R"(name=hitachi-keystone login: |secret=Password: )")},
        LoginCase{"Spanish", Asking("name=Usuario: |secret=Contraseña: ")},
        LoginCase{"Dutch", Asking("name=Gebruikersnaam: |secret=Wachtwoord: ")},
        LoginCase{"Portuguese", Asking("name=Usuário: |secret=Senha: ")},
        LoginCase{"Russian", Asking("name=Логин: |secret=Пароль: ")},
        LoginCase{"Pin", Asking("name=Username: |secret=PIN: ")},
        LoginCase{"PasswordWithoutAColon", Asking(R"(name=Username: |secret=\r\nPassword)")},
        LoginCase{"QuestionInWordsNotKnownAfterTheUserName", Asking("name=Username: |secret=Clave de acceso: ")},
        LoginCase{"KeyBannerAfterThePassword",
                  Asking(R"(name=Username: |secret=Password: |key=\r\nPress any key to continue)"),
                  "name: admin\nsecret: secret\nkey\n"},
        LoginCase{"QuestionsDrawnOnTheBottomRow",
                  Asking(R"(name=\x1b[24;1H\x1b[KUsername: \x1b[24;11H|secret=\x1b[24;1H\x1b[KPassword: \x1b[24;11H)")},
        LoginCase{"KeyBannersDrawnOnTheBottomRow",
                  Asking(R"(key=\x1b[24;1HPress any key to continue \x1b[24;1H|name=\x1b[24;1H\x1b[KUsername: |)"
                         R"(secret=Password: |key=\x1b[2J\x1b[24;1HPress any key to continue \x1b[24;1H|say=\x1b[2J\x1b[H)"),
                  "key\nname: admin\nsecret: secret\nkey\n"},
        LoginCase{"NoLoginAtAPromptHoldingPass",
                  Asking(R"(say=\r\n)", {{"prompts", "compass-sw1>|compass-sw1#"}}), "", "secret"},
        LoginCase{"UserNameOnlyAtAPromptHoldingPass",
                  Asking("name=Username: ", {{"prompts", "bypass-rtr>|bypass-rtr#"}}), "name: admin\n", "secret"},
        LoginCase{"PrivilegedAlreadyAtAPromptHoldingPass",
                  Asking("name=Username: |secret=Password: ", {{"enabled_login", "1"},
                                                               {"open_enable", "1"},
                                                               {"prompts", "Passport-8610:5>|Passport-8610:5#"}}),
                  "name: admin\nsecret: secret\n", "enablepw"},
        LoginCase{"BracketPrompts", Asking("name=Username: |secret=Password: ", {{"prompts", "[router]|[router-priv]"}})},
        LoginCase{"PromptsEndingInTheMode",
                  Asking("name=Username: |secret=Password: ", {{"prompts", "router> (enable)|router# (enable)"}})},
        LoginCase{"CatOsPrivilegedPrompt",
                  Asking("name=Username: |secret=Password: ",
                         {{"prompts", "Console> |Console> (enable) "}, {"enable_question", "Enter password: "}})},
        LoginCase{"FirstPromptPausedPastTheTimeOut",
                  Asking("name=Username: |secret=Password: ",
                         {{"first_prompt_pause", "2.5"}, {"prompt_split", "3"}}),
                  "name: admin\nsecret: secret\n", nullptr, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirvale

/*
 * Tests a key/value store kept as folders under a root named by an environment variable, one
 * folder per backslash-separated key path and a `.values` file holding that key's typed values.
 * The tests open keys, with or without creating them, write, read, list and delete values and
 * subkeys, and check that key names escape into a single path component. They also check that
 * parallel writers lose no value and that anything another account could change is refused and
 * logged. The event log tests report messages and read back a mirror file whose path comes from an
 * environment variable: one line per message, with control bytes shown as escapes.
 */
#include "platform/registry.h"

#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/event_log.h"
#include "tests/support/scoped_env.h"

using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Members are built in declaration order, so temp exists before root reads temp.path() to point
// the store at its reg subfolder.
class Registry : public ::testing::Test {
 protected:
  TempFolder temp;
  ScopedEnv root{"MIRVALE_REGISTRY_ROOT", temp.path() + "/reg"};
};

TEST_F(Registry, ValuesPersistWithTheirTypes) {
  auto key = platform::RegistryKey::Open("Software\\Hollerin\\Mirsh", true);
  ASSERT_TRUE(key);
  // Tab, newline and a trailing backslash must survive the stored form unchanged.
  EXPECT_TRUE(key->SetString("RandSeedFile", "/tmp/seed\twith\ntabs\\"));
  EXPECT_TRUE(key->SetDword("Port", 22));
  // The empty name is an ordinary value name: it is read back below and listed first.
  EXPECT_TRUE(key->SetString("", "default value"));

  auto again = platform::RegistryKey::Open("Software\\Hollerin\\Mirsh");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetString("RandSeedFile"), "/tmp/seed\twith\ntabs\\");
  EXPECT_EQ(again->GetDword("Port"), 22u);
  EXPECT_EQ(again->GetString(""), "default value");
  // A value of the wrong type reads as missing.
  EXPECT_FALSE(again->GetString("Port"));
  EXPECT_FALSE(again->GetDword("RandSeedFile"));
  // Names come back sorted, so the empty name comes before "Port", which comes before
  // "RandSeedFile".
  EXPECT_EQ(again->ValueNames(), (std::vector<std::string>{"", "Port", "RandSeedFile"}));
  EXPECT_TRUE(again->DeleteValue("Port"));
  // Deleting a value that is already gone reports false.
  EXPECT_FALSE(again->DeleteValue("Port"));
  EXPECT_FALSE(again->GetDword("Port"));

  struct stat info {};
  // Each backslash in the key path becomes a folder level under the root, and the values file is
  // readable by its owner alone.
  ASSERT_EQ(stat((temp.path() + "/reg/Software/Hollerin/Mirsh/.values").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Registry, MissingKeysOpenOnlyWithCreate) {
  EXPECT_FALSE(platform::RegistryKey::Open("Software\\Nothing"));
  EXPECT_TRUE(platform::RegistryKey::Open("Software\\Nothing", true));
  EXPECT_TRUE(platform::RegistryKey::Open("Software\\Nothing"));
}

TEST_F(Registry, KeyNamesAreEscapedIntoOneComponent) {
  auto sessions = platform::RegistryKey::Open("Software\\Sessions", true);
  // A slash, dots and a percent sign in the last name stay within one folder instead of making new
  // levels or climbing out.
  ASSERT_TRUE(platform::RegistryKey::Open("Software\\Sessions\\a/b ..%x", true));
  ASSERT_TRUE(platform::RegistryKey::Open("Software\\Sessions\\..", true));
  // Subkey names are listed unescaped and sorted; '.' sorts before 'a'.
  EXPECT_EQ(sessions->SubKeyNames(), (std::vector<std::string>{"..", "a/b ..%x"}));
  // Escaping must remove every '/', never give "." or "..", which would name the folder itself or
  // its parent, and decode back exactly, so "%41" must come back as "%41" and not as "A".
  for (std::string name : {"a/b", "..", ".", "", "%41", "x\ty"}) {
    std::string escaped = platform::EscapeNameComponent(name);
    EXPECT_EQ(escaped.find('/'), std::string::npos);
    EXPECT_NE(escaped, "..");
    EXPECT_NE(escaped, ".");
    EXPECT_EQ(platform::UnescapeNameComponent(escaped), name);
  }
}

TEST_F(Registry, DeleteKeyRemovesSubtreeButNeverTheRoot) {
  // The key was just created, so the result of Open is dereferenced without a check.
  ASSERT_TRUE(platform::RegistryKey::Open("A\\B\\C", true)->SetDword("x", 1));
  EXPECT_TRUE(platform::DeleteRegistryKey("A\\B"));
  EXPECT_FALSE(platform::RegistryKey::Open("A\\B\\C"));
  EXPECT_TRUE(platform::RegistryKey::Open("A"));
  // The empty path names the root itself, and deleting it is refused.
  EXPECT_FALSE(platform::DeleteRegistryKey(""));
}

TEST_F(Registry, ConcurrentWritersLoseNoValue) {
  auto key = platform::RegistryKey::Open("Software\\Hosts", true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      auto k = platform::RegistryKey::Open("Software\\Hosts");
      for (int i = 0; i < 20; ++i) k->SetDword("v" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  for (auto& th : threads) th.join();
  // 8 threads × 20 names = 160 distinct values; any fewer means one thread's write replaced
  // another's.
  EXPECT_EQ(key->ValueNames().size(), 160u);
}

TEST(EventLog, MirrorFileGetsOneLinePerMessage) {
  TempFolder temp;
  ScopedEnv mirror("MIRVALE_EVENTLOG", temp / "events.log");
  platform::ReportEvent("MirvaleSrv", platform::EventType::Information, "Service started");
  platform::ReportEvent("MirvaleSrv", platform::EventType::Error, "two\r\nlines");
  // The CR LF inside a message becomes two spaces, so each message stays on one line; the source
  // name is not written to the mirror.
  EXPECT_EQ(*platform::ReadWholeFile(temp / "events.log"), "Service started\ntwo  lines\n");
}

// Names in messages are the members' and the devices': no control in them reaches a terminal that
// shows the log, nor the log itself, but as a visible escape; readable text stays as it is.
TEST(EventLog, ControlsInANameShowAsEscapes) {
  const struct {
    std::string name;
    std::string shown;
  } rows[] = {
      {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
      {"\x1b[1A\x1b[2K", "\\x1b[1A\\x1b[2K"},
      {"del\x7f nul" + std::string(1, '\0'), "del\\x7f nul\\x00"},
      {"csi\xc2\x9b"
       "2J raw\x9b",
       "csi\\xc2\\x9b2J raw\\x9b"},
      {"cut\xe2\x82", "cut\\xe2\\x82"},
      {"Zürich – 東京 \xf0\x9f\x93\xa1\tok", "Zürich – 東京 \xf0\x9f\x93\xa1\tok"},
  };
  for (const auto& row : rows) {
    // A fresh folder for each row means the mirror holds only that row's line.
    TempFolder temp;
    ScopedEnv mirror("MIRVALE_EVENTLOG", temp / "events.log");
    platform::ReportEvent("MirvaleSrv", platform::EventType::Information, "pool \"" + row.name + "\"");
    EXPECT_EQ(*platform::ReadWholeFile(temp / "events.log"), "pool \"" + row.shown + "\"\n");
  }
}

// The service reads the store as its own configuration: a folder or file another account could
// change, or a link, reads as missing (and is never written through).
TEST_F(Registry, OnlyWhatRootAloneMayChangeIsUsed) {
  ASSERT_EQ(geteuid(), 0u) << "gives files to another account";
  ScopedEnv events{"MIRVALE_EVENTLOG", temp.path() + "/events.log"};
  // A key created without values gives no refusal; this is what the last check of the test relies
  // on.
  EXPECT_FALSE(platform::RegistryKey::Open("Software\\Empty", true)->GetString("a"));
  ASSERT_TRUE(platform::RegistryKey::Open("Software\\Mine", true)->SetString("a", "1"));
  const std::string mine = temp.path() + "/reg/Software/Mine";
  // A values file owned by another uid makes both reading and writing fail.
  ASSERT_EQ(chown((mine + "/.values").c_str(), 65534, 0), 0);
  EXPECT_FALSE(platform::RegistryKey::Open("Software\\Mine")->GetString("a"));
  EXPECT_FALSE(platform::RegistryKey::Open("Software\\Mine")->SetString("b", "2")) << "the refused file is kept";
  ASSERT_EQ(chown((mine + "/.values").c_str(), 0, 0), 0);
  // A key folder that its group may write makes the key unopenable, even with create.
  ASSERT_EQ(chmod(mine.c_str(), 0770), 0);
  EXPECT_FALSE(platform::RegistryKey::Open("Software\\Mine"));
  EXPECT_FALSE(platform::RegistryKey::Open("Software\\Mine", true));
  ASSERT_EQ(chmod(mine.c_str(), 0700), 0);
  EXPECT_EQ(platform::RegistryKey::Open("Software\\Mine")->GetString("a"), "1");

  ASSERT_EQ(symlink(mine.c_str(), (temp.path() + "/reg/Software/Link").c_str()), 0);
  // A symlink standing where a key folder belongs is refused, even with create.
  EXPECT_FALSE(platform::RegistryKey::Open("Software\\Link", true));
  // A root that anyone may write makes every key below it unopenable.
  ASSERT_EQ(chmod((temp.path() + "/reg").c_str(), 0777), 0);
  EXPECT_FALSE(platform::RegistryKey::Open("Software\\Mine"));
  std::string events_text = platform::ReadWholeFile(temp.path() + "/events.log").value_or("");
  EXPECT_NE(events_text.find(mine + "/.values is not used: it belongs to uid 65534"), std::string::npos) << events_text;
  EXPECT_NE(events_text.find(temp.path() + "/reg is writable by group or others"), std::string::npos) << events_text;
  EXPECT_EQ(events_text.find("Empty"), std::string::npos) << "a key without values is no refusal";
}

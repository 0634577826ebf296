// The settings panes' widget-free rules: the Home summary of a stored scan, what Save collects
// from the Options, Actions and Export forms, the action texts, the schedule texts and the data
// source's connection text; how one member's edit joins what others saved meanwhile.
#include <QLocale>

#include <gtest/gtest.h>

#include "desktop/shell/action_texts.h"
#include "desktop/shell/auto_scan_schedule.h"
#include "desktop/shell/command_tree.h"
#include "desktop/shell/home_summary.h"
#include "desktop/shell/odbc_data_source.h"
#include "desktop/shell/settings_collect.h"
#include "desktop/shell/settings_merge.h"

namespace mirvale {
namespace {

ScanDatabaseMap ScanOf(const std::vector<const char*>& statuses) {
  ScanDatabaseMap scan;
  int n = 0;
  for (const char* status : statuses) {
    std::string address = "10.0.0." + std::to_string(++n);
    scan.Set(DeviceKey("office", address), CScanDbItem{"office", address, "", status});
  }
  return scan;
}

// The pool "office" is added first so that links can be live. The fifth argument decides the
// service text ("Running" when true, "Stopped" when false). The last argument decides whether a
// pending manual scan counts.
TEST(HomeSummary, CountsGroupsSetsTheStateAndOnlyLinksLiveGroupsOfAnExistingIdlePool) {
  CMirvaleDoc doc;
  doc.m_mapPools.FindOrAdd("office");
  const ScanDatabaseHeader header{"0", "office", "Finished", "6"};
  HomeSummary s = SummariseHome(true, header,
                                ScanOf({"Finished with changes (3 values)", "Finished without changes",
                                        "Finished without changes", "Device unreachable", "No response from device",
                                        "Failed due to logon failure", "Collecting Information..."}),
                                doc, true, false);
  EXPECT_TRUE(s.hasScan);
  // Seven statuses go into four groups. "with changes" is Changed (1). The two "without changes"
  // are Unchanged (2). "Device unreachable" is Unreachable (1). "No response from device" and
  // "Failed due to logon failure" are Failed (2). "Collecting Information..." lands in none of
  // these, so the counts add up to 6.
  EXPECT_EQ(s.Count(DeviceGroup::Changed), 1);
  EXPECT_EQ(s.Count(DeviceGroup::Unchanged), 2);
  EXPECT_EQ(s.Count(DeviceGroup::Unreachable), 1);
  EXPECT_EQ(s.Count(DeviceGroup::Failed), 2);
  // One changed device is enough to make the state Changed, even with unreachable and failed
  // devices beside it.
  EXPECT_EQ(s.state, HomeState::Changed);
  EXPECT_TRUE(s.headline.startsWith("Last scan devices for office on "));
  EXPECT_TRUE(s.LinkLive(DeviceGroup::Changed));
  EXPECT_EQ(s.service, "Running");
  EXPECT_EQ(s.schedule, "Do not use auto scan");
  EXPECT_EQ(s.actions, "Do not use actions");
  EXPECT_EQ(s.exportState, "Do not use export");

  // Nothing changed: green, only the unchanged link.
  s = SummariseHome(true, header, ScanOf({"Finished without changes"}), doc, false, false);
  EXPECT_EQ(s.state, HomeState::NothingChanged);
  EXPECT_FALSE(s.LinkLive(DeviceGroup::Changed));
  EXPECT_TRUE(s.LinkLive(DeviceGroup::Unchanged));
  EXPECT_EQ(s.service, "Stopped");

  // All lost: red, unless a manual scan is pending: this desktop's own request at once, another
  // member's while its scan runs. A request left behind by a desktop that went away waits for no
  // scan.
  const ScanDatabaseMap lost = ScanOf({"Device unreachable", "No response from device"});
  // With no manual scan requested (m_strScanPool empty), a scan whose devices are all unreachable
  // or failed is AllFailed.
  EXPECT_EQ(SummariseHome(true, header, lost, doc, true, false).state, HomeState::AllFailed);
  // Naming the scanned pool here marks a manual scan as requested for it.
  doc.m_strScanPool = "office";
  const ScanDatabaseHeader running{"0", "office", "Running", "6"};
  // There are two ways the request counts. One is a Finished header with the last flag true. The
  // other is a Running header with the flag false. Either gives the green state and hides the
  // Unreachable link.
  for (const auto& [scanHeader, following] : {std::pair{header, true}, std::pair{running, false}}) {
    s = SummariseHome(true, scanHeader, lost, doc, true, following);
    EXPECT_EQ(s.state, HomeState::NothingChanged);
    EXPECT_FALSE(s.LinkLive(DeviceGroup::Unreachable));
  }
  // The same request with a Finished header and the flag false is not honoured, so the red state
  // and its live link come back.
  s = SummariseHome(true, header, lost, doc, true, false);
  EXPECT_EQ(s.state, HomeState::AllFailed);
  EXPECT_TRUE(s.LinkLive(DeviceGroup::Unreachable));

  // A pool deleted after its scan: counts, but no live link.
  doc.m_strScanPool.clear();
  // With the pool gone as well, the scan is still counted. "No response from device" goes to
  // Failed, so Unreachable stays 1.
  doc.m_mapPools.clear();
  s = SummariseHome(true, header, lost, doc, true, false);
  EXPECT_EQ(s.Count(DeviceGroup::Unreachable), 1);
  EXPECT_FALSE(s.LinkLive(DeviceGroup::Unreachable));

  // No scan, or an empty one.
  doc.m_bAutoScan = 1;
  doc.m_mapActions.FindOrAdd("a");
  doc.m_strExportDatabase = "DSN=x";
  for (bool loaded : {false, true}) {
    // Not loaded with a non-empty scan, and loaded with an empty map, both give NoScan. So hasScan
    // needs both a loaded file and at least one device.
    s = SummariseHome(loaded, header, loaded ? ScanDatabaseMap() : lost, doc, true, false);
    EXPECT_FALSE(s.hasScan);
    EXPECT_EQ(s.state, HomeState::NoScan);
    EXPECT_EQ(s.headline, "No scanning information available.");
  }
  EXPECT_EQ(s.schedule, "Auto scanning enabled");
  EXPECT_EQ(s.actions, "Actions enabled");
  EXPECT_EQ(s.exportState, "Export enabled");
}

TEST(SettingsCollect, OptionsFormBecomesScheduleLoggingAndStartMode) {
  OptionsForm form;
  form.startManually = true;
  form.autoScan = true;
  // Each row holds a name, a frequency text, a time text and an enabled flag. "Daily" becomes day
  // 0, the locale's seventh day name becomes 7, and "07:00" becomes hour 7. Traced: P →
  // {1,"P",7,0}, Q → {0,"Q",23,7}.
  form.rows = {{"P", "Daily", "07:00", true}, {"Q", QLocale::system().dayName(7), "23:00", false}};
  form.scanLog = false;
  form.changesLog = false;
  form.logFile = "/tmp/left-in-the-edit.log";
  CMirvaleDoc doc;
  // "old" has no form row, so it is dropped. After collecting, only the form's two rows remain.
  doc.m_mapAutoScan.Set("old", CAutoScanItem{1, "old", 1, 1});
  doc.m_bScanLog = 1;
  doc.m_strLogFile = "/var/log/old.log";
  doc.m_nLogKeep = 3;
  // A change is reported only when it differs from the service's current mode. Starting manually
  // against an auto-starting service gives OnDemand; against a service already on demand it gives
  // None. Both calls write the document, and the checks below follow the second one.
  EXPECT_EQ(CollectOptions(form, /*serviceAutoStart=*/true, doc), StartModeChange::OnDemand);
  EXPECT_EQ(CollectOptions(form, /*serviceAutoStart=*/false, doc), StartModeChange::None);
  ASSERT_EQ(doc.m_mapAutoScan.size(), 2u);
  EXPECT_EQ(*doc.m_mapAutoScan.Find("P"), (CAutoScanItem{1, "P", 7, 0}));
  EXPECT_EQ(*doc.m_mapAutoScan.Find("Q"), (CAutoScanItem{0, "Q", 23, 7}));
  EXPECT_EQ(doc.m_bAutoScan, 1u);
  // Both logging checks off: the file name goes even though the edit still shows one.
  EXPECT_EQ(doc.m_bScanLog, 0u);
  EXPECT_EQ(doc.m_strLogFile, "");
  // With both logs off, the keep count is also stored as 0.
  EXPECT_EQ(doc.m_nLogKeep, 0u);

  // With the changes log back on, the file name typed in the edit is kept again. Choosing CSV
  // leaves the text format off. Asking for automatic start against a service that does not
  // auto-start reports Automatic.
  form.changesLog = true;
  form.logCsv = true;
  form.removal = true;
  form.keep = 12;
  form.keepUnit = 1;
  form.startAutomatically = true;
  form.startManually = false;
  EXPECT_EQ(CollectOptions(form, false, doc), StartModeChange::Automatic);
  EXPECT_EQ(doc.m_bChangesLog, 1u);
  EXPECT_EQ(doc.m_bLogCsv, 1u);
  EXPECT_EQ(doc.m_bLogText, 0u);
  EXPECT_EQ(doc.m_strLogFile, "/tmp/left-in-the-edit.log");
  EXPECT_EQ(doc.m_nLogKeep, 12u);
  EXPECT_EQ(doc.m_nLogKeepUnit, 1u);
  // The form shown for the document gives the same rows back.
  OptionsForm shown = OptionsFormOf(doc);
  EXPECT_EQ(shown.rows.size(), 2u);
  EXPECT_EQ(shown.rows[0], (AutoScanRow{"P", "Daily", "07:00", true}));
}

// The actions are replaced by the work map, filtered by the rows. "stale" goes because it is not
// in the work map. "gone" goes because it has no row. "kept" takes its enabled flag from the row's
// check, even though its stored flag is 0.
TEST(SettingsCollect, ActionsTakeTheListsCheckStateAndDropRowlessEntries) {
  RecordMap<CActionItem> work;
  work.Set("kept", CActionItem{0, "office", "0.0.0.0", "0", "*", "*", 1, "", "a@b;", ""});
  work.Set("gone", CActionItem{1, "office", "0.0.0.0", "0", "*", "*", 1, "", "", "127.0.0.1;"});
  CMirvaleDoc doc;
  doc.m_mapActions.FindOrAdd("stale");
  CollectActions(work, {{"kept", true}}, doc);
  ASSERT_EQ(doc.m_mapActions.size(), 1u);
  EXPECT_EQ(doc.m_mapActions.Find("kept")->m_bEnabled, 1u);
  EXPECT_EQ(doc.m_mapActions.Find("kept")->m_strMailRecipients, "a@b;");

  // With these values CSV and SQL export end up on and text export off. The connection text is
  // stored as typed.
  ExportForm form{false, true, "/srv/x", true, false, "DSN=MirvaleDB;SERVER=db"};
  CollectExport(form, doc);
  EXPECT_EQ(doc.m_bExportCsv, 1u);
  EXPECT_EQ(doc.m_bExportText, 0u);
  EXPECT_EQ(doc.m_bExportSql, 1u);
  EXPECT_EQ(doc.m_strExportDatabase, "DSN=MirvaleDB;SERVER=db");
}

// Every other pool field keeps its default, so the timeout is 0. That is the value the conflict
// test expects mine to keep. Each device is keyed by its address, with a host mask.
CPoolItem TelnetPool(std::initializer_list<const char*> addresses) {
  CPoolItem pool;
  pool.m_bTelnet = 1;
  pool.m_nShellPort = 23;
  for (const char* address : addresses) pool.m_pDevices.Set(address, CDeviceItem{address, "255.255.255.255"});
  return pool;
}

// A member who loaded before another added a pool saves one option: both stay; what the
// other removed meanwhile and this user left alone stays removed.
TEST(SettingsMerge, WhatOnlyOneSideChangedIsTakenFromThatSide) {
  CMirvaleDoc base;
  base.m_mapPools.Set("old", TelnetPool({"10.0.0.9"}));
  base.m_mapActions.FindOrAdd("alert").m_strPool = "old";
  // theirs and mine start as copies of base, so each field that differs from base marks a change
  // made by that side.
  CMirvaleDoc theirs = base;
  theirs.m_mapPools.Set("labsnmp", TelnetPool({"10.0.0.1"}));
  theirs.m_mapAutoScan.Set("labsnmp", CAutoScanItem{1, "labsnmp", 6, 0});
  theirs.m_mapActions.Remove("alert");
  theirs.m_strSmtpServer = "mail.example";
  CMirvaleDoc mine = base;
  mine.m_bScanLog = 1;
  // Only mine removed the device, so the removal is taken, even though theirs kept the pool
  // unchanged.
  mine.m_mapPools.Find("old")->m_pDevices.Remove("10.0.0.9");
  const SettingsMerge merge = MergeSettings(base, mine, theirs);
  EXPECT_TRUE(merge.conflicts.empty());
  // The expected result is theirs with mine's two edits added. It includes theirs' new pool and
  // schedule, the deleted "alert" and the SMTP server.
  CMirvaleDoc expected = theirs;
  expected.m_bScanLog = 1;
  expected.m_mapPools.Find("old")->m_pDevices.clear();
  // The whole document is compared, so any field the merge touches wrongly fails here.
  EXPECT_TRUE(merge.merged == expected);
}

// Inside one pool, devices and queries merge one by one; the pool's own settings change as
// one part, so a pool is never half one member's protocol and half another's.
TEST(SettingsMerge, APoolsDevicesMergeByAddressAndItsOwnSettingsAsOnePart) {
  CMirvaleDoc base;
  base.m_mapPools.Set("lab", TelnetPool({"10.0.0.1"}));
  CMirvaleDoc theirs = base;
  CPoolItem& theirPool = *theirs.m_mapPools.Find("lab");
  theirPool.m_pDevices.Set("10.0.0.2", CDeviceItem{"10.0.0.2", "255.255.255.255"});
  theirPool.m_nTimeout = 9;
  CMirvaleDoc mine = base;
  mine.m_mapPools.Find("lab")->m_pDevices.Set("10.0.0.3", CDeviceItem{"10.0.0.3", "255.255.255.255"});
  SettingsMerge merge = MergeSettings(base, mine, theirs);
  EXPECT_TRUE(merge.conflicts.empty());
  const CPoolItem& merged = *merge.merged.m_mapPools.Find("lab");
  EXPECT_EQ(merged.m_nTimeout, 9u);
  EXPECT_EQ(merged.m_pDevices.size(), 3u);

  // Both switched the protocol, differently: a conflict, and the pool is wholly mine.
  theirPool.m_bTelnet = 0;
  theirPool.m_bSnmpV1 = 1;
  CPoolItem& myPool = *mine.m_mapPools.Find("lab");
  myPool.m_bTelnet = 0;
  myPool.m_bSsh = 1;
  merge = MergeSettings(base, mine, theirs);
  EXPECT_EQ(merge.conflicts, std::vector<std::string>{"pool lab"});
  const CPoolItem& mineWins = *merge.merged.m_mapPools.Find("lab");
  EXPECT_EQ(mineWins.m_bSsh, 1u);
  EXPECT_EQ(mineWins.m_bSnmpV1, 0u);
  // Mine never touched the timeout, yet theirs' 9 is dropped. When own settings conflict, mine's
  // are taken as one block, while the devices still merge by address.
  EXPECT_EQ(mineWins.m_nTimeout, 0u);
  EXPECT_EQ(mineWins.m_pDevices.size(), 3u);
}

// What both changed differently is named, and decided for this user's edit.
TEST(SettingsMerge, WhatBothChangedDifferentlyIsAConflictWonByMine) {
  CMirvaleDoc base;
  base.m_mapPools.Set("lab", TelnetPool({"10.0.0.1"}));
  CMirvaleDoc theirs = base;
  theirs.m_strLogFile = "/var/log/theirs.log";
  theirs.m_strSmtpPort = "2525";
  // Theirs changes the mask of the device that mine deletes. That makes a conflict, and mine's
  // deletion wins.
  theirs.m_mapPools.Find("lab")->m_pDevices.Find("10.0.0.1")->m_strMask = "255.255.255.0";
  CMirvaleDoc mine = base;
  mine.m_strLogFile = "/var/log/mine.log";
  mine.m_strSmtpPort = "2525";  // alike: no conflict
  mine.m_mapPools.Find("lab")->m_pDevices.Remove("10.0.0.1");
  const SettingsMerge merge = MergeSettings(base, mine, theirs);
  // The conflicts are listed with the settings group before the pool's device.
  EXPECT_EQ(merge.conflicts, (std::vector<std::string>{"the audit log settings",
                                                       "device 10.0.0.1 of pool lab (deleted by you, changed by "
                                                       "another member)"}));
  EXPECT_EQ(merge.merged.m_strLogFile, "/var/log/mine.log");
  EXPECT_EQ(merge.merged.m_strSmtpPort, "2525");
  EXPECT_TRUE(merge.merged.m_mapPools.Find("lab")->m_pDevices.empty());
}

// A record the other member deleted is said to be deleted; a pool or an action both added under
// one name, differently, stays theirs and is reported, never fused with mine.
TEST(SettingsMerge, ADeletionIsNamedAndARecordBothAddedIsNeverFused) {
  CMirvaleDoc base;
  base.m_mapPools.Set("p2", TelnetPool({"10.0.0.1"}));
  CMirvaleDoc theirs = base;
  theirs.m_mapPools.Remove("p2");
  theirs.m_mapPools.Set("same", TelnetPool({"10.0.0.7"}));
  theirs.m_mapActions.FindOrAdd("alert").m_strPool = "same";
  CMirvaleDoc mine = base;
  // Mine changed the timeout of a pool that theirs deleted, so the conflict is named as a deletion
  // by the other member.
  mine.m_mapPools.Find("p2")->m_nTimeout = 6;
  mine.m_mapPools.Set("same", TelnetPool({"10.0.0.8"}));
  mine.m_mapActions.FindOrAdd("alert").m_strPool = "p2";
  SettingsMerge merge = MergeSettings(base, mine, theirs);
  EXPECT_EQ(merge.conflicts, std::vector<std::string>{"pool p2 (deleted by another member)"});
  using Added = std::pair<NamedRecord, std::string>;
  EXPECT_EQ(merge.addedByBoth, (std::vector<Added>{{NamedRecord::Pool, "same"}, {NamedRecord::Action, "alert"}}));
  EXPECT_EQ(merge.merged.m_mapPools.Find("same")->m_pDevices.size(), 1u);
  EXPECT_TRUE(merge.merged.m_mapPools.Find("same")->m_pDevices.Contains("10.0.0.7"));

  // Added alike by both: one record, nothing to refuse.
  mine.m_mapPools.Set("same", *theirs.m_mapPools.Find("same"));
  mine.m_mapActions.Set("alert", *theirs.m_mapActions.Find("alert"));
  merge = MergeSettings(base, mine, theirs);
  EXPECT_TRUE(merge.addedByBoth.empty());
}

TEST(ActionTexts, ListsRunCommandAndCommandPath) {
  // Each piece is trimmed and empty ones are dropped. Joining ends every entry with ';'.
  EXPECT_EQ(SplitEntries(" a@x ;;b@y;  ;"), QStringList({"a@x", "b@y"}));
  EXPECT_EQ(JoinEntries({"a@x", "b@y"}), "a@x;b@y;");
  // There are five fields, each followed by ';', so one command with four empty fields gives five
  // semicolons.
  EXPECT_EQ(JoinRunCommand({"/bin/true", "", "", "", ""}), "/bin/true;;;;;");
  // The fields come in order: command, a second field not checked here, password, user and
  // parameters.
  RunCommandFields f = SplitRunCommand("/bin/run;DOM;secret;alice;$pool $device;");
  EXPECT_EQ(f.command, "/bin/run");
  EXPECT_EQ(f.password, "secret");
  EXPECT_EQ(f.user, "alice");
  EXPECT_EQ(f.parameters, "$pool $device");
  // "\\r" in the source is a backslash followed by r. Only the text after the last such pair is
  // kept, with its leading space. A line without one comes back whole.
  EXPECT_EQ(LastPathSegment("interface Gi0/1\\r description uplink"), " description uplink");
  EXPECT_EQ(LastPathSegment("hostname r1"), "hostname r1");
}

TEST(AutoScanSchedule, DaysAreDailyOrTheLocalesMondayToSunday) {
  // There are eight texts: "Daily" at index 0, then the locale's day names 1 to 7. DayOfFrequency
  // maps a text back to its index, and gives nothing for an unknown text.
  QStringList texts = FrequencyTexts();
  ASSERT_EQ(texts.size(), 8);
  EXPECT_EQ(texts[0], "Daily");
  EXPECT_EQ(texts[1], QLocale::system().dayName(1));
  EXPECT_EQ(DayOfFrequency(texts[7]), 7u);
  EXPECT_FALSE(DayOfFrequency("Someday").has_value());
  // The times run hourly from "00:00" to "23:00".
  EXPECT_EQ(TimeTexts().front(), "00:00");
  EXPECT_EQ(TimeTexts().back(), "23:00");
  EXPECT_EQ(HourOfTime("07:00"), 7u);
}

TEST(DataSourceText, ServerAndFilePathAreAddedOnlyWhenMissing) {
  // ";SERVER=" is added, reusing a trailing ';' that is already there. An empty server name leaves
  // the text unchanged.
  EXPECT_EQ(AppendServer("DSN=MirvaleDB;", "db1"), "DSN=MirvaleDB;SERVER=db1");
  EXPECT_EQ(AppendServer("DSN=MirvaleDB", "db1"), "DSN=MirvaleDB;SERVER=db1");
  EXPECT_EQ(AppendServer("DSN=MirvaleDB", ""), "DSN=MirvaleDB");
  // The key is matched without regard to case, and needs its '='. So "Servername-less" does not
  // name a server.
  EXPECT_TRUE(NamesServer("dsn=x;server=db"));
  EXPECT_FALSE(NamesServer("DSN=x;Servername-less"));
  // "Database=" does not count as a path, so "DBQ=<path>;" is appended. When DBQ is already there,
  // the text is kept as it is.
  EXPECT_EQ(WithFilePath("DSN=MirvaleDB;Database=/d/a.mdb", "/d/a.mdb"),
            "DSN=MirvaleDB;Database=/d/a.mdb;DBQ=/d/a.mdb;");
  EXPECT_EQ(WithFilePath("DSN=MirvaleDB;DBQ=/d/a.mdb;", "/d/a.mdb"), "DSN=MirvaleDB;DBQ=/d/a.mdb;");
}

}  // namespace
}  // namespace mirvale

namespace mirvale {
namespace {

// Lines become queries keyed "1", "2" and on in order, each holding one line as its value. The
// helper belongs to the pool given.
CDbItem ShellDevice(const std::string& pool, std::vector<std::string> lines) {
  CDbItem device;
  device.m_strPool = pool;
  int n = 0;
  for (const std::string& line : lines) {
    CDbQuery& query = device.m_pQueries.FindOrAdd(std::to_string(++n));
    query.m_strKey = std::to_string(n);
    query.m_strValue = line;
  }
  return device;
}

QStringList Texts(const std::vector<CommandTreeNode>& nodes) {
  QStringList texts;
  for (const CommandTreeNode& node : nodes) texts << node.text;
  return texts;
}

// Only pool "r" is read, so "other pool" never shows. Top-level lines are sorted. Trailing spaces
// are trimmed. "interface eth1" from both devices becomes one node holding both devices' children.
TEST(CommandTree, ShellLinesNestByIndentationAndMergeAcrossDevices) {
  DeviceDatabaseMap devices;
  devices.Set("r/1", ShellDevice("r", {"hostname r1", "interface eth1", " description up  ", " mtu 1500", "!",
                                       "interface eth0", " shutdown", "  x", "  yz"}));
  devices.Set("r/2", ShellDevice("r", {"interface eth1", " speed 100"}));
  devices.Set("o/1", ShellDevice("o", {"other pool"}));
  auto tree = ShellCommandTree(devices, "r");
  EXPECT_EQ(Texts(tree), (QStringList{"hostname r1", "interface eth0", "interface eth1"}));
  EXPECT_EQ(Texts(tree[2].children), (QStringList{" description up", " mtu 1500", " speed 100"}));
  // Under eth0 there is one child, " shutdown". Of the two deeper lines, only "  yz" is expected
  // as its child.
  ASSERT_EQ(tree[1].children.size(), 1u);
  EXPECT_EQ(Texts(tree[1].children[0].children), QStringList{"  yz"});
  EXPECT_TRUE(ShellCommandTree(devices, "empty").empty());
}

TEST(CommandTree, QueriesCarryTheirResultsInNaturalOrder) {
  CPoolItem pool;
  // Each pool query is listed by its name. "sysName" has no results but still appears. A device
  // result whose query the pool lacks appears under its own name, "sysLocation.0".
  pool.m_pQueries.Set("1.3.6.1.2.1.2.2.1.2", CQueryItem{"1.3.6.1.2.1.2.2.1.2", "ifDescr", ""});
  pool.m_pQueries.Set("1.3.6.1.2.1.1.5", CQueryItem{"1.3.6.1.2.1.1.5", "sysName", ""});
  DeviceDatabaseMap devices;
  CDbItem device;
  device.m_strPool = "s";
  for (const char* instance : {"10", "2", "1"}) {
    std::string key = std::string("1.3.6.1.2.1.2.2.1.2.") + instance;
    device.m_pQueries.Set(key,
                          CDbQuery{std::string("ifDescr.") + instance, "1.3.6.1.2.1.2.2.1.2", key, "", "", "", ""});
  }
  device.m_pQueries.Set("x", CDbQuery{"sysLocation.0", "1.3.6.1.2.1.1.6", "x", "", "", "", ""});
  devices.Set("s/1", device);
  auto tree = QueryTree(pool, devices, "s");
  EXPECT_EQ(Texts(tree), (QStringList{"ifDescr", "sysLocation.0", "sysName"}));
  // Runs of digits compare as numbers and letters compare without case. So 1 < 2 < 10, "port9"
  // comes before "Port10", and "abc" comes before "ABD".
  EXPECT_EQ(Texts(tree[0].children), (QStringList{"ifDescr.1", "ifDescr.2", "ifDescr.10"}));
  EXPECT_TRUE(NaturalLess("port9", "Port10"));
  EXPECT_TRUE(NaturalLess("abc", "ABD"));
}

}  // namespace
}  // namespace mirvale

#include <gtest/gtest.h>

#include "service/host/prune_log.h"
#include "service/store/prune_database.h"

using namespace mirvale;

namespace {

class Prune : public ::testing::Test {
 protected:
  Prune() {
    CPoolItem& pool = settings.m_mapPools.FindOrAdd("core");
    pool.m_pQueries.FindOrAdd("1.3.6.1.2.1.1.5").m_strOid = "1.3.6.1.2.1.1.5";
    AddEntry("10.0.0.0", "255.255.255.0");
  }
  void AddEntry(const std::string& address, const std::string& mask) {
    // Assumes pool core exists, because the result of Find is dereferenced; entries are keyed by
    // address, so adding the same address again overwrites its mask.
    CDeviceItem& item = settings.m_mapPools.Find("core")->m_pDevices.FindOrAdd(address);
    item.m_strAddress = address;
    item.m_strMask = mask;
  }
  // Writes one record into each database under the same key and returns the device record, so a
  // test can add query values to it.
  CDbItem& Device(const std::string& pool, const std::string& address) {
    CDbItem& item = devices.FindOrAdd(DeviceKey(pool, address));
    item.m_strPool = pool;
    item.m_strAddress = address;
    CScanDbItem& line = scans.FindOrAdd(DeviceKey(pool, address));
    line.m_strPool = pool;
    line.m_strAddress = address;
    return item;
  }
  // Settings that the records are pruned against.
  CMirvaleDoc settings;
  DeviceDatabaseMap devices;
  ScanDatabaseMap scans;
};

}  // namespace

TEST_F(Prune, RemovedPoolsAndAddressesLeaveBothDatabases) {
  Device("core", "10.0.0.7");
  Device("gone", "10.0.0.7");
  Device("core", "10.0.1.7");
  EXPECT_EQ(PruneRecords(devices, scans, settings), (PrunedResults{{"core", {"10.0.1.7"}}, {"gone", {"10.0.0.7"}}}));
  EXPECT_EQ(devices.size(), 1u);
  EXPECT_TRUE(devices.Contains("core/10.0.0.7"));
  EXPECT_EQ(scans.size(), 1u);
  EXPECT_TRUE(scans.Contains("core/10.0.0.7"));

  // With its only entry removed, core covers no address, so the next prune empties both databases.
  settings.m_mapPools.Find("core")->m_pDevices.Remove("10.0.0.0");
  PruneRecords(devices, scans, settings);
  EXPECT_TRUE(devices.empty());
  EXPECT_TRUE(scans.empty());
}

TEST_F(Prune, RemovedQueriesLoseTheirValuesButShellLinesStay) {
  CDbItem& device = Device("core", "10.0.0.7");
  device.m_pQueries.FindOrAdd("1.3.6.1.2.1.1.5.0").m_strQueryOid = "1.3.6.1.2.1.1.5";
  device.m_pQueries.FindOrAdd("1.3.6.1.2.1.1.1.0").m_strQueryOid = "1.3.6.1.2.1.1.1";
  device.m_pQueries.FindOrAdd("1").m_strValue = "hostname r1";
  // The device stays but is still reported, because one of its values was deleted.
  EXPECT_EQ(PruneRecords(devices, scans, settings), (PrunedResults{{"core", {"10.0.0.7"}}}));
  const CDbItem* kept = devices.Find("core/10.0.0.7");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->m_pQueries.Contains("1.3.6.1.2.1.1.5.0"));
  // The value for 1.3.6.1.2.1.1.1 goes because core asks only for 1.3.6.1.2.1.1.5; key "1" has no
  // query OID and survives, as shell lines do.
  EXPECT_FALSE(kept->m_pQueries.Contains("1.3.6.1.2.1.1.1.0"));
  EXPECT_TRUE(kept->m_pQueries.Contains("1"));
}

TEST_F(Prune, ACollectAllPoolKeepsItsValuesAlsoThoseStoredUnderTheOldIdentifier) {
  CPoolItem& pool = *settings.m_mapPools.Find("core");
  // The pool collects all values, with no query list.
  pool.m_bAllQueries = 1;
  pool.m_pQueries.clear();
  CDbItem& device = Device("core", "10.0.0.7");
  device.m_pQueries.FindOrAdd("1.3.6.1.2.1.1.5.0");
  device.m_pQueries.FindOrAdd("1.3.6.1.2.1.1.1.0").m_strQueryOid = "1";
  device.m_pQueries.FindOrAdd("1.3.6.1.2.1.1.4.0").m_strQueryOid = "1.3.6.1.2.1.1.4";
  PruneRecords(devices, scans, settings);
  // The value with no query OID and the one with query OID "1" stay; the one bound to
  // 1.3.6.1.2.1.1.4 goes, leaving two.
  EXPECT_EQ(devices.Find("core/10.0.0.7")->m_pQueries.size(), 2u);
  EXPECT_FALSE(devices.Find("core/10.0.0.7")->m_pQueries.Contains("1.3.6.1.2.1.1.4.0"));
}

TEST_F(Prune, NetworksGivenWithHostBitsKeepWhatTheScanCoversAndNamesCompareAsAllOnes) {
  settings.m_mapPools.Find("core")->m_pDevices.clear();
  AddEntry("10.0.0.77", "255.255.255.0");  // scanned as 10.0.0.1 .. 10.0.0.254
  Device("core", "10.0.0.1");
  Device("core", "10.0.0.76");
  Device("core", "10.0.0.254");
  Device("core", "10.0.1.1");
  Device("core", "router.example");
  PruneRecords(devices, scans, settings);
  EXPECT_TRUE(devices.Contains("core/10.0.0.1"));
  EXPECT_TRUE(devices.Contains("core/10.0.0.76"));
  EXPECT_TRUE(scans.Contains("core/10.0.0.76"));
  EXPECT_TRUE(devices.Contains("core/10.0.0.254"));
  EXPECT_FALSE(devices.Contains("core/10.0.1.1"));
  EXPECT_FALSE(devices.Contains("core/router.example"));

  // A pool listing any device by name keeps every named record of the pool.
  AddEntry("switch.example", "255.255.255.255");
  // Added again after the prune above deleted it, now that the pool has an entry given by name
  // with an all-ones mask.
  Device("core", "router.example");
  PruneRecords(devices, scans, settings);
  EXPECT_TRUE(devices.Contains("core/router.example"));
  EXPECT_TRUE(scans.Contains("core/router.example"));
}

TEST_F(Prune, AScatteredMaskPrunesNothingItMightCover) {
  settings.m_mapPools.Find("core")->m_pDevices.clear();
  // A mask that is not contiguous: only the first and third octets are compared.
  AddEntry("10.5.7.0", "255.0.255.0");
  Device("core", "10.5.7.9");
  Device("core", "10.0.7.1");
  Device("core", "10.5.8.9");
  PruneRecords(devices, scans, settings);
  EXPECT_TRUE(devices.Contains("core/10.5.7.9"));
  EXPECT_TRUE(devices.Contains("core/10.0.7.1"));
  EXPECT_FALSE(devices.Contains("core/10.5.8.9"));
}

// However much a prune deleted of the asker's own pools, it costs few event lines: 16 pools of 32
// devices each, the rest counted. Every pool the asker did not make (or not since the service
// started) is named, first, so that none hides among the asker's own.
TEST(PruneLog, EveryPoolTheAskerDidNotMakeIsNamedFirstAndOnlyTheAskersOwnAreCounted) {
  // Twenty pools p10 to p29 with 40 devices each, 800 in all.
  PrunedResults pruned;
  for (int pool = 10; pool < 30; ++pool)
    for (int device = 100; device < 140; ++device)
      pruned["p" + std::to_string(pool)].insert("10.0.0." + std::to_string(device));
  std::set<std::string> all;
  for (const auto& [pool, devices] : pruned) all.insert(pool);
  // Every pool except p29 counts as the asker's, so p29 must be named before the others.
  std::set<std::string> allButLast(all.begin(), std::prev(all.end()));
  // Twenty pools less the 16 that are named leaves 4 to be counted.
  const std::string counted = "Prune deleted the stored results of 4 more pools that uid 4000000000 made";
  // Each row gives the asker's pools, the expected number of lines, the pool named on the second
  // line and how the last line starts.
  const struct {
    std::set<std::string> askers;
    size_t lines;
    std::string second, last;
  } rows[] = {{all, 18, "p10", counted},
              {allButLast, 18, "p29", counted},
              {{}, 21, "p10", "Prune deleted the stored results of pool \"p29\":"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.second + " " + std::to_string(row.askers.size()));
    // With no hand-over uid (nullopt), the summary speaks of the settings in force since the
    // service started.
    const auto lines = PruneEventLines(pruned, 4000000000u, std::nullopt, row.askers);
    // For the first two rows: the summary, 16 named pools and 1 counted line make 18.
    ASSERT_EQ(lines.size(), row.lines);
    EXPECT_EQ(lines[0],
              "Prune asked by uid 4000000000 under the settings in force since the service started: deleted the "
              "stored results of 800 devices in 20 pools");
    EXPECT_TRUE(lines[1].starts_with("Prune deleted the stored results of pool \"" + row.second +
                                     "\": 10.0.0.100, 10.0.0.101, "))
        << lines[1];
    // A pool line lists 32 addresses, .100 to .131, and counts the remaining 8 of its 40.
    EXPECT_TRUE(lines[1].ends_with(", 10.0.0.131 and 8 more devices")) << lines[1];
    EXPECT_TRUE(lines.back().starts_with(row.last)) << lines.back();
  }
  // A result whose only pool deleted nothing yields no lines at all.
  EXPECT_TRUE(PruneEventLines({{"p", {}}}, 0, 0).empty());
}

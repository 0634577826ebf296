// The real MirvaleSrv as root with two members of a temporary operators' group: member A hands
// over settings without member B's pool, B asks for the prune, and the event log names the
// devices deleted, who asked and whose hand-over removed the pool; a member's removal of another's
// pool is named before her own, and controls in pool names show as escapes.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/database_files.h"
#include "common/settings_file.h"
#include "platform/atomic_file.h"
#include "platform/service_control.h"
#include "tests/support/members_and_service.h"
#include "tests/support/operators_group.h"
#include "tests/support/service_process.h"

namespace mirvale {
namespace {

// Settings with the pools, each of 10.0.0.0/24.
CMirvaleDoc Pools(std::initializer_list<const char*> names) {
  CMirvaleDoc doc;
  ApplyServiceDefaults(doc);
  for (const char* name : names)
    doc.m_mapPools.FindOrAdd(name).m_pDevices.Set("n", CDeviceItem{"10.0.0.0", "255.255.255.0"});
  return doc;
}

using PruneLogService = testing_support::MembersAndService;

TEST_F(PruneLogService, APruneNamesWhatItDeletedWhoAskedAndWhoseHandOverRemovedIt) {
  // The settings are written to the program folder before the service starts, so it runs under
  // pools a and b until a member hands over others.
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), EncodeSettings(Pools({"a", "b"}))));
  DeviceDatabaseMap devices;
  // One stored device in pool a and two in pool b; once b leaves the settings, the prune must
  // delete exactly b's two, which gives the "2 devices in 1 pool" of the summary line.
  for (const auto& [pool, address] : {std::pair{"a", "10.0.0.1"}, {"b", "10.0.0.5"}, {"b", "10.0.0.6"}}) {
    CDbItem& device = devices.FindOrAdd(DeviceKey(pool, address));
    device.m_strPool = pool;
    device.m_strAddress = address;
  }
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.db"), EncodeDeviceDatabase(devices)));
  // Started only after both files exist, so the service loads these settings and records.
  ASSERT_TRUE(service.Start());
  const auto& a = members.Member(0);
  const auto& b = members.Member(1);
  // True when SendServiceControl returns zero.
  const auto control = [&](uint32_t code) { return platform::SendServiceControl(code, service.ControlSocket()) == 0u; };
  // As runs the lambda as member A and hands back its value, so 0 here means A's save succeeded
  // under her own account.
  ASSERT_EQ(testing_support::As(a,
                                [&] {
                                  const auto reload = [&] {
                                    return platform::SendServiceControl(134, service.ControlSocket());
                                  };
                                  // A hands over settings that keep pool a and drop b, with the
                                  // reload lambda as the way to have the service take them; only
                                  // the Saved outcome counts as success.
                                  return DesktopSaveSettings(Pools({"a"}), service.DataFolder(), reload).outcome ==
                                                 DesktopSave::Outcome::Saved
                                             ? 0
                                             : 1;
                                }),
            0);
  // B, not A, asks for the prune, so the summary line must name B as the asker and A as the one
  // whose hand-over is in force.
  ASSERT_EQ(testing_support::As(b, [&] { return control(133) ? 0 : 1; }), 0);

  // Formats an account the way the event lines name it, e.g. "uid 1001 (name)".
  const auto account = [](const testing_support::TemporaryAccount& member) {
    return "uid " + std::to_string(member.Uid()) + " (" + member.Name() + ")";
  };
  // On failure the message prints every event line so far.
  EXPECT_TRUE(service.WaitForEventLine("Prune asked by " + account(b) + " under the settings handed over by " +
                                       account(a) + ": deleted the stored results of 2 devices in 1 pool"))
      << ::testing::PrintToString(service.EventLines());
  // The per-pool line lists the deleted addresses of b after its name.
  EXPECT_TRUE(service.WaitForEventLine("Prune deleted the stored results of pool \"b\": 10.0.0.5, 10.0.0.6"));
  ASSERT_TRUE(service.Stop());
}

// A member removes another's pool among 16 of her own named to sort first, one of them named with
// terminal controls: the event log names the other's pool, before her own, and shows the controls
// as escapes.
TEST_F(PruneLogService, AnotherMembersPoolIsNamedFirstAndControlsInNamesShowAsEscapes) {
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), EncodeSettings(Pools({}))));
  std::vector<std::string> hers;
  // Sixteen names a101 to a116, all sorting before "zz"; only a101 gets the control bytes
  // appended.
  for (int n = 1; n <= 16; ++n) hers.push_back("a" + std::to_string(100 + n) + (n == 1 ? "\x1b[1A\x1b[2K\x9b" : ""));
  DeviceDatabaseMap devices;
  // Seventeen pools with one device each, which makes the "17 devices in 17 pools" of the summary.
  std::vector<std::string> all = hers;
  all.push_back("zz");
  for (const std::string& pool : all) {
    CDbItem& device = devices.FindOrAdd(DeviceKey(pool, "10.0.0.1"));
    device.m_strPool = pool;
    device.m_strAddress = "10.0.0.1";
  }
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.db"), EncodeDeviceDatabase(devices)));
  ASSERT_TRUE(service.Start());
  const auto control = [&](uint32_t code) { return platform::SendServiceControl(code, service.ControlSocket()) == 0u; };
  const auto save = [&](const testing_support::TemporaryAccount& member, const std::vector<std::string>& pools) {
    CMirvaleDoc doc = Pools({});
    for (const std::string& pool : pools)
      doc.m_mapPools.FindOrAdd(pool).m_pDevices.Set("n", CDeviceItem{"10.0.0.0", "255.255.255.0"});
    const auto reload = [&] { return platform::SendServiceControl(134, service.ControlSocket()); };
    return testing_support::As(member, [&] {
      return DesktopSaveSettings(doc, service.DataFolder(), reload).outcome == DesktopSave::Outcome::Saved ? 0 : 1;
    });
  };
  const auto& a = members.Member(0);
  // The order matters: member B's hand-over brings in zz first, A's next one holds all seventeen,
  // and A's last one holds none, so A removes them all and zz is the one she did not make.
  ASSERT_EQ(save(members.Member(1), {"zz"}), 0);
  ASSERT_EQ(save(a, all), 0);
  ASSERT_EQ(save(a, {}), 0);
  ASSERT_EQ(testing_support::As(a, [&] { return control(133) ? 0 : 1; }), 0);
  const std::string asker = "uid " + std::to_string(a.Uid()) + " (" + a.Name() + ")";
  // The asker and the one whose hand-over is in force are both A.
  ASSERT_TRUE(service.WaitForEventLine("Prune asked by " + asker + " under the settings handed over by " + asker +
                                       ": deleted the stored results of 17 devices in 17 pools"))
      << ::testing::PrintToString(service.EventLines());
  const std::vector<std::string> lines = service.EventLines();
  // Lines are checked by their offset from the summary line, so earlier lines in the log do not
  // matter.
  const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find("Prune asked by " + asker) != std::string::npos;
  });
  // The summary plus 17 lines after it must exist before at[1] to at[17] are read.
  ASSERT_GE(lines.end() - at, 18) << ::testing::PrintToString(lines);
  // zz comes first even though it sorts after every a-name.
  EXPECT_NE(at[1].find("Prune deleted the stored results of pool \"zz\": 10.0.0.1"), std::string::npos) << at[1];
  // The control bytes must appear as the literal backslash-x text, not as raw bytes.
  EXPECT_NE(at[2].find("pool \"a101\\x1b[1A\\x1b[2K\\x9b\": 10.0.0.1"), std::string::npos) << at[2];
  // Sixteen pools are named in all (zz and 15 of hers), so the last of her sixteen is only
  // counted.
  EXPECT_NE(at[17].find("Prune deleted the stored results of 1 more pool that " + asker + " made"), std::string::npos)
      << at[17];
  ASSERT_TRUE(service.Stop());
}

}  // namespace
}  // namespace mirvale

// The real MirvaleSrv as root with two members of a temporary operators' group: member A hands
// over settings without member B's pool, B asks for the prune, and the event log names the
// devices deleted, who asked and whose hand-over removed the pool.
#include <gtest/gtest.h>

#include "common/database_files.h"
#include "common/settings_file.h"
#include "platform/atomic_file.h"
#include "platform/service_control.h"
#include "tests/support/operators_group.h"
#include "tests/support/service_process.h"

namespace mirvale {
namespace {

using testing_support::As;
using testing_support::ServiceProcess;

CMirvaleDoc Pools(const std::vector<std::string>& names) {
  CMirvaleDoc doc;
  ApplyServiceDefaults(doc);
  for (const std::string& name : names) {
    CDeviceItem& network = doc.m_mapPools.FindOrAdd(name).m_pDevices.FindOrAdd("10.0.0.0");
    network.m_strAddress = "10.0.0.0";
    network.m_strMask = "255.255.255.0";
  }
  return doc;
}

DeviceDatabaseMap Devices(const std::vector<std::pair<std::string, std::string>>& devices) {
  DeviceDatabaseMap map;
  for (const auto& [pool, address] : devices) {
    CDbItem& item = map.FindOrAdd(DeviceKey(pool, address));
    item.m_strPool = pool;
    item.m_strAddress = address;
  }
  return map;
}

TEST(PruneLogService, APruneNamesWhatItDeletedWhoAskedAndWhoseHandOverRemovedIt) {
  ASSERT_EQ(geteuid(), 0u) << "makes accounts";
  testing_support::OperatorsGroup members{2};
  ASSERT_TRUE(members.Made());
  ServiceProcess service;
  members.Prepare(service);
  ASSERT_TRUE(service.Register());  // its messages go to the event log
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), EncodeSettings(Pools({"a", "b"}))));
  ASSERT_TRUE(platform::WriteFileAtomically(
      service.ProgramFile("Mirvale.db"),
      EncodeDeviceDatabase(Devices({{"a", "10.0.0.1"}, {"b", "10.0.0.5"}, {"b", "10.0.0.6"}}))));
  ASSERT_TRUE(service.Start());
  const auto& a = members.Member(0);
  const auto& b = members.Member(1);
  ASSERT_EQ(As(a,
               [&] {
                 return DesktopSaveSettings(
                            Pools({"a"}), service.DataFolder(),
                            [&] { return platform::SendServiceControl(134, service.ControlSocket()) == 0u; })
                            ? 0
                            : 1;
               }),
            0);
  ASSERT_EQ(As(b, [&] { return platform::SendServiceControl(133, service.ControlSocket()) == 0u ? 0 : 1; }), 0);

  const std::string accountA = "uid " + std::to_string(a.Uid()) + " (" + a.Name() + ")";
  const std::string accountB = "uid " + std::to_string(b.Uid()) + " (" + b.Name() + ")";
  EXPECT_TRUE(service.WaitForEventLine("Prune asked by " + accountB + " under the settings handed over by " + accountA +
                                       ": deleted the stored results of 2 devices in 1 pool"))
      << ::testing::PrintToString(service.EventLines());
  EXPECT_TRUE(service.WaitForEventLine("Prune deleted the stored results of pool \"b\": 10.0.0.5, 10.0.0.6"));
  ASSERT_TRUE(service.Stop());
}

}  // namespace
}  // namespace mirvale

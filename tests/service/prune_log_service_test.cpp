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

// Settings with the pools, each of 10.0.0.0/24.
CMirvaleDoc Pools(std::initializer_list<const char*> names) {
  CMirvaleDoc doc;
  ApplyServiceDefaults(doc);
  for (const char* name : names)
    doc.m_mapPools.FindOrAdd(name).m_pDevices.Set("n", CDeviceItem{"10.0.0.0", "255.255.255.0"});
  return doc;
}

TEST(PruneLogService, APruneNamesWhatItDeletedWhoAskedAndWhoseHandOverRemovedIt) {
  ASSERT_EQ(geteuid(), 0u) << "makes accounts";
  testing_support::OperatorsGroup members{2};
  ASSERT_TRUE(members.Made());
  testing_support::ServiceProcess service;
  members.Prepare(service);
  ASSERT_TRUE(service.Register());  // its messages go to the event log
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), EncodeSettings(Pools({"a", "b"}))));
  DeviceDatabaseMap devices;
  for (const auto& [pool, address] : {std::pair{"a", "10.0.0.1"}, {"b", "10.0.0.5"}, {"b", "10.0.0.6"}}) {
    CDbItem& device = devices.FindOrAdd(DeviceKey(pool, address));
    device.m_strPool = pool;
    device.m_strAddress = address;
  }
  ASSERT_TRUE(platform::WriteFileAtomically(service.ProgramFile("Mirvale.db"), EncodeDeviceDatabase(devices)));
  ASSERT_TRUE(service.Start());
  const auto& a = members.Member(0);
  const auto& b = members.Member(1);
  const auto control = [&](uint32_t code) { return platform::SendServiceControl(code, service.ControlSocket()) == 0u; };
  ASSERT_EQ(testing_support::As(a,
                                [&] {
                                  const auto reload = [&] {
                                    return platform::SendServiceControl(134, service.ControlSocket());
                                  };
                                  return DesktopSaveSettings(Pools({"a"}), service.DataFolder(), reload).outcome ==
                                                 DesktopSave::Outcome::Saved
                                             ? 0
                                             : 1;
                                }),
            0);
  ASSERT_EQ(testing_support::As(b, [&] { return control(133) ? 0 : 1; }), 0);

  const auto account = [](const testing_support::TemporaryAccount& member) {
    return "uid " + std::to_string(member.Uid()) + " (" + member.Name() + ")";
  };
  EXPECT_TRUE(service.WaitForEventLine("Prune asked by " + account(b) + " under the settings handed over by " +
                                       account(a) + ": deleted the stored results of 2 devices in 1 pool"))
      << ::testing::PrintToString(service.EventLines());
  EXPECT_TRUE(service.WaitForEventLine("Prune deleted the stored results of pool \"b\": 10.0.0.5, 10.0.0.6"));
  ASSERT_TRUE(service.Stop());
}

}  // namespace
}  // namespace mirvale

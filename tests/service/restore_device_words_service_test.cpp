// A restore that a device answers with its own words of failure fails, naming the text it
// refused, through the real MirvaleSrv: FRR's vty whose `write memory` cannot write its file, tcsh
// over SSH-2 refusing `cd /nonexistent`, and the fake device saying each common form; the echo
// alone and words that report it done stay a success. Each device in the test's own network
// namespace.
#include <map>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/fake_device.h"
#include "tests/support/frr_router.h"
#include "tests/support/lab_pools.h"
#include "tests/support/restore_results.h"
#include "tests/support/service_process.h"
#include "tests/support/shell_account.h"
#include "tests/support/snmp_agent.h"

namespace mirvale {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeDevice;
using testing_support::FakeDeviceOptions;
using testing_support::FrrRouter;
using testing_support::ServiceProcess;
using testing_support::ShellAccountServer;

struct Row {
  std::string device;  // "frr", "tcsh" or "fake"
  std::string commandPath;
  std::string line;
  std::string result;
};

const Row kRows[] = {
    {"frr", "interface t7eth0", "description restored", "Failed: the device rejected \"write memory\""},
    {"tcsh", "cd /tmp", "cd /nonexistent", "Failed: the device rejected \"cd /nonexistent\""},
    {"fake", "interface x", "say Can't apply the line", "Failed: the device rejected \"say Can't apply the line\""},
    {"fake", "interface x", "say Cannot apply", "Failed: the device rejected \"say Cannot apply\""},
    {"fake", "interface x", "say Commit failed.", "Failed: the device rejected \"say Commit failed.\""},
    {"fake", "interface x", "say /x: No such file or directory",
     "Failed: the device rejected \"say /x: No such file or directory\""},
    {"fake", "interface x", "say Unknown command 'y'", "Failed: the device rejected \"say Unknown command 'y'\""},
    {"fake", "interface x", "say Invalid value", "Failed: the device rejected \"say Invalid value\""},
    {"fake", "interface x", "say Permission denied", "Failed: the device rejected \"say Permission denied\""},
    {"fake", "interface x", "say syntax error near y", "Failed: the device rejected \"say syntax error near y\""},
    {"fake", "interface x", "description Invalid link failed", "Successful"},
    {"fake", "interface x", "say [OK]", "Successful"},
    {"fake", "interface x", "say Configuration saved", "Successful"},
};

TEST(RestoreDeviceWords, ADevicesOwnWordsOfFailureFailTheRequest) {
  ASSERT_TRUE(testing_support::EnterPrivateNetwork()) << "needs root for a private network namespace";
  FakeDevice fake(FakeDeviceOptions{.mode = "telnet", .page = 100});
  // FRR's daemons run as FRR's account: a folder they cannot write makes `write memory` fail.
  FrrRouter router(2, 2);
  ASSERT_TRUE(router.ready());
  ASSERT_EQ(chown(router.Folder().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(router.Folder().c_str(), 0755), 0);
  ShellAccountServer tcsh("/usr/bin/tcsh");
  ASSERT_TRUE(tcsh.ready()) << tcsh.Log();

  for (const std::string device : {"frr", "tcsh", "fake"}) {
    CMirvaleDoc doc;
    ApplyServiceDefaults(doc);
    CPoolItem& pool = testing_support::AddFakeDeviceTelnetPool(doc, "p", fake);
    if (device == "frr") {
      pool.m_nShellPort = static_cast<uint32_t>(router.port());
      pool.m_strShellPassword = FrrRouter::kVtyPassword;
      pool.m_strPrivilegedPassword = FrrRouter::kEnablePassword;
    } else if (device == "tcsh") {
      tcsh.Serve(pool);
      pool.m_strRestoreStart.clear();
      pool.m_strRestoreEnd.clear();
      pool.m_strRestoreSave.clear();
    }
    std::map<std::string, const Row*> asked;
    for (const Row& row : kRows) {
      if (row.device != device) continue;
      const std::string key = "r" + std::to_string(asked.size());
      asked[key] = &row;
      doc.m_mapRestore.Set(key, CRestoreItem{"p", "127.0.0.1", "R", row.commandPath, "", row.line, "", "admin"});
    }
    ServiceProcess service;
    std::optional<CMirvaleDoc> done = testing_support::RestoreThrough(service, doc);
    ASSERT_TRUE(done) << device << ": the requests received no result";
    for (const auto& [key, row] : asked)
      EXPECT_EQ(done->m_mapRestore.Find(key)->m_strResult, row->result)
          << device << ": " << row->line << "\n"
          << platform::ReadWholeFile(service.EventLogPath()).value_or("");
  }
}

}  // namespace
}  // namespace mirvale

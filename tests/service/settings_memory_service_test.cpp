// The real MirvaleSrv's memory with a settings file at every record cap: two hand-overs by
// control 134, recording the results of its restore requests (control 144) and a start with
// it. The bound is generous (the benchmark measures the target): it holds only while the
// service keeps one set of settings at a time and gives freed memory back.
#include <string>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "tests/common/settings_at_every_cap.h"
#include "tests/support/peak_memory.h"
#include "tests/support/service_process.h"
#include "tests/support/wait_for.h"

namespace mirvale {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer gives each of the many small records redzones and shadow, and holds up to
// 256 MiB of freed memory back (its quarantine): one set of settings still stays well below two.
constexpr long kMostKb = 1600 * 1024;
#else
constexpr long kMostKb = 480 * 1024;
#endif

TEST(SettingsMemoryService, AFileAtEveryCapIsHeldOnceAtEachHandOverAndAtStart) {
  const std::string bytes = archive_test::SettingsAtEveryCap();
  testing_support::ServiceProcess service;
  ASSERT_TRUE(service.Start());
  for (int handOver = 1; handOver <= 2; ++handOver) {
    ASSERT_TRUE(platform::WriteFileAtomically(service.DataFile("Mirvale.ini"), bytes));
    ASSERT_EQ(service.Control(134), 0u);
    ASSERT_TRUE(platform::ReadWholeFile(service.ProgramFile("Mirvale.ini")) == bytes);
    EXPECT_LT(testing_support::PeakMemoryKb(service.Pid()), kMostKb) << "hand-over " << handOver;
    EXPECT_LT(testing_support::ResidentMemoryKb(service.Pid()), kMostKb) << "hand-over " << handOver;
  }
  // None of the 262,144 requests can be carried out: each fails, and the results are recorded.
  ASSERT_TRUE(testing_support::ResetPeakMemory(service.Pid()));
  ASSERT_EQ(service.Control(144), 0u);
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return platform::ReadWholeFile(service.ProgramFile("Mirvale.ini")).value_or(bytes) != bytes; },
      std::chrono::seconds(120), std::chrono::milliseconds(50)));
  EXPECT_LT(testing_support::PeakMemoryKb(service.Pid()), kMostKb) << "restore results";
  EXPECT_TRUE(testing_support::WaitFor([&] { return testing_support::ResidentMemoryKb(service.Pid()) < kMostKb; },
                                       std::chrono::seconds(10), std::chrono::milliseconds(50)))
      << "restore results: " << testing_support::ResidentMemoryKb(service.Pid()) << " kB";
  ASSERT_TRUE(service.Stop());
  ASSERT_TRUE(service.Start());
  service.Control(134);  // answered once the settings are loaded
  EXPECT_LT(testing_support::PeakMemoryKb(service.Pid()), kMostKb) << "start";
  ASSERT_TRUE(service.Stop());
}

}  // namespace
}  // namespace mirvale

#include "service/host/stray_handovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/unix_socket.h"
#include "service/host/service_log.h"
#include "tests/support/scoped_env.h"

namespace mirvale {
namespace {

// A member who puts files at made-up accounts' hand-over names over and over adds a small, fixed
// amount of event log: 16 lines a day told one by one, the rest summed at most once an hour.
TEST(StrayHandOvers, OneMembersRepeatedStraysCostAFewLinesADay) {
  ASSERT_EQ(geteuid(), 0u) << "gives files to another account";
  const struct {
    int rounds;
    std::time_t apart;
    size_t told, summed;
  } rows[] = {{40, 2, 16, 1}, {3, 3600, 16, 3}, {2, 24 * 3600, 32, 2}};
  for (const auto& row : rows) {
    testing_support::TempFolder temp;
    testing_support::ScopedEnv events("MIRVALE_EVENTLOG", temp / "events.log");
    SetServiceLogToEventLog(true);
    StrayHandOvers strays;
    for (int round = 0; round < row.rounds; ++round) {
      for (int n = 0; n < 50; ++n) {
        platform::UniqueFd made(open((temp / ("Mirvale.ini." + std::to_string(4000000000u + n))).c_str(),
                                     O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ASSERT_TRUE(made && fchown(made.get(), 60001, 60001) == 0);
      }
      strays.SetAside(temp.path(), platform::LookAtHandOverFolder(temp.path(), "Mirvale.ini"), round * row.apart);
    }
    SetServiceLogToEventLog(false);
    const std::string log = platform::ReadWholeFile(temp / "events.log").value_or("");
    const auto count = [&](const std::string& part) {
      size_t found = 0;
      for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++found;
      return found;
    };
    EXPECT_EQ(count("cannot be read (it belongs to uid 60001, not to uid 4"), row.told) << row.rounds;
    EXPECT_EQ(count(" more of uid 60001 set aside in " + temp.path()), row.summed) << row.rounds;
    EXPECT_EQ(count("\n"), row.told + row.summed) << row.rounds;
  }
}

}  // namespace
}  // namespace mirvale

// The service's shell collection side by side with a plain client on the same fake devices in
// one run: one device, pools of 32 and a 100,000-line configuration paged every 23 lines (a
// known pager, and one in words the service learns on the first page), over telnet beside a
// Python client and over SSH-2 beside OpenSSH's `ssh -tt`; and devices that pause inside their
// lines, pager and prompt, so that no speed comes from answering what a device had not finished.
// Every collection must store exactly the device's configuration, or the case fails. Each case
// prints Mirvale's time or rate, the peer's, their ratio and its target.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/bench/shell_speed_support.h"
#include "tests/support/snmp_agent.h"

namespace {

using shell_speed::Devices;
using shell_speed::Timing;
using testing_support::FakeDeviceOptions;

constexpr const char* kKnownPager = " --More-- ";
constexpr const char* kNewPager = "Press any key to continue (Q to quit)";

// What a case aims at: Mirvale's seconds under a bound, or Mirvale/peer within one.
struct Target {
  enum Kind { None, SecondsUnder, RatioAtMost, RatioAtLeast } kind = None;
  double bound = 0;

  bool Met(double ours, double ratio) const {
    return kind == None || (kind == SecondsUnder && ours < bound) || (kind == RatioAtMost && ratio <= bound) ||
           (kind == RatioAtLeast && ratio >= bound);
  }
  std::string Text() const {
    const char* form = kind == SecondsUnder  ? "target under %.2f s"
                       : kind == RatioAtMost ? "target ratio at most %.1f"
                                             : "target ratio at least %.1f";
    char text[64];
    std::snprintf(text, sizeof text, form, bound);
    return kind == None ? "no target" : text;
  }
};

std::vector<std::string>& Summary() {
  static std::vector<std::string> lines;
  return lines;
}
bool anyFailed = false;

bool Prepared(benchmark::State& state, const Devices& devices) {
  if (!devices.Ready()) {
    state.SkipWithError("sshd did not start");
    anyFailed = true;
  }
  return devices.Ready();
}

// Times the devices on both sides, Mirvale first (the median of the rounds), and gives the case
// its counters and summary line; more than one device compares rates.
void Compare(benchmark::State& state, const std::string& name, const Devices& timed, const std::string& pager,
             int rounds, Target target) {
  const Timing mirvale = timed.Mirvale(rounds);
  const Timing peer = timed.Peer(pager, rounds);
  const size_t devices = timed.Count();
  if (!mirvale.seconds || !peer.seconds) {
    state.SkipWithError((mirvale.seconds ? peer.failure : mirvale.failure).c_str());
    Summary().push_back(name + ": FAILED");
    anyFailed = true;
    return;
  }
  const bool pool = devices > 1;
  const double ours = pool ? static_cast<double>(devices) / *mirvale.seconds : *mirvale.seconds;
  const double theirs = pool ? static_cast<double>(devices) / *peer.seconds : *peer.seconds;
  const double ratio = ours / theirs;
  const char* unit = pool ? "devices/s" : "s";
  state.counters[pool ? "mirvale_devices_per_s" : "mirvale_s"] = ours;
  state.counters[pool ? "peer_devices_per_s" : "peer_s"] = theirs;
  state.counters["mirvale_to_peer"] = ratio;
  state.counters["mirvale_processor_s"] = mirvale.processor;
  const bool met = target.Met(ours, ratio);
  if (target.kind != Target::None) state.counters["target_met"] = met ? 1 : 0;
  const std::string verdict = target.kind == Target::None ? "" : met ? ": met" : ": MISSED";
  char line[320];
  std::snprintf(line, sizeof line,
                "%-40s Mirvale %9.3f %-9s peer %9.3f %-9s Mirvale/peer %6.2f  (%s%s; Mirvale's processor %.3f s)",
                name.c_str(), ours, unit, theirs, unit, ratio, target.Text().c_str(), verdict.c_str(),
                mirvale.processor);
  Summary().push_back(line);
}

// One device of a router's 304 lines, 13 pages: the median of five collections on each side.
void BM_OneDevice(benchmark::State& state, const std::string& protocol) {
  Devices devices(protocol, 1, FakeDeviceOptions{});
  if (!Prepared(state, devices)) return;
  for (auto _ : state) {
    Target target = protocol == "telnet" ? Target{Target::SecondsUnder, 0.25} : Target{};
    Compare(state, "one " + protocol + " device", devices, kKnownPager, 5, target);
  }
}
BENCHMARK_CAPTURE(BM_OneDevice, telnet, std::string("telnet"))->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OneDevice, ssh, std::string("ssh"))->Unit(benchmark::kSecond)->Iterations(1);

// 32 such devices, 16 at once on each side: the median of three rounds.
void BM_PoolOf32(benchmark::State& state, const std::string& protocol) {
  Devices devices(protocol, 32, FakeDeviceOptions{});
  if (!Prepared(state, devices)) return;
  for (auto _ : state)
    Compare(state, "pool of 32 " + protocol + " devices", devices, kKnownPager, 3, Target{Target::RatioAtLeast, 0.5});
}
BENCHMARK_CAPTURE(BM_PoolOf32, telnet, std::string("telnet"))->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PoolOf32, ssh, std::string("ssh"))->Unit(benchmark::kSecond)->Iterations(1);

std::vector<std::string> HundredThousandLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) {
    lines.push_back("interface Vlan" + std::to_string(i));
    lines.push_back(" description access " + std::to_string(i));
    lines.push_back(" ip address 10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1 255.255.255.0");
    lines.push_back("  no shutdown");
    lines.push_back("!");
  }
  return lines;
}

// 100,000 lines paged every 23 (4,348 pages), once.
void BM_PagedHundredThousandLines(benchmark::State& state, const std::string& protocol, const std::string& pager) {
  Devices devices(protocol, 1, FakeDeviceOptions{.page = 23, .config = HundredThousandLines(), .pager = pager});
  if (!Prepared(state, devices)) return;
  for (auto _ : state)
    Compare(state, "100,000 lines over " + protocol + (pager == kKnownPager ? ", known pager" : ", pager learned"),
            devices, pager, 1, Target{Target::RatioAtMost, 3});
}
BENCHMARK_CAPTURE(BM_PagedHundredThousandLines, telnet_known_pager, std::string("telnet"), std::string(kKnownPager))
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PagedHundredThousandLines, telnet_new_pager, std::string("telnet"), std::string(kNewPager))
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PagedHundredThousandLines, ssh_known_pager, std::string("ssh"), std::string(kKnownPager))
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PagedHundredThousandLines, ssh_new_pager, std::string("ssh"), std::string(kNewPager))
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// A device silent for a fifth of a second at five places, each longer than a read's settle and
// shorter than the time-out: right after a line's text that reads as its prompt, inside a
// line before a line that reads as a pager, inside a line's text and before a line's end,
// before the second pager and inside the prompt after the listing.
FakeDeviceOptions PausingDevice() {
  std::vector<std::string> config = testing_support::SampleConfiguration();
  config.insert(config.begin() + 34, "Router# is managed by the network team");
  config.insert(config.begin() + 38, "<more>");
  auto firstFrom = [&](int index, const std::string& start) {
    while (config[index].rfind(start, 0) != 0) ++index;
    return index;
  };
  const int midLine = firstFrom(100, " ip address");
  const int lineEnd = firstFrom(150, "interface");
  return FakeDeviceOptions{.config = config,
                           .pause = 0.2,
                           .pauseAfter = "Router#",
                           .pauses = {{midLine, 8}, {lineEnd, static_cast<int>(config[lineEnd].size())}},
                           .pauseLength = 0.2};
}

void BM_PausingDevice(benchmark::State& state, const std::string& protocol) {
  Devices devices(protocol, 1, PausingDevice());
  devices.Override({{"pager_pause", "0.2"}, {"prompt_pause", "0.2"}});
  if (!Prepared(state, devices)) return;
  for (auto _ : state) Compare(state, "pausing " + protocol + " device", devices, kKnownPager, 3, Target{});
}
BENCHMARK_CAPTURE(BM_PausingDevice, telnet, std::string("telnet"))->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PausingDevice, ssh, std::string("ssh"))->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Before any thread starts: the devices' addresses and port are this namespace's alone.
  if (!testing_support::EnterPrivateNetwork()) {
    std::fprintf(stderr, "needs root for a network namespace of its own\n");
    return 1;
  }
  testing_support::TempFolder registry;
  testing_support::ScopedEnv registryRoot("MIRVALE_REGISTRY_ROOT", registry.path());
  testing_support::ScopedEnv noAgent("SSH_AUTH_SOCK", "");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nShell collection beside the peer (a Python telnet client, `ssh -tt`), 16 at once:\n");
  for (const std::string& line : Summary()) std::printf("%s\n", line.c_str());
  return anyFailed ? 1 : 0;
}

// The real MirvaleSrv scanning one telnet device, and a pool of 32, beside an empty store and
// beside 1.2 million stored configuration lines (1,000 other devices of 1,202 lines each), and the
// service's resident memory per stored line.
#include <algorithm>

#include <benchmark/benchmark.h>

#include "common/archive_writer.h"
#include "tests/service/shell_pool_support.h"
#include "tests/support/peak_memory.h"

namespace {

using namespace std::chrono_literals;
using namespace shell_pool_testing;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kStartScan = 136;
constexpr int kPoolDevices = 32;
constexpr int kStoredDevices = 1000;
constexpr int kInterfaces = 239;  // 1,202 lines a device

struct Store {
  std::string bytes;
  size_t lines = 0;
  size_t textBytes = 0;
};

// Mirvale.db holding the stored devices of another pool, written entry by entry.
Store StoredFile(int devices) {
  Store store;
  mirvale::ArchiveWriter writer;
  writer.WriteCount(static_cast<size_t>(devices));
  const std::vector<std::string> lines = testing_support::SampleConfiguration(kInterfaces);
  for (int i = 0; i < devices; ++i) {
    const std::string address = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    mirvale::CDbItem device{"stored", address, address, "1700000000", "Finished without changes", "", "", {}};
    for (size_t line = 0; line < lines.size(); ++line) {
      const std::string key = std::to_string(line + 1);
      device.m_pQueries.Set(key, mirvale::CDbQuery{"", "", key, lines[line], "1700000000", "", ""});
      store.textBytes += lines[line].size();
    }
    store.lines += lines.size();
    writer.WriteText(mirvale::DeviceKey("stored", address));
    writer.WriteObject(device);
  }
  store.bytes = writer.TakeBytes();
  return store;
}

struct Run {
  double oneDeviceSeconds = 0;  // median of single-device scans
  double poolDevicesPerSecond = 0;
  long residentKb = 0;  // after the scans
};

// Seconds of one scan of the settings' pool, or nullopt.
std::optional<double> Scan(testing_support::ServiceProcess& service, std::string& lastStart) {
  auto start = Clock::now();
  if (service.Control(kStartScan) != 0u) return std::nullopt;
  auto scan = WaitForFinishedScan(service, lastStart, 600s, 2ms);
  if (!scan) return std::nullopt;
  lastStart = scan->header.m_strScanStart;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::optional<Run> Measure(const ShellPool& pool, const Store& store) {
  Run run;
  for (int devices : {1, kPoolDevices}) {
    mirvale::CMirvaleDoc doc = pool.Settings();
    mirvale::CPoolItem& settings = *doc.m_mapPools.Find(kPool);
    for (int i = devices; i < kPoolDevices; ++i) settings.m_pDevices.Remove(Address(i));
    testing_support::ServiceProcess service;
    if (!platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), mirvale::EncodeSettings(doc)) ||
        !platform::WriteFileAtomically(service.ProgramFile("Mirvale.db"), store.bytes) || !service.Start({}, 120s))
      return std::nullopt;
    std::string lastStart;
    std::vector<double> runs;
    for (int scan = 0; scan < (devices == 1 ? 7 : 2); ++scan) {
      auto took = Scan(service, lastStart);
      if (!took) return std::nullopt;
      runs.push_back(*took);
    }
    std::sort(runs.begin(), runs.end());
    if (devices == 1) {
      run.oneDeviceSeconds = runs[runs.size() / 2];
      run.residentKb = testing_support::ResidentMemoryKb(service.Pid());
    } else {
      run.poolDevicesPerSecond = kPoolDevices / runs.front();
    }
  }
  return run;
}

void BM_ScanBesideStoredLines(benchmark::State& state) {
  if (!testing_support::EnterPrivateNetwork()) {
    state.SkipWithError("needs root for a network namespace");
    return;
  }
  for (auto _ : state) {
    ShellPool pool(kPoolDevices, -1, "telnet");
    const Store empty = StoredFile(0);
    const Store full = StoredFile(kStoredDevices);
    auto before = Measure(pool, empty);
    auto after = Measure(pool, full);
    if (!before || !after) {
      state.SkipWithError("a scan did not finish");
      return;
    }
    const double lines = static_cast<double>(full.lines);
    state.counters["stored_lines"] = lines;
    state.counters["one_device_s_empty"] = before->oneDeviceSeconds;
    state.counters["one_device_s_stored"] = after->oneDeviceSeconds;
    state.counters["one_device_stored_to_empty"] = after->oneDeviceSeconds / before->oneDeviceSeconds;
    state.counters["pool32_devices_per_s_empty"] = before->poolDevicesPerSecond;
    state.counters["pool32_devices_per_s_stored"] = after->poolDevicesPerSecond;
    state.counters["memory_bytes_per_line"] = static_cast<double>(after->residentKb - before->residentKb) * 1024 / lines;
    state.counters["file_bytes_per_line"] = static_cast<double>(full.bytes.size()) / lines;
    state.counters["text_bytes_per_line"] = static_cast<double>(full.textBytes) / lines;
  }
}
BENCHMARK(BM_ScanBesideStoredLines)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

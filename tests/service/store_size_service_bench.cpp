// The real MirvaleSrv scanning one telnet device, and a pool of 32, beside no stored lines and
// beside 1.2 million (1,000 other devices of 1,202 lines), and its resident memory per line.
#include <algorithm>

#include <benchmark/benchmark.h>

#include "common/archive_writer.h"
#include "tests/service/shell_pool_support.h"
#include "tests/support/peak_memory.h"

namespace {

using namespace shell_pool_testing;

// Mirvale.db holding devices of another pool, written entry by entry; text: the lines' bytes.
std::string StoredFile(int devices, double& lines, double& text) {
  // The file is a device count followed by one key and one device object per device, in that
  // order.
  mirvale::ArchiveWriter writer;
  writer.WriteCount(static_cast<size_t>(devices));
  // Every stored device carries this same configuration, so each device adds config.size() to
  // lines and that configuration's byte total to text.
  const std::vector<std::string> config = testing_support::SampleConfiguration(239);
  for (int i = 0; i < devices; ++i) {
    const std::string address = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    mirvale::CDbItem device{"stored", address, address, "1700000000", "Finished without changes", "", "", {}};
    for (size_t line = 0; line < config.size(); ++line) {
      const std::string key = std::to_string(line + 1);
      device.m_pQueries.Set(key, mirvale::CDbQuery{"", "", key, config[line], "1700000000", "", ""});
      // The counters are added to and never reset, so callers start them at zero; a file of zero
      // devices adds nothing.
      lines += 1;
      text += static_cast<double>(config[line].size());
    }
    writer.WriteText(mirvale::DeviceKey("stored", address));
    writer.WriteObject(device);
  }
  return writer.TakeBytes();
}

// Median seconds of a scan of the pool's first devices; the service's resident KiB after them.
std::optional<double> ScanSeconds(const ShellPool& pool, size_t devices, const std::string& stored, long& kb) {
  mirvale::CMirvaleDoc doc = pool.Settings();
  // Removing every device past the count from this copy of the settings leaves only the first ones
  // to scan.
  for (size_t i = devices; i < pool.devices.size(); ++i)
    doc.m_mapPools.Find(kPool)->m_pDevices.Remove(Address(static_cast<int>(i)));
  testing_support::ServiceProcess service;
  // If either file cannot be written or the service does not start within 120 s, no time is
  // returned.
  if (!platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), mirvale::EncodeSettings(doc)) ||
      !platform::WriteFileAtomically(service.ProgramFile("Mirvale.db"), stored) ||
      !service.Start({}, std::chrono::seconds(120)))
    return std::nullopt;
  std::string last;
  std::vector<double> runs;
  // A one-device scan is run seven times and a pool scan three times, so the sorted times have a
  // single middle value.
  for (int run = 0; run < (devices == 1 ? 7 : 3); ++run) {
    auto start = std::chrono::steady_clock::now();
    std::optional<mirvale::ScanDatabase> scan;
    // A nonzero reply to the control request, or no finished scan within 600 s, ends the
    // measurement with no result.
    if (service.Control(136) != 0u || !(scan = WaitForFinishedScan(service, last, std::chrono::seconds(600),
                                                                    std::chrono::milliseconds(2))))
      return std::nullopt;
    // The start of the scan that just finished is passed to the next wait as the last one seen.
    last = scan->header.m_strScanStart;
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  kb = testing_support::ResidentMemoryKb(service.Pid());
  std::sort(runs.begin(), runs.end());
  // With 7 runs this is index 3, and with 3 runs index 1.
  return runs[runs.size() / 2];
}

void BM_ScanBesideStoredLines(benchmark::State& state) {
  if (!testing_support::EnterPrivateNetwork()) return state.SkipWithError("needs root for a network namespace");
  for (auto _ : state) {
    ShellPool pool(32, -1, "telnet");
    double lines = 0, text = 0, none = 0;
    // The variable none takes the empty file's counts and stays zero.
    const std::string empty = StoredFile(0, none, none);
    const std::string full = StoredFile(1000, lines, text);
    long emptyKb = 0, fullKb = 0, poolKb = 0;
    auto one = ScanSeconds(pool, 1, empty, emptyKb);
    auto oneStored = ScanSeconds(pool, 1, full, fullKb);
    // Both pool scans write poolKb, and neither value is reported.
    auto all = ScanSeconds(pool, 32, empty, poolKb);
    auto allStored = ScanSeconds(pool, 32, full, poolKb);
    if (!one || !oneStored || !all || !allStored) return state.SkipWithError("a scan did not finish");
    state.counters["one_device_s_empty"] = *one;
    state.counters["one_device_s_stored"] = *oneStored;
    state.counters["one_device_stored_to_empty"] = *oneStored / *one;
    state.counters["pool32_devices_per_s_empty"] = 32 / *all;
    state.counters["pool32_devices_per_s_stored"] = 32 / *allStored;
    // For example, 100,000 KiB more across 1,000,000 stored lines gives 102.4 bytes per line.
    state.counters["memory_bytes_per_line"] = static_cast<double>(fullKb - emptyKb) * 1024 / lines;
    state.counters["file_bytes_per_line"] = static_cast<double>(full.size()) / lines;
    state.counters["text_bytes_per_line"] = text / lines;
  }
}
// Each iteration starts several service processes and scans, so only one iteration runs, timed in
// seconds of wall time.
BENCHMARK(BM_ScanBesideStoredLines)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

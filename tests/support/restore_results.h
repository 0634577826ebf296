#pragma once
// Set and restore requests carried out through a real MirvaleSrv (control 144): the settings once
// every request has its result.
#include <chrono>
#include <optional>
#include <thread>

#include "common/settings_file.h"
#include "platform/atomic_file.h"
#include "tests/support/service_process.h"

namespace testing_support {

// The service's settings once every request has a result (nullopt when that took over two
// minutes).
inline std::optional<mirvale::CMirvaleDoc> WaitForRestoreResults(const ServiceProcess& service) {
  using namespace std::chrono_literals;
  for (auto deadline = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < deadline;) {
    mirvale::CMirvaleDoc doc =
        mirvale::DecodeSettings(platform::ReadWholeFile(service.ProgramFile("Mirvale.ini")).value_or(""));
    bool done = !doc.m_mapRestore.empty();
    for (const auto& [key, request] : doc.m_mapRestore) done = done && !request->m_strResult.empty();
    if (done) return doc;
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

// The requests of doc carried out through the service, started on it.
inline std::optional<mirvale::CMirvaleDoc> RestoreThrough(ServiceProcess& service, const mirvale::CMirvaleDoc& doc) {
  constexpr uint32_t kStartRestore = 144;
  if (!platform::WriteFileAtomically(service.ProgramFile("Mirvale.ini"), mirvale::EncodeSettings(doc)) ||
      !service.Start() || service.Control(kStartRestore) != 0u)
    return std::nullopt;
  return WaitForRestoreResults(service);
}

}  // namespace testing_support

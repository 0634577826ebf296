/*
 * Sends service messages either to the platform event log or to standard output, each cut to its
 * first 255 characters. SetServiceLogToEventLog picks the route for all later calls, and the two
 * Log functions differ only in the event type they pass.
 */
#include "service/host/service_log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/event_log.h"
#include "platform/service_control_codes.h"

namespace mirvale {

namespace {

std::atomic<bool> toEventLog{false};

void Write(platform::EventType type, std::string_view text) {
  // The messages are formatted into 256 characters.
  std::string_view message = text.substr(0, 255);
  if (toEventLog) {
    platform::ReportEvent(platform::kMirvaleServiceName, type, message);
    return;
  }
  const std::string shown = platform::VisibleEventText(message);
  // Only the stdout route locks, so that lines written by several threads at once come out whole
  // and in one piece each.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

void SetServiceLogToEventLog(bool eventLog) { toEventLog = eventLog; }

void LogServiceMessage(std::string_view text) { Write(platform::EventType::Information, text); }

void LogServiceWarning(std::string_view text) { Write(platform::EventType::Warning, text); }

}  // namespace mirvale

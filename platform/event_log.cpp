/*
 * Escapes untrusted text for the log and sends it to syslog, and mirrors it to a file when asked.
 * A byte begins a kept character only when PrintableCharacterLength finds a whole, well-formed
 * UTF-8 sequence that is not a control; every other byte is escaped on its own.
 */
#include "platform/event_log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include <syslog.h>

#include "platform/atomic_file.h"
#include "platform/folders.h"

namespace platform {
namespace {

bool Continues(std::string_view text, size_t at, unsigned char low = 0x80, unsigned char high = 0xbf) {
  // Running past the end counts as no continuation, so a character cut off by the end of the text
  // is escaped.
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 character at text[at] that is no control (U+0080 to U+009F
// are), or 0.
size_t PrintableCharacterLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  // The second byte must be at least 0xa0, because 0xc2 0x80 to 0xc2 0x9f are the C1 controls:
  // 0xc2 0x85 becomes "\xc2\x85".
  if (lead == 0xc2) return Continues(text, at + 1, 0xa0) ? 2 : 0;
  if (lead > 0xc2 && lead <= 0xdf) return Continues(text, at + 1) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    // These bounds reject overlong forms after 0xe0 and surrogates after 0xed. The four-byte
    // bounds below reject overlong forms and code points past U+10FFFF.
    const unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : 0xbf;
    return Continues(text, at + 1, low, high) && Continues(text, at + 2) ? 3 : 0;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    const unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
    return Continues(text, at + 1, low, high) && Continues(text, at + 2) && Continues(text, at + 3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string VisibleEventText(std::string_view text, LineBreaks breaks) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (const size_t length = PrintableCharacterLength(text, at)) {
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[at++]);
    if (byte == '\t') {
      shown += '\t';
    } else if ((byte == '\n' || byte == '\r') && breaks == LineBreaks::AsSpaces) {
      shown += ' ';
    } else if (byte == '\n' || byte == '\r') {
      shown += byte == '\n' ? "\\n" : "\\r";
    } else {
      char escape[5];
      // The four characters and the terminator fill escape exactly.
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    }
  }
  return shown;
}

void ReportEvent(std::string_view source, EventType type, std::string_view text) {
  // openlog and closelog change process-wide state, so one lock keeps each message under its own
  // identity. identity must live until closelog, because openlog keeps the pointer.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  int priority = type == EventType::Error ? LOG_ERR : type == EventType::Warning ? LOG_WARNING : LOG_INFO;
  std::string identity(source);
  const std::string message = VisibleEventText(text);
  openlog(identity.c_str(), LOG_PID, LOG_DAEMON);
  syslog(priority, "%s", message.c_str());
  closelog();
  if (auto mirror = GetEnv("MIRVALE_EVENTLOG")) AppendToFile(*mirror, message + "\n", 0600);
}

}  // namespace platform

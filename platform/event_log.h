#pragma once
// The system event log: syslog under the program's identity. When MIRVALE_EVENTLOG names a file,
// every message is also appended there, one per line (tests and administrators read it).
// Messages carry names the program did not choose (pool names, accounts, file names, device
// texts): every control character in them is shown as a visible escape ("\x1b"), line breaks as
// spaces, so that no message breaks a line or moves, colours or erases what a terminal shows of
// the others.
#include <string>
#include <string_view>

namespace platform {

enum class EventType { Information, Warning, Error };

void ReportEvent(std::string_view source, EventType type, std::string_view text);

// How a line feed or carriage return is shown: as a space (the program's own texts of several
// lines read on), or escaped as "\n" and "\r".
enum class LineBreaks { AsSpaces, Escaped };

// text with each control character (C0 but the tab, DEL, C1) and each byte that is not part of a
// whole UTF-8 character written as "\x" and two hexadecimal digits, line breaks as breaks says;
// tabs and the rest as they stand. ReportEvent writes every message so.
std::string VisibleEventText(std::string_view text, LineBreaks breaks = LineBreaks::AsSpaces);

}  // namespace platform

#pragma once
// The text rules of the shell conversation: command scripts cut into the texts sent, and
// collected lines cleaned for storing or shown as the screen shows them (terminal output is cut
// into lines by OutputLines).
#include <string>
#include <string_view>
#include <vector>

#include "common/text_trim.h"
#include "service/shell_session/shell_screen.h"

namespace mirvale {

// The texts a command script sends, without their CR: pieces between the two characters
// backslash and r (an empty piece between two separators counts, one after the last does
// not), trimmed, with "CNTL/x" turned into the control character of the letter x.
std::vector<std::string> ScriptPieces(std::string_view script);

// A command typed as one line: the script that sends it once, whether or not it already ends
// with the separator.
std::string OneLineScript(std::string_view command);

// The text with ASCII letters in lower case, as the words devices use are compared.
std::string LowerCase(std::string_view text);

// A line by which a device rejects what it was sent: one starting with "% " (as in
// "% Invalid input") or with "Error". Console messages such as "%SYS-5-CONFIG_I: ..." are not.
bool IsDeviceErrorLine(std::string_view line);

// A collected line as stored: as the screen shows it (ScreenLine), trailing blanks removed.
std::string CleanShellLine(std::string_view line, size_t width = kAnnouncedWidth);

// A line as the device's terminal of the width announced shows it, for judging where the device
// waits and for storing: whole control sequences gone (those begun by ESC or the 8-bit CSI: CSI,
// private modes such as bracketed paste and cursor display, OSC and other strings, charset and
// mode switches; "[K" without ESC is text), cursor-left, cursor-right, column, erase in line and
// in display applied, a return to the start of the cursor's row, NUL and other control
// characters gone, a UTF-8 character one column, a
// tab to the next tab stop (kept as a tab where the screen shows its reach blank), rows wrapped
// at the width; a backspace removes the character before it at the line's end and moves back
// elsewhere. A line of characters and tabs alone is itself. Linear in the line's length.
std::string ScreenLine(std::string_view line, size_t width = kAnnouncedWidth);

}  // namespace mirvale

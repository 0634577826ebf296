/*
 * Turns command scripts into the texts sent to a device, and collected terminal lines into what a
 * screen of the announced width shows. ScriptPieces cuts a script at the two-character separator,
 * trims each piece and expands the control notation in it. ScreenLine skips the screen for lines
 * of plain characters and tabs; any other line is fed to a TerminalScreen, whose rows are joined
 * back into one string. CleanShellLine is ScreenLine with trailing blanks removed, the form lines
 * are stored in.
 */
#include "service/shell_session/shell_session_text.h"

#include <algorithm>
#include <cctype>

#include "service/shell_session/shell_screen.h"

namespace mirvale {
namespace {

constexpr std::string_view kScriptSeparator = "\\r";
constexpr std::string_view kControlPrefix = "CNTL/";

// A line of nothing the screen treats otherwise than as characters (tabs among them) shows as it
// is, so it keeps the device's own characters whatever the width.
bool ShowsAsItIs(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // DEL and the 8-bit CSI byte are refused with the controls below space; other bytes from 0x80
    // up pass, so UTF-8 text stays on this path.
    return byte == '\t' || (byte >= 0x20 && byte != 0x7f && byte != 0x9b);
  });
}

std::string ExpandControls(std::string_view piece) {
  std::string out;
  for (size_t i = 0; i < piece.size();) {
    // A letter must follow the prefix, so a trailing "CNTL/" is copied as text. "CNTL/C" gives
    // byte 3 and "CNTL/z" gives 26; a non-letter such as "CNTL/1" drops the prefix and keeps "1".
    if (piece.substr(i, kControlPrefix.size()) == kControlPrefix && i + kControlPrefix.size() < piece.size()) {
      char c = piece[i + kControlPrefix.size()];
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 1);
      else if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 1);
      out += c;
      i += kControlPrefix.size() + 1;
    } else {
      out += piece[i++];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> ScriptPieces(std::string_view script) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t sep = script.find(kScriptSeparator); sep != std::string_view::npos;
       sep = script.find(kScriptSeparator, start)) {
    // Trimming comes before expansion, so a control character made from "CNTL/x" is never trimmed
    // away. Example: "a\r\rb" gives "a", "" and "b", while "a\r" gives only "a".
    pieces.push_back(ExpandControls(Trim(script.substr(start, sep - start))));
    start = sep + kScriptSeparator.size();
  }
  if (start < script.size()) pieces.push_back(ExpandControls(Trim(script.substr(start))));
  return pieces;
}

std::string OneLineScript(std::string_view command) {
  std::string script(command);
  if (!command.ends_with(kScriptSeparator)) script += kScriptSeparator;
  return script;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  // Each char passes as unsigned char, which std::tolower needs for bytes above 0x7f.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

bool IsDeviceErrorLine(std::string_view line) {
  const std::string text = TrimLeft(line);
  // "%SYS-5-CONFIG_I" fails both tests because no space follows the percent sign; leading blanks
  // are ignored.
  return text.starts_with("% ") || text.starts_with("Error");
}

std::string CleanShellLine(std::string_view line, size_t width) { return TrimRight(ScreenLine(line, width)); }

std::string ScreenLine(std::string_view line, size_t width) {
  if (ShowsAsItIs(line)) return std::string(line);
  TerminalScreen screen(width);
  screen.Feed(line);
  std::string shown;
  // The finished rows are joined with no separator, so a row wrapped at the width reads back as
  // one line; the cursor row comes last.
  for (uint64_t number = screen.Kept(); number < screen.Finished(); ++number) shown += screen.Line(number);
  return shown + screen.CursorLine();
}

}  // namespace mirvale

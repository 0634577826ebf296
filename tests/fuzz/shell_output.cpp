// The service's shell text rules: a device's output cut into lines as it arrives, split into
// chunks and into the answers of several reads anywhere, gives the lines of the rule as written
// applied to the whole output at once (NUL removed, cursor positioning a line break, trailing
// blanks cut, empty lines dropped, the unfinished line last); the prompt watch, the screen's view of a line, the pager
// prompts and the stored form run on the same lines. The output ends at the device's prompt, and the answer to the line
// break sent there, split as well, tells whether the listing is whole: the prompt again (with or without the echo of
// the line break, or wrapped in bracketed-paste marks) says it is, the start of the prompt or more output says it is
// not; whole, the listing loses its prompt lines and nothing else. The screen's view of a line, and a pager's erasing
// of it, show no control sequence and never grow beyond a tab's reach for each byte. Input: a seed byte pair for the
// splits (the second's top bits also choose the answer), the largest piece, a repeat count, then the output, repeated
// up to 384 KiB so that a cost that grows faster than the bytes shows as a time-out.
// A failure found in the answer by the restore's rule is one of its lines, never the echo alone.
#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_trim.h"
#include "service/shell_session/shell_answer_rules.h"
#include "service/shell_session/shell_output_lines.h"
#include "service/shell_session/shell_prompt_watch.h"
#include "service/shell_session/shell_screen.h"
#include "service/shell_session/shell_session_text.h"

namespace {

constexpr size_t kLargestOutput = 384 * 1024;
constexpr std::string_view kPrompt = "Router#";

// The answers to the line break sent at the prompt, and whether each says the listing is whole.
struct Ending {
  std::string answer;
  bool whole;
};
Ending ChosenEnding(unsigned choice, size_t cut) {
  switch (choice % 5) {
    case 0: return {"\r\n" + std::string(kPrompt), true};
    case 1: return {std::string(kPrompt), true};  // a device that echoes nothing
    case 2: return {"\r\n" + std::string(kPrompt.substr(0, cut % (kPrompt.size() - 1) + 1)), false};
    case 3: return {"\x1b[?2004l\r\r\n\x1b[?2004h" + std::string(kPrompt) + " ", true};  // bash
    default: return {"\r\n! more of the listing\r\n" + std::string(kPrompt), false};
  }
}

// After a return, sequences that draw nothing, then a cursor move right or to a column, all
// within 256 bytes: the row goes on.
bool RowGoesOn(std::string_view text, size_t from) {
  for (size_t at = from; at < text.size();) {
    const mirvale::TerminalPiece piece = mirvale::NextPiece(text, at);
    at += piece.length;
    if (piece.kind != mirvale::TerminalPiece::Sequence || at - from > 256) return false;
    if (piece.final == 0 || piece.privateMode || piece.final == 'm') continue;
    return piece.final == 'C' || piece.final == 'G';
  }
  return false;
}

// The rule as written, on the whole output in one piece: NUL gone, positioning (ESC "[" or an
// 8-bit CSI that continues no UTF-8 character, digits and ";", "H") a line break, lines cut at
// CR and LF with their trailing blanks and ESC characters, empty ones dropped; a return that a
// move along the row follows, from a row of at most 1024 bytes that shows something, is kept.
std::vector<std::string> RuleLines(std::string_view output) {
  std::string text;
  for (char c : output)
    if (c != '\0') text += c;
  std::vector<bool> continues(text.size());
  mirvale::Utf8Follower follower;
  for (size_t i = 0; i < text.size(); ++i) continues[i] = follower.Continues(static_cast<unsigned char>(text[i]));
  std::string broken;
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[')
      end = i + 2;
    else if (static_cast<unsigned char>(text[i]) == 0x9b && !continues[i])
      end = i + 1;
    if (end > i) {
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
      if (end < text.size() && text[end] == 'H') {
        broken += "\r\n";
        i = end + 1;
        continue;
      }
    }
    broken += text[i++];
  }
  auto trimmed = [](std::string_view line) {
    while (!line.empty() && (mirvale::IsBlank(line.back()) || line.back() == '\x1b')) line.remove_suffix(1);
    return std::string(line);
  };
  std::vector<std::string> lines;
  std::string row;
  for (size_t at = 0; at < broken.size(); ++at) {
    const char c = broken[at];
    if (c != '\r' && c != '\n') {
      row += c;
      continue;
    }
    std::string line = trimmed(row);
    if (c == '\r' && !line.empty() && row.size() <= 1024 && RowGoesOn(broken, at + 1)) {
      row += c;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    row.clear();
  }
  lines.push_back(row);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 5) return 0;
  using namespace mirvale;
  std::minstd_rand splits(static_cast<unsigned>(data[0] | data[1] << 8) + 1u);
  const size_t largestPiece = data[2] % 128 + 1;
  const size_t repeat = data[3] + 1;
  const std::string_view pattern(reinterpret_cast<const char*>(data + 4), size - 4);
  std::string output;
  for (size_t i = 0; i < repeat && output.size() + pattern.size() <= kLargestOutput; ++i) output += pattern;
  output += "\r\n" + std::string(kPrompt);
  const Ending ending = ChosenEnding(data[1] >> 5, data[2]);

  OutputLines lines;
  PromptWatch watch;
  std::vector<std::string> collected;
  bool firstRead = true;
  auto read = [&] {
    if (firstRead) {
      collected = lines.Fresh();
      watch.Learn(lines.StandingFresh());
    } else if (lines.AnyFresh()) {
      AddAnswer(collected, lines.SinceSend());
    }
    (void)watch.Waits(lines.Standing(), lines.StandingFresh());
    // Whatever is surely where the device waits, it may wait there.
    if (watch.WaitsSurely(lines.Standing(), lines.StandingFresh()) &&
        !watch.Waits(lines.Standing(), lines.StandingFresh()))
      __builtin_trap();
    firstRead = false;
    lines.NextAnswer();
  };
  for (size_t at = 0; at < output.size();) {
    size_t piece = std::min(output.size() - at, splits() % largestPiece + 1);
    lines.Append(std::string_view(output).substr(at, piece));
    at += piece;
    if (splits() % 16 == 0) read();
  }
  read();

  std::vector<std::string> rule = RuleLines(output);
  if (collected != rule) __builtin_trap();

  const std::string prompt = ShownLine(collected.back());
  for (size_t at = 0; at < ending.answer.size();) {
    size_t piece = std::min(ending.answer.size() - at, splits() % largestPiece + 1);
    lines.Append(std::string_view(ending.answer).substr(at, piece));
    at += piece;
  }
  const OutputLines::Answer answer = lines.SinceSend();
  const auto written = WrittenBeforeThePrompt(answer, prompt);
  if ((written && written->empty()) != ending.whole) __builtin_trap();
  // What the device writes before its prompt goes only from the end, never more than was there.
  if (written) {
    std::vector<std::string> kept = collected;
    DropFinalPrompts(kept, prompt, *written);
    if (kept.size() > collected.size() || !std::equal(kept.begin(), kept.end(), collected.begin())) __builtin_trap();
  }
  (void)ListingWentOn(answer, prompt, false);
  // A failure found in an answer is one of its lines as shown, never the echo of what was sent.
  const std::string sent = collected.empty() ? std::string() : ShownLine(collected.front());
  if (const auto failure = FailureInAnswer(collected, sent))
    if (std::none_of(collected.begin(), collected.end(),
                     [&](const std::string& line) { return ShownLine(line) == *failure; }) ||
        (!IsDeviceErrorLine(*failure) && Trim(*failure) == Trim(sent)))
      __builtin_trap();
  while (!collected.empty() && ShownLine(collected.back()) == prompt) {
    collected.pop_back();
    rule.pop_back();
  }
  if (collected != rule) __builtin_trap();
  // The screen shows no control sequence and at most a tab's reach for each byte, however the
  // line moves the cursor or a pager's erasing goes.
  for (const std::string& line : collected) {
    (void)CleanShellLine(line);
    const std::string shown = ScreenLine(line);
    if (shown.size() > 8 * line.size() || shown.find('\x1b') != std::string::npos) __builtin_trap();
    if (const auto erased = EraseOnScreen(line, line.size() / 2))
      if (erased->screen.size() > 8 * line.size()) __builtin_trap();
  }
  return 0;
}

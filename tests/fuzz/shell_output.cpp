// The service's shell text rules: a device's output shown on its screen as it arrives, split into
// chunks and into the answers of several reads anywhere, gives the lines the screen gives for the
// whole output at once; the prompt watch, the screen's view of a line, the pager prompts and the
// stored form run on the same lines. The output ends at the device's prompt, and the answer to the line
// break sent there, split as well, tells whether the listing is whole: the prompt again (with or without the echo of
// the line break, or wrapped in bracketed-paste marks) says it is, the start of the prompt or more output says it is
// not; whole, the listing loses its prompt lines and nothing else. The screen's view of a line shows no control sequence and never grow beyond a tab's reach for each byte. Input: a seed byte pair for the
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
  // A sequence the pattern left open ends first: the prompt is text on a row of its own.
  output += "\x1b\\\r\n" + std::string(kPrompt);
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

  OutputLines whole;
  whole.Append(output);
  std::vector<std::string> rule = whole.Fresh();
  if (collected != rule) __builtin_trap();

  const std::string prompt = ShownLine(collected.back());
  for (size_t at = 0; at < ending.answer.size();) {
    size_t piece = std::min(ending.answer.size() - at, splits() % largestPiece + 1);
    lines.Append(std::string_view(ending.answer).substr(at, piece));
    at += piece;
  }
  const OutputLines::Answer answer = lines.SinceSend();
  const auto written = WrittenBeforeThePrompt(answer, prompt);
  // A cut listing is never told whole where the prompt stands alone on its row. (The other way is
  // no loss: a whole ending not told so, as after a pattern that drew rows above the cursor that
  // the answer's scrolling finishes, fails the listing by the end's bound, keeping what was stored;
  // the real command lines' tests hold that their listings end.)
  if (prompt == kPrompt && written && written->empty() && !ending.whole) __builtin_trap();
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
  }
  return 0;
}

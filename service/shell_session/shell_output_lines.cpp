/*
 * Turns the device's screen into the lines of one answer at a time. NextAnswer records how many
 * lines were finished and which line the cursor stood on when the text went out. SinceSend then
 * reports whether that line was continued or drawn anew, and AddAnswer uses this report to fold
 * the answer into the collected lines.
 */
#include "service/shell_session/shell_output_lines.h"

#include <algorithm>

namespace mirvale {
namespace {

// The length of the longest shared beginning of a and b, never more than the shorter one.
size_t CommonPrefix(std::string_view a, std::string_view b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())),
                                           b.begin())
                                 .first -
                             a.begin());
}

}  // namespace

OutputLines::OutputLines(size_t width, size_t height) : screen_(width, height) {}

void OutputLines::SetSize(size_t width, size_t height) {
  // The screen is rebuilt, so the send mark and the standing line are reset with it.
  screen_ = TerminalScreen(width, height);
  sent_ = 0;
  standing_.clear();
}

void OutputLines::Append(std::string_view chunk) {
  if (!chunk.empty()) freshSeen_ = true;
  screen_.Feed(chunk);
}

void OutputLines::NextAnswer() {
  sent_ = screen_.Finished();
  // Lines finished before the send are forgotten; Mark tags the cursor's line so that a later read
  // can tell whether it was continued.
  screen_.KeepFrom(sent_);
  screen_.Mark();
  standing_ = screen_.CursorLine();
  freshSeen_ = false;
}

OutputLines::Answer OutputLines::SinceSend() const {
  Answer answer;
  const uint64_t finished = screen_.Finished();
  // A line changed above the send mark pulls `from` back, which makes the answer redraw those
  // lines.
  uint64_t from = std::min(screen_.LowestChanged(), sent_);
  std::string cursor = screen_.CursorLine();
  const bool continues = from == sent_ && (finished > sent_ ? screen_.FirstFinishedWasMarked() : screen_.CursorOnMarked());
  answer.dropsStanding = !continues;
  answer.redrawn = static_cast<size_t>(sent_ - from);
  answer.lines.reserve(static_cast<size_t>(finished - from) + 1);
  for (uint64_t number = from; number < finished; ++number) answer.lines.push_back(screen_.Line(number));
  answer.lines.push_back(std::move(cursor));
  // The first line only continues the standing one. Its shared beginning is stripped, and `cut`
  // counts what was written over. For example, if "--More--" stood and "abc" came, nothing is
  // shared, so cut is 8 and the line is "abc".
  if (continues) {
    std::string& first = answer.lines.front();
    const size_t kept = CommonPrefix(standing_, first);
    answer.cut = standing_.size() - kept;
    first.erase(0, kept);
  }
  return answer;
}

bool OutputLines::EndedStandingOnly() const {
  // The device finished the standing line and added nothing to it.
  return screen_.LowestChanged() >= sent_ && screen_.Finished() > sent_ && screen_.FirstFinishedWasMarked() &&
         screen_.Line(sent_) == standing_;
}

std::vector<std::string> OutputLines::Fresh() const {
  if (!freshSeen_) return {};
  Answer answer = SinceSend();
  if (EndedStandingOnly()) answer.lines.erase(answer.lines.begin());
  return std::move(answer.lines);
}

size_t OutputLines::FreshCount() const {
  if (!freshSeen_) return 0;
  const uint64_t from = std::min(screen_.LowestChanged(), sent_);
  // Counts what Fresh would return without building it: the finished lines, plus one for the
  // cursor line, minus the dropped first line.
  return static_cast<size_t>(screen_.Finished() - from) + 1 - (EndedStandingOnly() ? 1 : 0);
}

std::string OutputLines::StandingFresh() const {
  std::string line = screen_.CursorLine();
  if (screen_.Finished() == sent_ && screen_.CursorOnMarked()) line.erase(0, CommonPrefix(standing_, line));
  return line;
}

void AddAnswer(std::vector<std::string>& collected, const OutputLines::Answer& answer) {
  auto rest = answer.lines.begin();
  if (!collected.empty()) {
    if (answer.dropsStanding) {
      // For example, with redrawn 1 the last two collected lines go. The count is clamped to what
      // is collected.
      collected.resize(collected.size() - std::min(collected.size(), answer.redrawn + 1));
    } else {
      std::string& last = collected.back();
      last.resize(last.size() - std::min(answer.cut, last.size()));
      // For example, "Router>" with cut 0 and lines[0] "show run" becomes "Router>show run".
      if (rest != answer.lines.end()) last += *rest++;
    }
  }
  collected.insert(collected.end(), rest, answer.lines.end());
}

}  // namespace mirvale

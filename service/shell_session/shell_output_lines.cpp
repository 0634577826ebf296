#include "service/shell_session/shell_output_lines.h"

#include <algorithm>
#include <cctype>

#include "common/text_trim.h"
#include "service/shell_session/shell_screen.h"

namespace mirvale {
namespace {

constexpr char kEscape = '\x1b';
constexpr unsigned char kCsi = 0x9b;
// Blanks over a pager prompt are as long as it is: longer ones are output.
constexpr size_t kLongestErase = 256;
// A shell's line of prompt and command is short; a longer one is output, and taking its row up
// again at each return would cost its length each time.
constexpr size_t kLongestRedrawnRow = 1024;

bool IsPositionPart(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == ';'; }

// ESC characters count as nothing here: the line is cut as it is once they are gone. What was
// cut goes to `cut`.
void CutTrailingBlanks(std::string& line, std::string& cut) {
  size_t end = line.size();
  while (end > 0 && (IsBlank(line[end - 1]) || line[end - 1] == kEscape)) --end;
  cut.assign(line, end);
  line.resize(end);
}

}  // namespace

std::string_view OutputLines::Line(size_t index) const {
  if (index == ends_.size()) return unfinished_;
  const size_t start = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(finished_).substr(start, ends_[index] - start);
}

void OutputLines::Append(std::string_view chunk) {
  if (!chunk.empty()) freshSeen_ = true;
  for (char c : chunk) {
    // NUL is no character (telnet's no-operation, the padding of a C string or of CR NUL LF).
    if (c == '\0') continue;
    const auto byte = static_cast<unsigned char>(c);
    const bool continuesCharacter = utf8_.Continues(byte);
    std::string& line = unfinished_;
    // ESC stays, so that the screen's view of a line (ScreenLine) sees whole control sequences.
    if (c == kEscape) {
      cursorStart_ = std::string::npos;
      line += c;
      continue;
    }
    if (c == '\r' || c == '\n') {
      cursorStart_ = std::string::npos;
      const size_t finished = ends_.size();
      LineEnd(c == '\r');
      rowMayGoOn_ = c == '\r' && ends_.size() > finished &&
                    Line(ends_.size() - 1).size() + cutFromLast_.size() <= kLongestRedrawnRow;
      continue;
    }
    if (c == 'H' && cursorStart_ != std::string::npos) {
      line.resize(cursorStart_);
      cursorStart_ = std::string::npos;
      LineEnd(true);
      rowMayGoOn_ = false;
      continue;
    }
    // Positioning is ESC "[" or the 8-bit CSI, then digits and ";", then "H": plain "[" is text.
    if (c == '[' && !line.empty() && line.back() == kEscape)
      cursorStart_ = line.size() - 1;
    else if (byte == kCsi && !continuesCharacter)
      cursorStart_ = line.size();
    else if (!IsPositionPart(c))
      cursorStart_ = std::string::npos;
    line += c;
    if (rowMayGoOn_) KeepReturnedRow();
    if (returnedLine_ != std::string::npos) AfterReturn();
  }
}

void OutputLines::LineEnd(bool returns) {
  const std::string& line = unfinished_;
  if (returnedLine_ != std::string::npos) {
    // Blanks over the returned line erased it; a line feed right after the return kept it.
    if (!line.empty() && line.find_first_not_of(" \t") == std::string::npos) {
      erased_.push_back(returnedLine_);
      returnedLine_ = std::string::npos;
    } else if (!line.empty() || !returns) {
      returnedLine_ = std::string::npos;
    }
  }
  const bool finishes = line.find_first_not_of(" \t\x1b") != std::string::npos;
  // A return from a line wider than the screen goes to the start of its last row: what the
  // device writes then is over that row, not over the line.
  bool wrapped = false;
  if (finishes && returns) {
    LineScreen screen(width_, false);
    screen.Feed(line);
    wrapped = screen.Row() > 0;
  }
  Break();
  if (finishes) returnedLine_ = returns && !wrapped ? ends_.size() - 1 : std::string::npos;
}

// The unfinished line holds only what came since the return that finished the last line: control
// sequences that draw nothing, then a cursor move right or to a column takes the cursor back
// along that row (as a shell redraws its prompt line), so the line goes on, the return in it;
// anything else leaves the line finished.
void OutputLines::KeepReturnedRow() {
  const std::string& line = unfinished_;
  rowMayGoOn_ = false;
  if (line.size() > kLongestErase) return;
  for (size_t at = 0; at < line.size();) {
    const TerminalPiece piece = NextPiece(line, at);
    at += piece.length;
    if (piece.kind != TerminalPiece::Sequence) return;
    if (piece.final == 0 || piece.privateMode || piece.final == 'm') continue;  // or still to come
    if (piece.final != 'C' && piece.final != 'G') return;
    std::string row;
    if (ends_.empty()) {
      // The row was finished in an answer before: this one gives it whole again.
      row = std::move(returnedRow_) + '\r' + unfinished_;
      rejoins_ = true;
      firstIsStanding_ = false;
    } else {
      const size_t start = ends_.size() > 1 ? ends_[ends_.size() - 2] : 0;
      row = finished_.substr(start) + cutFromLast_ + '\r' + unfinished_;
      finished_.resize(start);
      ends_.pop_back();
    }
    unfinished_ = std::move(row);
    returnedLine_ = std::string::npos;
    return;
  }
  rowMayGoOn_ = true;
}

// The unfinished line holds only what came since the return: blanks and control sequences that
// draw nothing, then an erase to the end of the line or of the display ("ESC[K", "ESC[2K",
// "ESC[J"), or a cursor positioning back to it; anything else (text written over it) ends the
// wait.
void OutputLines::AfterReturn() {
  const std::string& line = unfinished_;
  if (line.size() > kLongestErase) {
    returnedLine_ = std::string::npos;
    return;
  }
  for (size_t at = 0; at < line.size();) {
    const TerminalPiece piece = NextPiece(line, at);
    at += piece.length;
    if (piece.kind == TerminalPiece::Tab || piece.kind == TerminalPiece::Nothing ||
        (piece.kind == TerminalPiece::Character && piece.length == 1 && line[at - 1] == ' '))
      continue;
    if (piece.kind != TerminalPiece::Sequence) {
      returnedLine_ = std::string::npos;
      return;
    }
    if (piece.final == 0 && at == line.size()) return;  // the rest of it is still to come
    if (!piece.privateMode && (piece.final == 'K' || piece.final == 'J') && (piece.count == 0 || piece.count == 2)) {
      erased_.push_back(returnedLine_);
      returnedLine_ = std::string::npos;
      return;
    }
  }
}

// The unfinished line ends: kept with its trailing blanks cut, or, when nothing else is left of
// it, reused as the next unfinished line.
void OutputLines::Break() {
  std::string& line = unfinished_;
  CutTrailingBlanks(line, cutFromLast_);
  if (!line.empty()) {
    finished_ += line;
    ends_.push_back(finished_.size());
    line.clear();
  } else if (ends_.empty()) {
    firstIsStanding_ = false;
  }
}

void OutputLines::NextAnswer() {
  // What the lines held is given back, not kept for the next answer, but for a row a return
  // finished that what follows may take up again.
  if (rowMayGoOn_ && !ends_.empty()) returnedRow_ = std::string(Line(ends_.size() - 1)) + cutFromLast_;
  if (!rowMayGoOn_) std::string().swap(returnedRow_);
  rejoins_ = false;
  std::string().swap(finished_);
  std::vector<size_t>().swap(ends_);
  erased_.clear();
  returnedLine_ = std::string::npos;
  firstIsStanding_ = true;
  standingLength_ = unfinished_.size();
  freshSeen_ = false;
}

// What stood before the send is not copied: an answer costs what it brought, however long the
// line it continues.
OutputLines::Answer OutputLines::SinceSend() const {
  Answer answer;
  answer.dropsStanding = !firstIsStanding_;
  answer.rejoins = rejoins_;
  const std::string_view first = Line(0);
  size_t kept = firstIsStanding_ ? std::min(standingLength_, first.size()) : 0;
  if (firstIsStanding_) answer.cut = standingLength_ - kept;
  answer.lines.reserve(Count());
  answer.lines.emplace_back(first.substr(kept));
  for (size_t index = 1; index < Count(); ++index) answer.lines.emplace_back(Line(index));
  answer.erased = erased_;
  return answer;
}

// A finished first line that brought nothing new only ended the line that stood at the send.
bool OutputLines::EndedStandingOnly() const {
  return firstIsStanding_ && Count() > 1 && Line(0).size() <= standingLength_;
}

std::vector<std::string> OutputLines::Fresh() const {
  if (!freshSeen_) return {};
  Answer answer = SinceSend();
  if (EndedStandingOnly()) answer.lines.erase(answer.lines.begin());
  return answer.lines;
}

size_t OutputLines::FreshCount() const {
  if (!freshSeen_) return 0;
  return Count() - (EndedStandingOnly() ? 1 : 0);
}

std::string_view OutputLines::StandingFresh() const {
  std::string_view line = unfinished_;
  if (Count() == 1 && firstIsStanding_) line.remove_prefix(std::min(standingLength_, line.size()));
  return line;
}

void AddAnswer(std::vector<std::string>& collected, const OutputLines::Answer& answer) {
  auto rest = answer.lines.begin();
  if (!collected.empty()) {
    if (answer.dropsStanding) {
      collected.pop_back();
      if (answer.rejoins && !collected.empty()) collected.pop_back();
    } else {
      std::string& last = collected.back();
      last.resize(last.size() - std::min(answer.cut, last.size()));
      if (rest != answer.lines.end()) last += *rest++;
    }
  }
  collected.insert(collected.end(), rest, answer.lines.end());
}

}  // namespace mirvale

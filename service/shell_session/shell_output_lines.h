#pragma once
// A device's output as its terminal's screen shows it (TerminalScreen), in the lines a
// conversation reads: the lines the screen finished, one after the other, and last the line the
// cursor stands on, which is where the device waits. However the output is split into chunks and
// reads, the lines are the same: a line the device had not finished when a read ended is
// continued by the next read, never lost, cut or joined to another, and what the device erased
// or wrote over before finishing a line (a pager prompt, a progress line, a prompt redrawn) is no
// line at all. The screen forgets the lines of answers before the last text sent, so what a
// conversation holds costs little more than the bytes it read.
#include <string>
#include <string_view>
#include <vector>

#include "service/shell_session/shell_screen.h"

namespace mirvale {

class OutputLines {
 public:
  explicit OutputLines(size_t width = kAnnouncedWidth, size_t height = kAnnouncedHeight);
  // The size the client announced; before any output.
  void SetSize(size_t width, size_t height);
  void Append(std::string_view chunk);
  // A text was sent: the finished lines go; the line the cursor stands on stays first.
  void NextAnswer();

  // What the output since the last text sent adds to the lines collected before, whose last one
  // is the line the cursor stood on at the send.
  struct Answer {
    // The line that stood at the send is not continued: it goes (with the `redrawn` lines before
    // it, which lines[0] on give again as the device drew them anew); else it loses its last
    // `cut` characters (the device wrote over them) and lines[0] continues it.
    bool dropsStanding = false;
    size_t redrawn = 0;
    size_t cut = 0;
    std::vector<std::string> lines;
  };
  Answer SinceSend() const;
  // The same as they arrived since the text was sent: the first without what stood before it,
  // and none when nothing arrived.
  std::vector<std::string> Fresh() const;
  size_t FreshCount() const;
  bool AnyFresh() const { return freshSeen_; }
  // The line the cursor stands on now, whole, and the part of it that arrived since the send.
  std::string Standing() const { return screen_.CursorLine(); }
  std::string StandingFresh() const;

 private:
  // The first line finished since the send only ended the line that stood then.
  bool EndedStandingOnly() const;

  TerminalScreen screen_;
  uint64_t sent_ = 0;     // the lines finished before the send
  std::string standing_;  // the line the cursor stood on at the send
  bool freshSeen_ = false;
};

// Adds an answer to the lines collected before, whose last one is the line the output stood on
// when the text was sent (or its part since the text before).
void AddAnswer(std::vector<std::string>& collected, const OutputLines::Answer& answer);

}  // namespace mirvale

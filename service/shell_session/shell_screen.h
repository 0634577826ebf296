#pragma once
// A device's terminal screen of the announced width and height, fed the device's bytes as they
// arrive, however they are split: rows of cells, the cursor's row and column, absolute and
// relative cursor moves, scroll regions, erasing in the line and the display, inserting and
// deleting characters and rows, the alternate screen, wide characters and auto-wrap. The 8-bit
// CSI counts where it continues no UTF-8 character; NUL and other controls show nothing.
//
// Beside the screen it keeps the listing: each row as the screen finishes it (a line feed leaves
// it, or it scrolls off), the rows that auto-wrap joined as one line, and a row that is empty
// is none. A row the cursor comes back to and finishes again with other text (a progress line
// redrawn, a prompt drawn over) changes its line in place, while it is among the last lines.
//
// Where keeping the device's bytes beats showing the screen it keeps them: a tab is stored as a
// tab where the screen shows its reach blank, and with auto-wrap off a row goes on past the
// right margin instead of writing over its last column. A line feed also returns to the row's
// start, as a device's terminal driver makes it (newline mode). A pager erases its prompt in
// ways a listing's lines then start from the row's start: text right after a move back
// (backspace, ESC[nD) to the row's first character or before writes the row anew, and ESC[2K
// returns to the row's start. Text drawn right of the cursor past cells never written (a shell's
// right prompt, its clock) is no part of the cursor's line, nor of the line a line feed then
// finishes.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale {

// The client's terminal size, unless its settings say otherwise.
inline constexpr size_t kAnnouncedWidth = 80;
inline constexpr size_t kAnnouncedHeight = 24;

class TerminalScreen {
 public:
  explicit TerminalScreen(size_t width = kAnnouncedWidth, size_t height = kAnnouncedHeight);

  void Feed(std::string_view bytes);

  // What the screen shows, each row as the terminal draws it (tabs as blanks), trailing blanks
  // cut.
  std::vector<std::string> Display() const;

  // The line the cursor stands on as shown (the rows auto-wrap joined), trailing blanks kept.
  std::string CursorLine() const;

  // The listing: lines numbered from 0 in the order the screen finished them. The last ones
  // (from Kept() on) can still be read and changed in place.
  uint64_t Finished() const { return firstKept_ + kept_.size(); }
  uint64_t Kept() const { return firstKept_; }
  const std::string& Line(uint64_t number) const { return kept_[number - firstKept_]; }
  // Forgets the lines before `number`, but for the last ones a redraw may still change.
  void KeepFrom(uint64_t number);

  // Marks the line the cursor stands on now: whether a line finished later, or the cursor's
  // line then, is that line going on, and which kept line changed first since.
  void Mark();
  // The first line finished since the mark is the marked one going on.
  bool FirstFinishedWasMarked() const { return firstFinishedMarked_; }
  // The cursor stands on the marked line still.
  bool CursorOnMarked() const;
  // The lowest numbered line changed in place since the mark; Finished() when none.
  uint64_t LowestChanged() const { return lowestChanged_ < Finished() ? lowestChanged_ : Finished(); }

 private:
  static constexpr int64_t kNoLine = -1;
  static constexpr int64_t kFinalLine = -2;  // finished as a line long past: drawn again, it is a new one
  struct Row {
    std::vector<uint32_t> cells;
    bool wrapped = false;     // auto-wrap took its line on to the next row
    bool marked = false;      // part of the line the cursor stood on at the mark
    std::string carried;      // of its line, the rows that scrolled off above it
    int64_t line = kNoLine;   // the listing line it finished as
    std::string finishedAs;   // that line's text then
  };
  struct Cursor {
    size_t x = 0;  // width_: past the last column, where the next character wraps
    size_t y = 0;
    bool origin = false;
    bool wrap = true;
  };

  void Byte(unsigned char c);
  void Ground(unsigned char c);
  void Control(unsigned char c);
  void Escape(unsigned char c);
  void Csi(unsigned char final);
  void Mode(bool set);
  size_t Param(size_t index, size_t otherwise = 1) const;

  void Print(uint32_t cell, size_t cellWidth);
  void Wrap();
  void Index();
  void ReverseIndex();
  void LineFeed();
  void Tab();
  void Back(size_t count);
  void Forward(size_t count);
  void Up(size_t count);
  void Down(size_t count);
  void Position(size_t line, size_t column);
  void ToLine(size_t line);
  void ClampX() { cursor_.x = std::min(cursor_.x, width_ - 1); }
  void ClampY();
  void EraseInLine(size_t how);
  void EraseInDisplay(size_t how);
  void InsertCharacters(size_t count);
  void DeleteCharacters(size_t count);
  void EraseCharacters(size_t count);
  void InsertLines(size_t count);
  void DeleteLines(size_t count);
  void ScrollUp(size_t top, size_t bottom);
  void ScrollDown(size_t top, size_t bottom);
  void Clear(Row& row);
  void Alternate(bool enter, bool saveCursor);
  void Reset();
  void SaveCursor();
  void RestoreCursor();

  // The line of rows `first`..`last` (wrapped ones), as stored.
  std::string Render(size_t first, size_t last, size_t column = SIZE_MAX) const;
  static size_t RightPromptAt(const std::vector<uint32_t>& cells, size_t column);
  size_t LineStart(size_t y) const;
  size_t LineEnd(size_t y) const;
  void Finish(size_t y);
  void Finalize();

  size_t width_;
  size_t height_;
  std::vector<Row> rows_;
  std::vector<Row> savedRows_;  // the main screen's, while the alternate one shows
  bool alternate_ = false;
  Cursor cursor_;
  Cursor savedForAlternate_;
  std::vector<Cursor> saved_;
  size_t top_ = 0;
  size_t bottom_;
  bool insert_ = false;
  bool rewrites_ = false;
  size_t returnedFrom_ = SIZE_MAX;  // the cursor's column before the return just received  // the cursor moved back to the row's text start: text writes it anew

  // The parser's state.
  enum class State { Ground, Escape, EscapeIntermediate, CsiParams, String, StringEscape, Charset };
  State state_ = State::Ground;
  std::vector<size_t> params_;
  bool private_ = false;
  uint32_t utf8_ = 0;      // the code point so far
  int utf8Needed_ = 0;     // bytes still to come
  unsigned char utf8Low_ = 0x80, utf8High_ = 0xbf;
  std::string utf8Bytes_;  // of the character begun, shown byte by byte should it break off

  std::deque<std::string> kept_;
  uint64_t firstKept_ = 0;
  uint64_t lowestChanged_ = UINT64_MAX;
  bool firstFinishedMarked_ = false;
  uint64_t finishedAtMark_ = 0;
};

}  // namespace mirvale

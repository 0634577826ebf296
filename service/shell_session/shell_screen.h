#pragma once
// One line of a device's terminal as the device's output draws it, at the width the client
// announced: what the bytes are to a terminal (a character, UTF-8 ones whole; a control
// character; a whole control sequence, begun by ESC or the 8-bit CSI), and the screen they
// draw. The line spans rows of that width (auto-margin wrap); the cursor never leaves the last
// of them, as only text moves it down, so the rows above are final. Every step costs at most
// a row, and a row is drawn once, so a line costs time linear in its bytes and memory of a row
// beside what it shows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale {

// The client's terminal width, unless its settings say otherwise.
inline constexpr size_t kAnnouncedWidth = 80;

struct TerminalPiece {
  enum Kind { Character, Backspace, Tab, Sequence, Nothing };
  Kind kind = Nothing;
  size_t length = 0;         // bytes, whole (a sequence cut off by the text's end runs to it)
  char final = 0;            // of a CSI sequence; 0 for any other sequence
  bool privateMode = false;  // a CSI with '?', '<', '=' or '>' among its parameters
  size_t count = 0;          // a CSI's first parameter (0 when none)
};

// The piece that begins at text[at].
TerminalPiece NextPiece(std::string_view text, size_t at);

// Whether a byte continues a UTF-8 character begun before it, fed one byte after the other: the
// 8-bit CSI (0x9b) is one only where it continues none.
class Utf8Follower {
 public:
  bool Continues(unsigned char c);
  // A character begun is not whole yet.
  bool Expects() const { return needed_ > 0; }

 private:
  int needed_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xbf;
};

class LineScreen {
 public:
  // keepRows: the rows the cursor left are kept for Shown(); without, only where it stands counts.
  explicit LineScreen(size_t width = kAnnouncedWidth, bool keepRows = true);

  void Feed(std::string_view text);
  // One piece of text (text[at], as NextPiece gives it).
  void Apply(std::string_view text, size_t at, const TerminalPiece& piece);

  void Put(std::string_view character);
  // At the end of the row the character before the cursor goes; elsewhere the cursor moves back.
  void Backspace();
  void Left(size_t count);
  void Right(size_t count);  // not beyond what the row shows
  // 1 is the first; not beyond what the row shows. A return goes to 1: to the start of the row
  // the cursor is on, as a line wider than the screen wrapped.
  void Column(size_t column);
  void Tab();
  void EraseToEnd();
  // The row cleared (with the rows above: `display`); what follows starts at the row's start.
  void EraseRow(bool display);
  void EraseToCursor(bool display);

  // Moves back stop here and erasing keeps what stands before it, on this row.
  void SetFloor();
  // The cursor is back at or before the first character shown from the floor on; none shown
  // counts as back.
  bool BackAtFloorText() const;
  std::string ShownFromFloor() const;

  // The rows one after the other, trailing blanks kept; a tab stays a tab where the screen shows
  // its whole reach blank.
  std::string Shown() const;
  size_t Row() const { return row_; }

 private:
  size_t Floor() const { return floorSet_ && floorRow_ == row_ ? floorColumn_ : 0; }
  std::string Draw(size_t from) const;

  size_t width_;
  bool keepRows_;
  std::string above_;            // the rows the cursor left, drawn
  std::vector<uint32_t> cells_;  // the cursor's row
  size_t column_ = 0;            // width_: after the row's last column, before the wrap
  size_t row_ = 0;
  bool floorSet_ = false;
  size_t floorRow_ = 0;
  size_t floorColumn_ = 0;
};

}  // namespace mirvale

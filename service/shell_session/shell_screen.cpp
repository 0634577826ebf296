#include "service/shell_session/shell_screen.h"

#include <algorithm>

namespace mirvale {
namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kCsi = 0x9b;
constexpr unsigned char kBell = 0x07;
// A count in a control sequence beyond this moves no further than a row is wide anyway.
constexpr size_t kLargestCount = 1u << 20;
// Wider rows would let one erase cost more than the bytes that asked for it.
constexpr size_t kWidestRow = 1024;
constexpr size_t kTabStop = 8;
// A cell holds a byte (below 0x100), a UTF-8 character as 0x100 + its code point, or a tab.
constexpr uint32_t kTabStart = 0xfffffff0;  // where a tab began, on cells it made
constexpr uint32_t kTabFill = 0xfffffff1;   // the rest of its reach
constexpr uint32_t kCharacterBase = 0x100;

bool InRange(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }
unsigned char At(std::string_view text, size_t at) { return static_cast<unsigned char>(text[at]); }

// A CSI whose parameters begin at text[i]: parameters, intermediates, one final character.
TerminalPiece Csi(std::string_view text, size_t at, size_t i) {
  TerminalPiece piece{.kind = TerminalPiece::Sequence};
  bool first = true;  // only the first parameter counts
  for (; i < text.size() && InRange(At(text, i), 0x30, 0x3f); ++i) {
    const unsigned char c = At(text, i);
    if (c == ';') first = false;
    if (c == '?' || c == '<' || c == '=' || c == '>') piece.privateMode = true;
    if (first && InRange(c, '0', '9')) piece.count = std::min(kLargestCount, piece.count * 10 + (c - '0'));
  }
  while (i < text.size() && InRange(At(text, i), 0x20, 0x2f)) ++i;
  if (i >= text.size()) {
    piece.length = text.size() - at;
  } else if (InRange(At(text, i), 0x40, 0x7e)) {
    piece.final = text[i];
    piece.length = i + 1 - at;
  } else {
    piece.length = i - at;  // broken off: the next character is text again
  }
  return piece;
}

TerminalPiece Escape(std::string_view text, size_t at) {
  TerminalPiece piece{.kind = TerminalPiece::Sequence, .length = text.size() - at};
  size_t i = at + 1;
  if (i >= text.size()) return piece;
  const unsigned char kind = At(text, i);
  if (kind == '[') return Csi(text, at, i + 1);
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // A string: up to BEL (OSC) or the string terminator ESC backslash.
    for (++i; i < text.size(); ++i) {
      if (At(text, i) == kBell && kind == ']') return piece.length = i + 1 - at, piece;
      if (At(text, i) == kEscape && i + 1 < text.size() && text[i + 1] == '\\') return piece.length = i + 2 - at, piece;
    }
    return piece;
  }
  // Charset and mode switches: intermediates, then one final character.
  while (i < text.size() && InRange(At(text, i), 0x20, 0x2f)) ++i;
  if (i < text.size()) piece.length = InRange(At(text, i), 0x30, 0x7e) ? i + 1 - at : i - at;
  return piece;
}

// The bytes of the UTF-8 character at text[at]; 1 for any byte that begins none.
size_t CharacterLength(std::string_view text, size_t at) {
  Utf8Follower follower;
  follower.Continues(At(text, at));
  size_t length = 1;
  while (follower.Expects() && at + length < text.size()) {
    if (!follower.Continues(At(text, at + length))) return 1;
    ++length;
  }
  return follower.Expects() ? 1 : length;
}

uint32_t Cell(std::string_view character) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(character[i])); };
  switch (character.size()) {
    case 2: return kCharacterBase + ((byte(0) & 0x1f) << 6 | (byte(1) & 0x3f));
    case 3: return kCharacterBase + ((byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 | (byte(2) & 0x3f));
    case 4:
      return kCharacterBase +
             ((byte(0) & 0x07) << 18 | (byte(1) & 0x3f) << 12 | (byte(2) & 0x3f) << 6 | (byte(3) & 0x3f));
    default: return byte(0);
  }
}

void DrawCell(uint32_t cell, std::string& out) {
  if (cell < kCharacterBase) {
    out += static_cast<char>(cell);
    return;
  }
  const uint32_t point = cell - kCharacterBase;
  if (point < 0x800) {
    out += static_cast<char>(0xc0 | point >> 6);
  } else if (point < 0x10000) {
    out += static_cast<char>(0xe0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3f));
  }
  out += static_cast<char>(0x80 | (point & 0x3f));
}

bool IsBlankCell(uint32_t cell) { return cell == ' ' || cell == kTabStart || cell == kTabFill; }

}  // namespace

bool Utf8Follower::Continues(unsigned char c) {
  if (needed_ > 0 && c >= low_ && c <= high_) {
    --needed_;
    low_ = 0x80;
    high_ = 0xbf;
    return true;
  }
  needed_ = 0;
  low_ = 0x80;
  high_ = 0xbf;
  if (InRange(c, 0xc2, 0xdf)) {
    needed_ = 1;
  } else if (InRange(c, 0xe0, 0xef)) {
    needed_ = 2;
    if (c == 0xe0) low_ = 0xa0;
    if (c == 0xed) high_ = 0x9f;
  } else if (InRange(c, 0xf0, 0xf4)) {
    needed_ = 3;
    if (c == 0xf0) low_ = 0x90;
    if (c == 0xf4) high_ = 0x8f;
  }
  return false;
}

TerminalPiece NextPiece(std::string_view text, size_t at) {
  const unsigned char c = At(text, at);
  if (c == kEscape) return Escape(text, at);
  if (c == kCsi) return Csi(text, at, at + 1);
  if (c == '\b') return {.kind = TerminalPiece::Backspace, .length = 1};
  if (c == '\t') return {.kind = TerminalPiece::Tab, .length = 1};
  if (c < 0x20 || c == 0x7f) return {.kind = TerminalPiece::Nothing, .length = 1};
  return {.kind = TerminalPiece::Character, .length = c < 0x80 ? 1 : CharacterLength(text, at)};
}

LineScreen::LineScreen(size_t width, bool keepRows)
    : width_(std::clamp<size_t>(width, 1, kWidestRow)), keepRows_(keepRows) {}

void LineScreen::Feed(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const TerminalPiece piece = NextPiece(text, at);
    Apply(text, at, piece);
    at += piece.length;
  }
}

void LineScreen::Apply(std::string_view text, size_t at, const TerminalPiece& piece) {
  switch (piece.kind) {
    case TerminalPiece::Character: Put(text.substr(at, piece.length)); return;
    case TerminalPiece::Backspace: Backspace(); return;
    case TerminalPiece::Tab: Tab(); return;
    case TerminalPiece::Nothing:
      if (text[at] == '\r') Column(1);
      return;
    case TerminalPiece::Sequence: break;
  }
  if (piece.privateMode) return;
  const size_t moves = std::max<size_t>(piece.count, 1);
  switch (piece.final) {
    case 'D': Left(moves); break;
    case 'C': Right(moves); break;
    case 'G': Column(moves); break;
    case 'K':
    case 'J': {
      const bool display = piece.final == 'J';
      if (piece.count == 0)
        EraseToEnd();
      else if (piece.count == 1)
        EraseToCursor(display);
      else if (piece.count == 2 || (display && piece.count == 3))
        EraseRow(display);
      break;
    }
    default: break;  // colours, modes, scrolling: nothing on the line changes
  }
}

void LineScreen::Put(std::string_view character) {
  if (column_ >= width_) {
    // Auto-margin wrap: the row is final.
    if (keepRows_) above_ += Draw(0);
    cells_.clear();
    column_ = 0;
    ++row_;
  }
  const uint32_t cell = Cell(character);
  if (column_ < cells_.size())
    cells_[column_] = cell;
  else
    cells_.push_back(cell);
  ++column_;
}

void LineScreen::Backspace() {
  if (column_ <= Floor()) return;
  if (column_ == cells_.size()) cells_.pop_back();
  --column_;
}

void LineScreen::Left(size_t count) { column_ = std::max(Floor(), column_ - std::min(count, column_)); }

void LineScreen::Right(size_t count) {
  const size_t limit = std::min(cells_.size(), width_ - 1);
  if (column_ < limit) column_ = std::min(column_ + count, limit);
}

void LineScreen::Column(size_t column) {
  column_ = std::max(Floor(), std::min({column == 0 ? 0 : column - 1, cells_.size(), width_ - 1}));
}

void LineScreen::Tab() {
  if (column_ + 1 >= width_) return;
  const size_t stop = std::min(width_ - 1, (column_ / kTabStop + 1) * kTabStop);
  // Cells beyond the row's end are the tab's; what it passes over stays.
  bool first = true;
  for (; column_ < stop; ++column_) {
    if (column_ < cells_.size()) continue;
    cells_.push_back(first ? kTabStart : kTabFill);
    first = false;
  }
}

void LineScreen::EraseToEnd() {
  if (column_ < cells_.size()) cells_.resize(column_);
}

// As the text is trimmed when judged, the cursor may go to the row's start: what follows starts
// where the text did, as a listing's lines do.
void LineScreen::EraseRow(bool display) {
  cells_.resize(std::min(cells_.size(), Floor()));
  column_ = Floor();
  if (display && !floorSet_) above_.clear();
}

void LineScreen::EraseToCursor(bool display) {
  for (size_t i = Floor(); i < std::min(column_ + 1, cells_.size()); ++i) cells_[i] = ' ';
  if (display && !floorSet_) above_.clear();
}

void LineScreen::SetFloor() {
  floorSet_ = true;
  floorRow_ = row_;
  floorColumn_ = column_;
}

bool LineScreen::BackAtFloorText() const {
  if (!floorSet_ || floorRow_ != row_) return false;
  size_t visible = floorColumn_;
  while (visible < cells_.size() && IsBlankCell(cells_[visible])) ++visible;
  return visible == cells_.size() || column_ <= visible;
}

std::string LineScreen::ShownFromFloor() const {
  return floorSet_ && floorRow_ == row_ ? Draw(floorColumn_) : std::string();
}

std::string LineScreen::Shown() const { return above_ + Draw(0); }

std::string LineScreen::Draw(size_t from) const {
  std::string out;
  out.reserve(cells_.size());
  for (size_t i = from; i < cells_.size();) {
    const uint32_t cell = cells_[i];
    if (cell == kTabStart) {
      const size_t stop = std::min(width_ - 1, (i / kTabStop + 1) * kTabStop);
      size_t reach = i + 1;
      while (reach < stop && reach < cells_.size() && cells_[reach] == kTabFill) ++reach;
      if (reach == stop) {
        out += '\t';
        i = stop;
        continue;
      }
    }
    if (cell == kTabStart || cell == kTabFill)
      out += ' ';
    else
      DrawCell(cell, out);
    ++i;
  }
  return out;
}

}  // namespace mirvale

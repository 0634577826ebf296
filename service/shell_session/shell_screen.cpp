#include "service/shell_session/shell_screen.h"

#include <algorithm>
#include <utility>

namespace mirvale {
namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kCsi = 0x9b;
constexpr unsigned char kStringEnd = 0x9c;
// A count in a control sequence beyond this moves no further than a screen is large anyway.
constexpr size_t kLargestCount = 9999;
constexpr size_t kMostParams = 16;
// Larger screens would let one erase cost more than the bytes that asked for it.
constexpr size_t kLargestSide = 1024;
// With auto-wrap off a row goes on past the margin up to this; then it writes over its end.
constexpr size_t kLongestRow = 1 << 16;
constexpr size_t kTabStop = 8;
// A line drawn again changes in place while it is among this many screens of the last lines.
constexpr uint64_t kRedrawableRows = 4;
// Saved cursors, as nested saves keep them.
constexpr size_t kMostSaved = 16;

// A cell: a code point, a byte that began no UTF-8 character, or a mark.
constexpr uint32_t kRawByte = 0x110000;    // + the byte
constexpr uint32_t kStub = 0xfffffff0;     // the second column of a wide character
constexpr uint32_t kTabStart = 0xfffffff1;  // where a tab began, on cells it made
constexpr uint32_t kTabFill = 0xfffffff2;   // the rest of its reach
constexpr uint32_t kBlank = ' ';
constexpr uint32_t kGap = 0xfffffff3;  // a cell never written, before one written further right

bool InRange(uint32_t c, uint32_t low, uint32_t high) { return c >= low && c <= high; }

// Columns a code point takes: 2 for East Asian wide and fullwidth ones, 0 for combining marks
// and other characters of no width, else 1.
size_t Columns(uint32_t point) {
  static constexpr uint32_t kWide[][2] = {
      {0x1100, 0x115f},   {0x231a, 0x231b},   {0x2329, 0x232a},   {0x23e9, 0x23ec},   {0x2e80, 0x303e},
      {0x3041, 0x33ff},   {0x3400, 0x4dbf},   {0x4e00, 0x9fff},   {0xa000, 0xa4cf},   {0xa960, 0xa97f},
      {0xac00, 0xd7a3},   {0xf900, 0xfaff},   {0xfe10, 0xfe19},   {0xfe30, 0xfe6f},   {0xff00, 0xff60},
      {0xffe0, 0xffe6},   {0x1f300, 0x1f64f}, {0x1f900, 0x1f9ff}, {0x20000, 0x2fffd}, {0x30000, 0x3fffd}};
  static constexpr uint32_t kNone[][2] = {{0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a},
                                          {0x064b, 0x065f}, {0x200b, 0x200f}, {0x2028, 0x202e}, {0x2060, 0x2064},
                                          {0x20d0, 0x20ff}, {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f}, {0xfeff, 0xfeff}};
  for (const auto& range : kWide)
    if (InRange(point, range[0], range[1])) return 2;
  for (const auto& range : kNone)
    if (InRange(point, range[0], range[1])) return 0;
  return 1;
}

void Encode(uint32_t cell, std::string& out) {
  if (cell >= kRawByte) {
    out += static_cast<char>(cell - kRawByte);
  } else if (cell < 0x80) {
    out += static_cast<char>(cell);
  } else if (cell < 0x800) {
    out += static_cast<char>(0xc0 | cell >> 6);
    out += static_cast<char>(0x80 | (cell & 0x3f));
  } else if (cell < 0x10000) {
    out += static_cast<char>(0xe0 | cell >> 12);
    out += static_cast<char>(0x80 | (cell >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (cell & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | cell >> 18);
    out += static_cast<char>(0x80 | (cell >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (cell >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (cell & 0x3f));
  }
}

bool IsWide(uint32_t cell) { return cell < kRawByte && Columns(cell) == 2; }

// A row's cells as text; `tabs`: a tab whose reach the screen shows blank stays a tab.
void Draw(const std::vector<uint32_t>& cells, size_t width, size_t limit, bool tabs, std::string& out) {
  const size_t end = std::min(cells.size(), limit);
  for (size_t i = 0; i < end;) {
    const uint32_t cell = cells[i];
    if (cell == kTabStart && tabs) {
      size_t reach = i + 1;
      while (reach < end && cells[reach] == kTabFill) ++reach;
      if (reach == end || reach % kTabStop == 0 || reach == width - 1) {
        out += '\t';
        i = reach;
        continue;
      }
    }
    if (cell == kTabStart || cell == kTabFill || cell == kGap) {
      out += ' ';
    } else if (cell != kStub) {
      Encode(cell, out);
      if (IsWide(cell)) ++i;  // the stub, whatever was written on it since, does not show
    }
    ++i;
  }
}

}  // namespace

TerminalScreen::TerminalScreen(size_t width, size_t height)
    : width_(std::clamp<size_t>(width, 2, kLargestSide)),
      height_(std::clamp<size_t>(height, 2, kLargestSide)),
      rows_(height_),
      bottom_(height_ - 1) {
  // A terminal in use has scrolled its screen full: a device that writes at the bottom row,
  // where it assumes the cursor stands, writes where it does.
  cursor_.y = bottom_;
}

void TerminalScreen::Feed(std::string_view bytes) {
  for (char c : bytes) Byte(static_cast<unsigned char>(c));
}

void TerminalScreen::Byte(unsigned char c) {
  // Where the cursor stood before a return counts for a line feed right after it.
  if (c != '\r' && c != '\n' && c != 0) returnedFrom_ = SIZE_MAX;
  switch (state_) {
    case State::Ground: Ground(c); return;
    case State::Escape: Escape(c); return;
    case State::Charset: state_ = State::Ground; return;
    case State::EscapeIntermediate:
      if (c == kEscape) {
        state_ = State::Escape;
      } else if (c >= 0x30 && c <= 0x7e) {
        state_ = State::Ground;
      } else if (c < 0x20) {
        Control(c);
      }
      return;
    case State::String:
      // Strings (titles, device controls) show nothing; they end at BEL or the string terminator.
      if (c == 0x07 || c == kStringEnd) state_ = State::Ground;
      if (c == kEscape) state_ = State::StringEscape;
      return;
    case State::StringEscape: state_ = c == '\\' ? State::Ground : State::String; return;
    case State::CsiParams:
      if (c >= '0' && c <= '9') {
        if (params_.empty()) params_.push_back(0);
        params_.back() = std::min(kLargestCount, params_.back() * 10 + (c - '0'));
      } else if (c == ';' || c == ':') {
        if (params_.empty()) params_.push_back(0);
        if (params_.size() < kMostParams) params_.push_back(0);
      } else if (c == '?' || c == '<' || c == '=' || c == '>') {
        private_ = true;
      } else if (c >= 0x20 && c <= 0x2f) {
        // intermediates: the final character still ends it
      } else if (c >= 0x40 && c <= 0x7e) {
        state_ = State::Ground;
        Csi(c);
      } else if (c == kEscape) {
        state_ = State::Escape;
      } else if (c == 0x18 || c == 0x1a) {
        state_ = State::Ground;
      } else if (c < 0x20) {
        Control(c);
      } else {
        state_ = State::Ground;  // broken off: the byte is text again
        Ground(c);
      }
      return;
  }
}

void TerminalScreen::Ground(unsigned char c) {
  if (utf8Needed_ > 0) {
    if (c >= utf8Low_ && c <= utf8High_) {
      utf8_ = utf8_ << 6 | (c & 0x3f);
      utf8Bytes_ += static_cast<char>(c);
      utf8Low_ = 0x80;
      utf8High_ = 0xbf;
      if (--utf8Needed_ == 0) {
        utf8Bytes_.clear();
        const size_t columns = Columns(utf8_);
        if (columns > 0) Print(utf8_, columns);
      }
      return;
    }
    // Broken off: its bytes show as they came, and this one is judged anew.
    utf8Needed_ = 0;
    for (char b : std::exchange(utf8Bytes_, {})) Print(kRawByte + static_cast<unsigned char>(b), 1);
  }
  if (c == kEscape) {
    state_ = State::Escape;
  } else if (c == kCsi) {
    state_ = State::CsiParams;
    params_.clear();
    private_ = false;
  } else if (c < 0x20 || c == 0x7f) {
    Control(c);
  } else if (c < 0x80) {
    Print(c, 1);
  } else if (InRange(c, 0xc2, 0xf4)) {
    utf8Bytes_.assign(1, static_cast<char>(c));
    utf8Low_ = 0x80;
    utf8High_ = 0xbf;
    if (c <= 0xdf) {
      utf8Needed_ = 1;
      utf8_ = c & 0x1f;
    } else if (c <= 0xef) {
      utf8Needed_ = 2;
      utf8_ = c & 0x0f;
      if (c == 0xe0) utf8Low_ = 0xa0;
      if (c == 0xed) utf8High_ = 0x9f;
    } else {
      utf8Needed_ = 3;
      utf8_ = c & 0x07;
      if (c == 0xf0) utf8Low_ = 0x90;
      if (c == 0xf4) utf8High_ = 0x8f;
    }
  } else {
    Print(kRawByte + c, 1);
  }
}

void TerminalScreen::Control(unsigned char c) {
  // A move back rewrites the row only for the text right after it (what draws nothing aside).
  if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') rewrites_ = false;
  switch (c) {
    case '\b': Back(1); return;
    case '\t': Tab(); return;
    case '\n':
    case '\v':
    case '\f': LineFeed(); return;
    case '\r':
      returnedFrom_ = cursor_.x;
      cursor_.x = 0;
      return;
    default: return;  // NUL, BEL, shifts and the rest show nothing
  }
}

void TerminalScreen::Escape(unsigned char c) {
  state_ = State::Ground;
  if (c == '7' || c == '8' || c == 'D' || c == 'E' || c == 'M' || c == 'c') rewrites_ = false;
  switch (c) {
    case '[':
      state_ = State::CsiParams;
      params_.clear();
      private_ = false;
      return;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_': state_ = State::String; return;
    case '(':
    case ')':
    case '*':
    case '+':
    case '#':
    case '%': state_ = State::Charset; return;
    case '7': SaveCursor(); return;
    case '8': RestoreCursor(); return;
    case 'D':
      Finish(cursor_.y);
      Index();
      return;
    case 'E': LineFeed(); return;
    case 'M': ReverseIndex(); return;
    case 'c': Reset(); return;
    case kEscape: state_ = State::Escape; return;
    default:
      if (c >= 0x20 && c <= 0x2f) state_ = State::EscapeIntermediate;
      if (c < 0x20) Control(c);
      return;
  }
}

size_t TerminalScreen::Param(size_t index, size_t otherwise) const {
  const size_t value = index < params_.size() ? params_[index] : 0;
  return value == 0 ? otherwise : value;
}

void TerminalScreen::Csi(unsigned char final) {
  if (!private_ && std::string_view("mnchl").find(static_cast<char>(final)) == std::string_view::npos) rewrites_ = false;
  if (private_) {
    if (final == 'h' || final == 'l') Mode(final == 'h');
    return;
  }
  const size_t n = Param(0);
  switch (final) {
    case '@': InsertCharacters(n); return;
    case 'A': Up(n); return;
    case 'B':
    case 'e': Down(n); return;
    case 'C':
    case 'a': Forward(n); return;
    case 'D': Back(n); return;
    case 'E':
      Down(n);
      cursor_.x = 0;
      return;
    case 'F':
      Up(n);
      cursor_.x = 0;
      return;
    case 'G':
    case '`':
      cursor_.x = n - 1;
      ClampX();
      return;
    case 'H':
    case 'f': Position(Param(0), Param(1)); return;
    case 'd': ToLine(n); return;
    case 'J': EraseInDisplay(Param(0, 0)); return;
    case 'K': EraseInLine(Param(0, 0)); return;
    case 'L': InsertLines(n); return;
    case 'M': DeleteLines(n); return;
    case 'P': DeleteCharacters(n); return;
    case 'X': EraseCharacters(n); return;
    case 'S':
      for (size_t i = 0; i < std::min(n, height_); ++i) ScrollUp(top_, bottom_);
      return;
    case 'T':
      for (size_t i = 0; i < std::min(n, height_); ++i) ScrollDown(top_, bottom_);
      return;
    case 'r': {
      const size_t top = Param(0) - 1;
      const size_t bottom = std::min(Param(1, height_), height_) - 1;
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
        Position(1, 1);
      }
      return;
    }
    case 's': SaveCursor(); return;
    case 'u': RestoreCursor(); return;
    case 'h':
    case 'l':
      for (size_t mode : params_)
        if (mode == 4) insert_ = final == 'h';
      return;
    default: return;  // colours, reports, tab stops and the rest show nothing
  }
}

void TerminalScreen::Mode(bool set) {
  for (size_t mode : params_) {
    if (mode == 6 || mode == 47 || mode == 1047 || mode == 1049) rewrites_ = false;
    switch (mode) {
      case 6:
        cursor_.origin = set;
        Position(1, 1);
        break;
      case 7: cursor_.wrap = set; break;
      case 47:
      case 1047: Alternate(set, false); break;
      case 1049: Alternate(set, true); break;
      default: break;
    }
  }
}

void TerminalScreen::Print(uint32_t cell, size_t cellWidth) {
  if (std::exchange(rewrites_, false)) EraseInLine(0);
  if (cursor_.x >= width_ && cursor_.wrap) Wrap();
  Row& row = rows_[cursor_.y];
  size_t x = cursor_.x;
  if (x >= width_) {
    // Auto-wrap off: the row goes on past the margin, up to a bound.
    x = std::max(x, row.cells.size());
    if (x >= kLongestRow) x = kLongestRow - 1;
  }
  if (insert_ && x < row.cells.size()) {
    row.cells.insert(row.cells.begin() + static_cast<long>(x), cellWidth, kBlank);
    if (row.cells.size() > width_ && cursor_.wrap) row.cells.resize(width_);
  }
  if (row.cells.size() < x + cellWidth) row.cells.resize(std::min(x + cellWidth, std::max(width_, x + 1)), kGap);
  row.cells[x] = cell;
  if (cellWidth == 2 && x + 1 < row.cells.size()) row.cells[x + 1] = kStub;
  cursor_.x = x >= width_ ? x + 1 : std::min(x + cellWidth, width_);
}

void TerminalScreen::Wrap() {
  rows_[cursor_.y].wrapped = true;
  cursor_.x = 0;
  if (cursor_.y == bottom_)
    ScrollUp(top_, bottom_);
  else if (cursor_.y + 1 < height_)
    ++cursor_.y;
}

void TerminalScreen::Index() {
  if (cursor_.y == bottom_)
    ScrollUp(top_, bottom_);
  else if (cursor_.y + 1 < height_)
    ++cursor_.y;
}

void TerminalScreen::ReverseIndex() {
  if (cursor_.y == top_)
    ScrollDown(top_, bottom_);
  else
    Up(1);
}

void TerminalScreen::LineFeed() {
  Finish(cursor_.y);
  // The line feed left the row: what auto-wrap joined ends here.
  rows_[cursor_.y].wrapped = false;
  Index();
  cursor_.x = 0;
}

void TerminalScreen::Tab() {
  size_t stop = (cursor_.x / kTabStop + 1) * kTabStop;
  if (stop >= width_) stop = width_ - 1;
  std::vector<uint32_t>& cells = rows_[cursor_.y].cells;
  // Cells beyond the row's text are the tab's; what it passes over stays.
  for (size_t x = cells.size(); x < stop; ++x) cells.push_back(x == cursor_.x ? kTabStart : kTabFill);
  cursor_.x = stop;
}

void TerminalScreen::Back(size_t count) {
  if (cursor_.x >= width_) cursor_.x = width_ - 1;
  cursor_.x -= std::min(count, cursor_.x);
  const std::vector<uint32_t>& cells = rows_[cursor_.y].cells;
  const auto text = std::find_if(cells.begin(), cells.end(), [](uint32_t cell) {
    return cell != kBlank && cell != kGap && cell != kTabStart && cell != kTabFill && cell != kStub;
  });
  rewrites_ = cursor_.x <= static_cast<size_t>(text - cells.begin());
}

void TerminalScreen::Forward(size_t count) {
  cursor_.x = std::min(cursor_.x + count, width_ - 1);
}

void TerminalScreen::Up(size_t count) {
  cursor_.y = cursor_.y >= top_ + count ? cursor_.y - count : top_;
}

void TerminalScreen::Down(size_t count) { cursor_.y = std::min(cursor_.y + count, bottom_); }

void TerminalScreen::Position(size_t line, size_t column) {
  size_t y = std::max<size_t>(line, 1) - 1;
  if (cursor_.origin) {
    y += top_;
    if (y > bottom_) return;
  }
  cursor_.x = std::max<size_t>(column, 1) - 1;
  cursor_.y = y;
  ClampX();
  ClampY();
}

void TerminalScreen::ToLine(size_t line) {
  cursor_.y = line - 1 + (cursor_.origin ? top_ : 0);
  ClampY();
}

void TerminalScreen::ClampY() {
  const size_t top = cursor_.origin ? top_ : 0;
  const size_t bottom = cursor_.origin ? bottom_ : height_ - 1;
  cursor_.y = std::clamp(cursor_.y, top, bottom);
}

void TerminalScreen::EraseInLine(size_t how) {
  std::vector<uint32_t>& cells = rows_[cursor_.y].cells;
  if (how == 0) {
    if (cursor_.x < cells.size()) cells.resize(cursor_.x);
  } else if (how == 1) {
    std::fill(cells.begin(), cells.begin() + static_cast<long>(std::min(cells.size(), cursor_.x + 1)), kBlank);
  } else if (how == 2) {
    cells.clear();
    cursor_.x = 0;
  }
}

void TerminalScreen::EraseInDisplay(size_t how) {
  if (how == 0) {
    for (size_t y = cursor_.y + 1; y < height_; ++y) Clear(rows_[y]);
    EraseInLine(0);
  } else if (how == 1) {
    for (size_t y = 0; y < cursor_.y; ++y) Clear(rows_[y]);
    EraseInLine(1);
  } else if (how == 2 || how == 3) {
    for (Row& row : rows_) Clear(row);
  }
}

void TerminalScreen::InsertCharacters(size_t count) {
  std::vector<uint32_t>& cells = rows_[cursor_.y].cells;
  if (cursor_.x >= cells.size()) return;
  cells.insert(cells.begin() + static_cast<long>(cursor_.x), std::min(count, width_), kBlank);
  if (cells.size() > width_) cells.resize(width_);
}

void TerminalScreen::DeleteCharacters(size_t count) {
  std::vector<uint32_t>& cells = rows_[cursor_.y].cells;
  if (cursor_.x >= cells.size()) return;
  cells.erase(cells.begin() + static_cast<long>(cursor_.x),
              cells.begin() + static_cast<long>(std::min(cells.size(), cursor_.x + count)));
}

void TerminalScreen::EraseCharacters(size_t count) {
  std::vector<uint32_t>& cells = rows_[cursor_.y].cells;
  for (size_t x = cursor_.x; x < std::min({cells.size(), cursor_.x + count, width_}); ++x) cells[x] = kBlank;
}

void TerminalScreen::InsertLines(size_t count) {
  if (cursor_.y < top_ || cursor_.y > bottom_) return;
  for (size_t i = 0; i < std::min(count, bottom_ + 1 - cursor_.y); ++i) ScrollDown(cursor_.y, bottom_);
  cursor_.x = 0;
}

void TerminalScreen::DeleteLines(size_t count) {
  if (cursor_.y < top_ || cursor_.y > bottom_) return;
  for (size_t i = 0; i < std::min(count, bottom_ + 1 - cursor_.y); ++i) {
    // A deleted row is no row scrolled off: it goes without being finished.
    std::rotate(rows_.begin() + static_cast<long>(cursor_.y), rows_.begin() + static_cast<long>(cursor_.y) + 1,
                rows_.begin() + static_cast<long>(bottom_) + 1);
    Clear(rows_[bottom_]);
  }
  cursor_.x = 0;
}

// The top row leaves the region: finished, unless auto-wrap goes on with its line below, which
// then carries it.
void TerminalScreen::ScrollUp(size_t top, size_t bottom) {
  Row& leaving = rows_[top];
  if (leaving.wrapped && top < bottom) {
    Row& next = rows_[top + 1];
    std::string carried = std::move(leaving.carried);
    Draw(leaving.cells, width_, SIZE_MAX, true, carried);
    next.carried = std::move(carried);
    next.line = leaving.line;
    next.finishedAs = std::move(leaving.finishedAs);
    next.marked = next.marked || leaving.marked;
  } else {
    Finish(top);
  }
  std::rotate(rows_.begin() + static_cast<long>(top), rows_.begin() + static_cast<long>(top) + 1,
              rows_.begin() + static_cast<long>(bottom) + 1);
  Clear(rows_[bottom]);
  if (top > 0) rows_[top - 1].wrapped = false;
}

void TerminalScreen::ScrollDown(size_t top, size_t bottom) {
  std::rotate(rows_.begin() + static_cast<long>(top), rows_.begin() + static_cast<long>(bottom),
              rows_.begin() + static_cast<long>(bottom) + 1);
  Clear(rows_[top]);
  if (top > 0) rows_[top - 1].wrapped = false;
  rows_[bottom].wrapped = false;
}

void TerminalScreen::Clear(Row& row) { row = Row(); }

void TerminalScreen::Alternate(bool enter, bool saveCursor) {
  if (enter == alternate_) return;
  alternate_ = enter;
  if (enter) {
    if (saveCursor) savedForAlternate_ = cursor_;
    savedRows_ = std::exchange(rows_, std::vector<Row>(height_));
  } else {
    rows_ = std::exchange(savedRows_, {});
    if (saveCursor) cursor_ = savedForAlternate_;
  }
}

void TerminalScreen::Reset() {
  for (Row& row : rows_) Clear(row);
  savedRows_.clear();
  alternate_ = false;
  cursor_ = Cursor();
  saved_.clear();
  top_ = 0;
  bottom_ = height_ - 1;
  insert_ = false;
}

void TerminalScreen::SaveCursor() {
  if (saved_.size() == kMostSaved) saved_.erase(saved_.begin());
  saved_.push_back(cursor_);
}

void TerminalScreen::RestoreCursor() {
  if (saved_.empty()) {
    cursor_.origin = false;
    Position(1, 1);
    return;
  }
  const Cursor saved = saved_.back();
  saved_.pop_back();
  cursor_.x = saved.x;
  cursor_.y = saved.y;
  cursor_.origin = cursor_.origin || saved.origin;
  cursor_.wrap = cursor_.wrap || saved.wrap;
  ClampX();
  cursor_.y = std::clamp(cursor_.y, top_, bottom_);
}

size_t TerminalScreen::LineStart(size_t y) const {
  while (y > 0 && rows_[y - 1].wrapped) --y;
  return y;
}

size_t TerminalScreen::LineEnd(size_t y) const {
  while (y + 1 < height_ && rows_[y].wrapped) ++y;
  return y;
}

std::string TerminalScreen::Render(size_t first, size_t last, size_t column) const {
  std::string out = rows_[first].carried;
  for (size_t y = first; y <= last; ++y)
    Draw(rows_[y].cells, width_, y == last ? RightPromptAt(rows_[y].cells, column) : SIZE_MAX, true, out);
  return out;
}

// Text the device drew right of `column` past cells it never wrote (a shell's right prompt, a
// clock) is no part of the line typed or written at `column`: where it begins; else no limit.
size_t TerminalScreen::RightPromptAt(const std::vector<uint32_t>& cells, size_t column) {
  if (column >= cells.size() || cells[column] != kGap) return SIZE_MAX;
  size_t after = column;
  while (after < cells.size() && cells[after] == kGap) ++after;
  return after < cells.size() ? column : SIZE_MAX;
}

void TerminalScreen::Finish(size_t y) {
  const size_t first = LineStart(y);
  const size_t last = LineEnd(y);
  Row& row = rows_[first];
  std::string text = Render(first, last, y != cursor_.y ? SIZE_MAX : returnedFrom_ != SIZE_MAX ? returnedFrom_ : cursor_.x);
  text.erase(text.find_last_not_of(' ') + 1);  // blanks at a finished line's end show as none
  if (row.line != kNoLine && text == row.finishedAs) return;
  if (row.line >= 0) {
    const auto number = static_cast<uint64_t>(row.line);
    kept_[number - firstKept_] = text;
    lowestChanged_ = std::min(lowestChanged_, number);
    row.finishedAs = std::move(text);
    return;
  }
  if (text.empty()) return;  // an empty row is no line
  bool marked = false;
  for (size_t i = first; i <= last; ++i) marked = marked || rows_[i].marked;
  if (Finished() == finishedAtMark_) firstFinishedMarked_ = marked;
  row.line = static_cast<int64_t>(Finished());
  row.finishedAs = text;
  kept_.push_back(std::move(text));
  Finalize();
}

void TerminalScreen::KeepFrom(uint64_t number) {
  // A line a row still shows may be drawn again.
  for (const std::vector<Row>* rows : {&rows_, &savedRows_})
    for (const Row& row : *rows)
      if (row.line >= 0) number = std::min(number, static_cast<uint64_t>(row.line));
  while (firstKept_ < number && !kept_.empty()) {
    kept_.pop_front();
    ++firstKept_;
  }
}

// Rows showing lines long past are final: drawn again, they are new lines. Looked at once a
// screen of lines, so that whatever the reads, the same lines stay redrawable.
void TerminalScreen::Finalize() {
  if (Finished() % height_ != 0) return;
  const uint64_t redrawable = Finished() - std::min<uint64_t>(Finished(), kRedrawableRows * height_);
  for (std::vector<Row>* rows : {&rows_, &savedRows_})
    for (Row& row : *rows)
      if (row.line >= 0 && static_cast<uint64_t>(row.line) < redrawable) row.line = kFinalLine;
}

void TerminalScreen::Mark() {
  for (Row& row : rows_) row.marked = false;
  for (size_t y = LineStart(cursor_.y); y <= LineEnd(cursor_.y); ++y) rows_[y].marked = true;
  firstFinishedMarked_ = false;
  finishedAtMark_ = Finished();
  lowestChanged_ = UINT64_MAX;
}

bool TerminalScreen::CursorOnMarked() const {
  for (size_t y = LineStart(cursor_.y); y <= LineEnd(cursor_.y); ++y)
    if (rows_[y].marked) return true;
  return false;
}

std::string TerminalScreen::CursorLine() const {
  return Render(LineStart(cursor_.y), LineEnd(cursor_.y), cursor_.y == LineEnd(cursor_.y) ? cursor_.x : SIZE_MAX);
}

std::vector<std::string> TerminalScreen::Display() const {
  std::vector<std::string> shown;
  for (const Row& row : rows_) {
    std::string text;
    Draw(row.cells, width_, width_, false, text);
    text.erase(text.find_last_not_of(' ') + 1);
    shown.push_back(std::move(text));
  }
  return shown;
}

}  // namespace mirvale

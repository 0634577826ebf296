/*
 * Decodes the archive format from a borrowed byte view, little-endian, checking each read against
 * the bytes left and throwing ArchiveError rather than reading past the end. BeginObject reads a
 * tag that either introduces a class by schema and name or names a class read earlier by its
 * index. Each class and each object takes the next index, in the writer's order, so the tags
 * resolve alike on both sides. A reader built from an ArchivePosition starts with that position's
 * classes and next index.
 */
#include "common/archive_reader.h"

#include <algorithm>

#include "common/ansi_code_page.h"
#include "common/archive_limits.h"

namespace mirvale {

namespace {

constexpr uint16_t kUtf16Marker = 0xFFFE;

}  // namespace

ArchiveReader::ArchiveReader(std::string_view bytes, const ArchivePosition& start)
    : bytes_(bytes), nextIndex_(start.nextIndex) {
  for (size_t id = 1; id < start.classIndex.size(); ++id)
    if (start.classIndex[id] != 0) classes_.emplace_back(start.classIndex[id], static_cast<ClassId>(id));
  // The position lists classes in class order, but lower_bound in BeginObject needs rising
  // indexes; ReadNewClass then appends at nextIndex_, which only grows.
  std::sort(classes_.begin(), classes_.end());
}

void ArchiveReader::Need(size_t count) const {
  if (count > Remaining()) throw ArchiveError("unexpected end of file");
}

uint8_t ArchiveReader::ReadByte() {
  Need(1);
  return static_cast<uint8_t>(bytes_[position_++]);
}

uint16_t ArchiveReader::ReadWord() {
  Need(2);
  uint16_t low = ReadByte();
  uint16_t high = ReadByte();
  // Low byte first: bytes 0x34 then 0x12 give 0x1234.
  return static_cast<uint16_t>(low | (high << 8));
}

uint32_t ArchiveReader::ReadDword() {
  Need(4);
  uint32_t low = ReadWord();
  uint32_t high = ReadWord();
  return low | (high << 16);
}

uint32_t ArchiveReader::ReadCount() {
  uint16_t count = ReadWord();
  if (count != 0xFFFF) return count;
  return ReadDword();
}

// The length of a text in one of its three forms, or the marker of the wide form.
ArchiveReader::TextLength ArchiveReader::ReadTextLength() {
  uint8_t first = ReadByte();
  // A first byte below 0xFF is the length itself. After 0xFF comes a word that is either the
  // length, the wide marker 0xFFFE, or 0xFFFF followed by a dword.
  if (first != 0xFF) return {first, false};
  uint16_t second = ReadWord();
  if (second == kUtf16Marker) return {0, true};
  if (second != 0xFFFF) return {second, false};
  return {ReadDword(), false};
}

std::string ArchiveReader::ReadText() {
  TextLength length = ReadTextLength();
  if (length.wide) return ReadUtf16Text();
  // Checked before the string is built, so a length beyond the buffer never allocates.
  Need(length.count);
  std::string text(bytes_.substr(position_, length.count));
  position_ += length.count;
  return text;
}

// Files of these programs never hold this form; it is read for older writers.
std::string ArchiveReader::ReadUtf16Text() {
  TextLength length = ReadTextLength();
  if (length.wide) throw ArchiveError("nested wide-text marker");
  // Each unit takes two bytes; dividing Remaining avoids overflow in count * 2 and rejects the
  // count before reserve.
  if (length.count > Remaining() / 2) throw ArchiveError("unexpected end of file");
  std::string text;
  text.reserve(length.count);
  for (uint32_t i = 0; i < length.count; ++i) {
    uint16_t unit = ReadWord();
    text.push_back(WideToAnsi(unit));
  }
  return text;
}

void ArchiveReader::TakeIndex() {
  if (nextIndex_ >= kMaxArchiveIndex) throw ArchiveError("too many objects in file");
  ++nextIndex_;
}

void ArchiveReader::TakeRecords(ClassId id, uint32_t count) {
  const size_t slot = static_cast<size_t>(id);
  // Summed in 64 bits over every map of the class, so many maps together cannot wrap past the cap.
  recordsTaken_[slot] += count;
  if (recordsTaken_[slot] > recordCaps_[slot]) {
    throw ArchiveError("more than " + std::to_string(recordCaps_[slot]) + " records of class " +
                       std::string(GetClassInfo(id).name));
  }
}

ClassId ArchiveReader::ReadNewClass() {
  uint16_t schema = ReadWord();
  uint16_t length = ReadWord();
  if (length >= kMaxClassNameLength) throw ArchiveError("class name too long");
  Need(length);
  std::string_view name = bytes_.substr(position_, length);
  position_ += length;
  auto id = FindClassByName(name);
  if (!id) throw ArchiveError("unknown class " + std::string(name));
  if (GetClassInfo(*id).schema != schema) throw ArchiveError("wrong schema for class " + std::string(name));
  // The class takes the current index; BeginObject then takes another for the object itself, as
  // ArchiveWriter::BeginObject does.
  classes_.emplace_back(nextIndex_, *id);
  TakeIndex();
  return *id;
}

void ArchiveReader::BeginObject(ClassId expected) {
  uint16_t word = ReadWord();
  ClassId id;
  if (word == kNewClassTag) {
    id = ReadNewClass();
  } else {
    // A kLongTag word is followed by the tag as a dword. A short tag keeps its low 15 bits and has
    // its class bit shifted up 16, so both forms are tested against kLongClassTagBit below.
    uint32_t tag = word == kLongTag ? ReadDword()
                                    : (word & 0x7FFFu) | (static_cast<uint32_t>(word & kClassTagBit) << 16);
    if (!(tag & kLongClassTagBit)) {
      // These programs store every object once: a null or a second reference to an object
      // already read would leave a record without data or with two owners.
      if (tag == 0) throw ArchiveError("null where a record is expected");
      throw ArchiveError("reference to an object already read");
    }
    const uint32_t index = tag & ~kLongClassTagBit;
    // Pairs compare by index first, so this lands on the entry for index whatever its class.
    auto found = std::lower_bound(classes_.begin(), classes_.end(), std::pair{index, ClassId{}});
    if (found == classes_.end() || found->first != index) throw ArchiveError("class index not read before");
    id = found->second;
  }
  if (id != expected) {
    throw ArchiveError("found " + std::string(GetClassInfo(id).name) + " where " +
                       std::string(GetClassInfo(expected).name) + " is expected");
  }
  TakeIndex();
}

}  // namespace mirvale

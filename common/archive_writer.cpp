/*
 * Encodes the archive format into an owned buffer in the forms ArchiveReader decodes:
 * little-endian numbers, escaped lengths and counts, and class tags. BeginObject writes a class's
 * name only where the position has no index for it, and takes indexes for class and object in the
 * same order the reader does. SkipWritten advances the position over bytes written elsewhere.
 */
#include "common/archive_writer.h"

#include "common/archive_error.h"
#include "common/archive_limits.h"

namespace mirvale {

void ArchiveWriter::WriteByte(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }

void ArchiveWriter::WriteWord(uint16_t value) {
  const char bytes[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
  bytes_.append(bytes, sizeof bytes);
}

void ArchiveWriter::WriteDword(uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 24)};
  bytes_.append(bytes, sizeof bytes);
}

void ArchiveWriter::WriteText(std::string_view text) {
  size_t length = text.size();
  if (length > UINT32_MAX) throw ArchiveError("text too long to store");
  // Lengths 0xFFFE and 0xFFFF cannot use the word form, because the reader takes those words as
  // the wide marker and the dword escape. For example, 300 is written FF 2C 01.
  if (length < 0xFF) {
    WriteByte(static_cast<uint8_t>(length));
  } else if (length < 0xFFFE) {
    WriteByte(0xFF);
    WriteWord(static_cast<uint16_t>(length));
  } else {
    WriteByte(0xFF);
    WriteWord(0xFFFF);
    WriteDword(static_cast<uint32_t>(length));
  }
  bytes_.append(text);
}

void ArchiveWriter::WriteCount(size_t count) {
  if (count > UINT32_MAX) throw ArchiveError("map too large to store");
  // 0xFFFF is the reader's escape, so that count goes long.
  if (count < 0xFFFF) {
    WriteWord(static_cast<uint16_t>(count));
  } else {
    WriteWord(0xFFFF);
    WriteDword(static_cast<uint32_t>(count));
  }
}

bool ArchiveWriter::SkipWritten(const ArchivePosition& from, const ArchivePosition& to) {
  if (position_.classIndex != from.classIndex) return false;
  // Objects' indexes are never written, only classes'. So when the skipped bytes name a class
  // first, the index that class took must be the one this writer would give it now.
  if (to.classIndex != from.classIndex && position_.nextIndex != from.nextIndex) return false;
  // Skips by the distance covered: at 10, going from 4 to 7 gives 13.
  const uint64_t next = uint64_t{position_.nextIndex} + (to.nextIndex - from.nextIndex);
  if (next > kMaxArchiveIndex) throw ArchiveError("too many objects for one file");
  position_.classIndex = to.classIndex;
  position_.nextIndex = static_cast<uint32_t>(next);
  return true;
}

uint32_t ArchiveWriter::TakeIndex() {
  if (position_.nextIndex >= kMaxArchiveIndex) throw ArchiveError("too many objects for one file");
  return position_.nextIndex++;
}

void ArchiveWriter::BeginObject(ClassId id) {
  uint32_t& class_index = position_.classIndex[static_cast<size_t>(id)];
  if (class_index == 0) {
    const ClassInfo& info = GetClassInfo(id);
    WriteWord(kNewClassTag);
    WriteWord(info.schema);
    WriteWord(static_cast<uint16_t>(info.name.size()));
    bytes_.append(info.name);
    class_index = TakeIndex();
  } else if (class_index < kLongTagThreshold) {
    WriteWord(static_cast<uint16_t>(kClassTagBit | class_index));
  } else {
    WriteWord(kLongTag);
    WriteDword(kLongClassTagBit | class_index);
  }
  TakeIndex();  // the object itself
}

}  // namespace mirvale

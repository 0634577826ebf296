/*
 * Writes files through a temporary file, a flush and a rename, and reads and appends whole files.
 * Reads and writes interrupted by a signal are retried, and each failure path keeps the errno of
 * the step that failed.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/operator_group.h"

namespace platform {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write moves past the bytes written, and the loop writes the rest.
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void SetFileGroup(int fd, FileGroup group) {
  if (group != FileGroup::Operators) return;
  // uid -1 leaves the owner unchanged. The result is ignored, so when the group is missing or the
  // call fails, the file keeps the writer's group.
  if (auto operators = OperatorGroupId()) (void)!fchown(fd, static_cast<uid_t>(-1), *operators);
}

std::optional<std::string> WriteTemporaryBeside(const std::string& path, std::string_view content, unsigned mode,
                                                FileGroup group, struct stat* written) {
  return WriteTemporaryBeside(path, std::span(&content, 1), mode, group, written);
}

std::optional<std::string> WriteTemporaryBeside(const std::string& path, std::span<const std::string_view> pieces,
                                                unsigned mode, FileGroup group, struct stat* written) {
  std::string temporary = path + ".tmp-XXXXXX";
  // mkstemp replaces the six X's in place and creates the file with mode 0600, hence the fchmod
  // after it.
  int fd = mkstemp(temporary.data());
  if (fd < 0) return std::nullopt;
  SetFileGroup(fd, group);
  bool ok = fchmod(fd, mode) == 0;
  // A large file goes to disk while the rest of it is written, so the flush waits for less.
  constexpr off_t kWritebackStep = off_t{1} << 20;
  off_t written_bytes = 0;
  off_t flushed = 0;
  for (std::string_view piece : pieces) {
    ok = ok && WriteAll(fd, piece);
    written_bytes += static_cast<off_t>(piece.size());
    // With pieces of 600 KiB and 600 KiB, 1200 KiB are unflushed after the second. That is at
    // least 1 MiB, so writeback of all of it starts and flushed moves to 1200 KiB.
    if (ok && written_bytes - flushed >= kWritebackStep) {
      sync_file_range(fd, flushed, written_bytes - flushed, SYNC_FILE_RANGE_WRITE);
      flushed = written_bytes;
    }
  }
  // The fsync happens before any rename, so the new name points at content already on disk.
  ok = ok && fsync(fd) == 0 && (!written || fstat(fd, written) == 0);
  int error = errno;
  // errno is saved before close can change it; a close that fails after an otherwise good write
  // reports its own errno.
  if (close(fd) != 0 && ok) ok = false, error = errno;
  if (ok) return temporary;
  unlink(temporary.c_str());
  // The caller may tell why (a full disk).
  errno = error;
  return std::nullopt;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, unsigned mode, FileGroup group) {
  return WriteFileAtomically(path, std::span(&content, 1), mode, group);
}

bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, unsigned mode,
                         FileGroup group) {
  const std::optional<std::string> temporary = WriteTemporaryBeside(path, pieces, mode, group);
  if (!temporary) return false;
  if (rename(temporary->c_str(), path.c_str()) == 0) return true;
  const int error = errno;
  // unlink may set errno, so the rename's errno is put back.
  unlink(temporary->c_str());
  errno = error;
  return false;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return content;
}

bool AppendToFile(const std::string& path, std::string_view text, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  // close runs even after a failed write, and either failure gives false.
  return (close(fd) == 0) && ok;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // stat follows links, so a dangling link or a path that cannot be looked up counts as absent.
  return stat(path.c_str(), &info) == 0;
}

}  // namespace platform

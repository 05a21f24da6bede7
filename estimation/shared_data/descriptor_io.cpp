/*
 * Moves whole buffers with one retry loop that all four functions share. Each passes in its own
 * system call; the positioned pair uses the running offset, and the plain pair ignores it.
 */
#include "descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace kald {

namespace {

// Calls step(bytes, count, offset) until `size` bytes have moved.
template <typename Byte, typename Step>
bool transfer_all(Byte* bytes, std::size_t size, off_t offset, Step step) {
  // A size of 0 succeeds without any system call.
  while (size > 0) {
    const ssize_t n = step(bytes, size, offset);
    // An interrupted call moved nothing, so it is repeated with the same arguments.
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure too, which ends a read at end of file instead of looping
    // forever.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

bool write_all(int fd, const void* data, std::size_t size) {
  return transfer_all(static_cast<const char*>(data), size, 0,
                      [fd](const char* p, std::size_t n, off_t) { return ::write(fd, p, n); });
}

bool read_all(int fd, void* data, std::size_t size) {
  return transfer_all(static_cast<char*>(data), size, 0,
                      [fd](char* p, std::size_t n, off_t) { return ::read(fd, p, n); });
}

bool write_all_at(int fd, const void* data, std::size_t size, off_t offset) {
  return transfer_all(
      static_cast<const char*>(data), size, offset,
      [fd](const char* p, std::size_t n, off_t at) { return ::pwrite(fd, p, n, at); });
}

bool read_all_at(int fd, void* data, std::size_t size, off_t offset) {
  return transfer_all(static_cast<char*>(data), size, offset,
                      [fd](char* p, std::size_t n, off_t at) { return ::pread(fd, p, n, at); });
}

}  // namespace kald

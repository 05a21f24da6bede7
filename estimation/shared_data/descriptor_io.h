// Whole transfers on a file descriptor: a read or write that moves fewer bytes than asked, or is
// interrupted by a signal, goes on until every byte has moved.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kald {

// True when all `size` bytes moved; false on an error or, for a read, on end of file first.
bool write_all(int fd, const void* data, std::size_t size);
bool read_all(int fd, void* data, std::size_t size);

// The same at byte `offset` of the file, leaving the file position alone.
bool write_all_at(int fd, const void* data, std::size_t size, off_t offset);
bool read_all_at(int fd, void* data, std::size_t size, off_t offset);

}  // namespace kald

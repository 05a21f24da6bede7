/*
 * Stores each numbered run's vector in a fixed block of 8000-byte records, so that runs can be
 * written and read back in any order at a computed offset. A register must be opened first; the
 * open locks the file before emptying it, and the destructor closes the file but leaves it on
 * disk. Store and retrieve share the same block arithmetic, so both need the same n for a given
 * file. Failures come back as ifail 1 with the text in `kalddata.errmsg`.
 */
#include "run_register.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "descriptor_io.h"
#include "kalddata.h"

namespace kald {

namespace {

constexpr double filler = 1.0e35;
constexpr std::size_t record_bytes = register_record_values * sizeof(double);

void set_message(std::string_view text) { kalddata.errmsg = text; }

// Rounds up: 1000 values take 1 record and 1001 take 2; n = 0 gives 1, because -1 / 1000 truncates
// to 0.
int records_per_run(int n) { return (n - 1) / register_record_values + 1; }

}  // namespace

run_register::~run_register() {
  if (fd_ >= 0) ::close(fd_);
}

void run_register::open(int& ifail, register_kind kind, std::string_view name) {
  ifail = 0;
  // A register that is already open lets go of its first file and lock here, leaving that file on
  // disk.
  close(false);
  name_ = std::string(trim_right(name));
  const std::string what = kind == register_kind::parameters ? "parameter" : "observation";
  const std::string heading = "Cannot open " + what + " parallel run queue file " + name_;
  // The file is emptied only once the lock is held, so a run that holds it keeps its vectors.
  const int fd = ::open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    set_message(heading + ".");
    ifail = 1;
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    set_message(errno == EWOULDBLOCK ? heading + ": another KALD run in this folder is using it."
                                     : heading + ".");
    ifail = 1;
    return;
  }
  if (::ftruncate(fd, 0) != 0) {
    ::close(fd);
    set_message(heading + ".");
    ifail = 1;
    return;
  }
  fd_ = fd;
}

void run_register::close(bool remove_file) {
  if (fd_ < 0) return;
  if (remove_file) ::unlink(name_.c_str());
  ::close(fd_);
  fd_ = -1;
}

void store_parallel_register_(int& ifail, int n, run_register& file, int i,
                              const KaldArray<double>& v, std::string_view name) {
  ifail = 0;
  const int r = records_per_run(n);
  std::array<double, register_record_values> record{};
  // Run 3 with n = 1500 has r = 2 and starts at record 5, byte offset 32000.
  long long p = static_cast<long long>(i - 1) * r + 1;
  for (int s = 0;; s += register_record_values, ++p) {
    const int e = std::min(s + register_record_values, n);
    std::size_t count = 0;
    for (int k = s + 1; k <= e; ++k) record[count++] = v(k);
    // Counts the slots left in the whole block, so it is below 1000 only in the last record: n =
    // 1500 gives 1000 after the first record, which adds nothing, and 500 after the second.
    const int fill = r * register_record_values - e;
    if (fill > 0 && fill < register_record_values) {
      std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(count), fill, filler);
      count += static_cast<std::size_t>(fill);
    }
    const off_t offset = static_cast<off_t>(p - 1) * static_cast<off_t>(record_bytes);
    if (i < 1 || !file.is_open() ||
        !write_all_at(file.descriptor(), record.data(), count * sizeof(double), offset)) {
      set_message("Parallel run management error: cannot store data in parallel run queue file " +
                  std::string(trim_right(name)) + ".");
      ifail = 1;
    }
    if (e >= n) return;
  }
}

void retrieve_parallel_register_(int& ifail, int n, run_register& file, int i, KaldArray<double>& v,
                                 std::string_view name) {
  ifail = 0;
  const int r = records_per_run(n);
  std::array<double, register_record_values> record{};
  long long p = static_cast<long long>(i - 1) * r + 1;
  for (int s = 0;; s += register_record_values, ++p) {
    const int e = std::min(s + register_record_values, n);
    const off_t offset = static_cast<off_t>(p - 1) * static_cast<off_t>(record_bytes);
    // Only the real values are read, so the filler never reaches v; when a read fails, v keeps its
    // old values for that record.
    const std::size_t count = static_cast<std::size_t>(std::max(e - s, 0));
    if (i < 1 || !file.is_open() ||
        !read_all_at(file.descriptor(), record.data(), count * sizeof(double), offset)) {
      set_message(
          "Parallel run management error: cannot retrieve data from parallel run queue file " +
          std::string(trim_right(name)) + ".");
      ifail = 1;
    } else {
      for (std::size_t k = 0; k < count; ++k) v(s + 1 + static_cast<int>(k)) = record[k];
    }
    if (e >= n) return;
  }
}

}  // namespace kald

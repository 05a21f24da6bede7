// The run register: parameter and observation vectors of numbered runs, kept in two files of
// 8000-byte records of raw doubles ("kald####.dap" and "kald####.dao").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kald_array.h"

namespace kald {

enum class register_kind { parameters, observations };

// One open register file. The open takes an exclusive advisory lock, so that a second
// estimation in the same folder is refused instead of overwriting this one's vectors; the
// lock goes with the file's closing or the process's end.
class run_register {
 public:
  run_register() = default;
  run_register(const run_register&) = delete;
  run_register& operator=(const run_register&) = delete;
  ~run_register();

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }

  // Creates the register in place of any older file of the name; ifail 1 with the open message
  // (or the in-use message) in `kalddata.errmsg`.
  void open(int& ifail, register_kind kind, std::string_view name);
  // Closes the file, deleting it when `remove_file`.
  void close(bool remove_file);

 private:
  int fd_ = -1;
  std::string name_;
};

// Values per record.
inline constexpr int register_record_values = 1000;

// Writes the n values of run i (records (i-1)·r+1 .. i·r, r = (n-1) div 1000 + 1), the last
// record filled up with 1.0e35. A record that cannot be written gives the store message; the
// remaining records are still written.
void store_parallel_register_(int& ifail, int n, run_register& file, int i,
                              const KaldArray<double>& v, std::string_view name);

// Reads the n values of run i back into v (1..n).
void retrieve_parallel_register_(int& ifail, int n, run_register& file, int i, KaldArray<double>& v,
                                 std::string_view name);

}  // namespace kald

// A table of a fixed number of entries whose indices are values read from input files (event
// numbers, precipitation record numbers, soil types). Entry 0 is spare by convention but lies
// inside the table. The entries are one separately allocated, zero-filled block, so the record
// that holds the table stays small; writers that take an index from a file go through at(),
// which refuses an index outside the table instead of writing past it.
//
// Entries are plain records whose zero bytes mean zero values; the block comes from calloc so
// that the pages of a large table that a run never touches cost nothing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "c_format.h"
#include "err_struct.h"

template <typename T, int64_t Entries>
class file_indexed_table {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr int64_t kEntries = Entries;
  static constexpr int64_t kLastIndex = Entries - 1;

  // `table_name` must outlive the table (a literal); it names the table in the refusal.
  explicit file_indexed_table(const char* table_name)
      : name_(table_name), entries_(static_cast<T*>(std::calloc(Entries, sizeof(T)))) {
    if (entries_ == nullptr) throw std::bad_alloc();
  }

  static constexpr bool contains(int64_t index) { return index >= 0 && index < Entries; }

  // Unchecked, for indices the caller has already checked.
  T& operator[](int64_t index) { return entries_[index]; }
  const T& operator[](int64_t index) const { return entries_[index]; }

  // The entry at `index`. An index outside the table appends a message naming the file (and
  // the line, when given) to the run's error record and throws the integer 400.
  T& at(int64_t index, const char* file, err_struct& err, int64_t line = 0) {
    if (!contains(index)) refuse(index, file, err, line);
    return entries_[index];
  }

  const char* name() const { return name_; }

 private:
  [[noreturn]] void refuse(int64_t index, const char* file, err_struct& err, int64_t line) const {
    const char* shown = file != nullptr ? file : "";
    if (line > 0) {
      err.message << c_format(
          "Error: index %ld on line %ld of file %s is outside the %s table "
          "(0 to %ld).\n",
          index, line, shown, name_, kLastIndex);
    } else {
      err.message << c_format("Error: index %ld in file %s is outside the %s table (0 to %ld).\n",
                              index, shown, name_, kLastIndex);
    }
    throw 400;
  }

  struct free_block {
    void operator()(T* block) const { std::free(block); }
  };

  const char* name_;
  std::unique_ptr<T[], free_block> entries_;
};

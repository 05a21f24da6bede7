// Growable arrays used from index 1 (cell, row slot or plane slot 0 spare) that keep shadow
// copies of their own pointers and counts. Before every resize the live values are compared
// with the shadows: a mismatch means something outside the array wrote over it, so the array
// prints a message, leaves its storage alone and throws the integer 400 rather than letting
// the caller write into storage that was never allocated.
//
// Growth is exact: every resize allocates precisely the new size, copies and releases the old
// storage, so a raw pointer taken through a conversion operator is invalid after growth.
// No member is synchronised; arrays are grown on the main thread outside parallel loops.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "c_format.h"

namespace veska_flex_detail {
inline void copy_name(char* target, const char* text) {
  std::strncpy(target, text != nullptr ? text : "", 49);
  target[49] = '\0';
}
}  // namespace veska_flex_detail

// ---- flex_array_1d ---------------------------------------------------------------------------

// A row of num_cells cells (indices 0 to num_cells). An out-of-range operator[] only raises
// bad_range, which the destructor reports; the access itself lands on a spare cell so that it
// never leaves the array's own storage.
template <typename T>
class flex_array_1d {
 public:
  T* shadow_cells = nullptr;
  long shadow_count = 0;
  T* cells = nullptr;
  long num_cells = 0;
  long fill_count = 0;
  char bad_range = 0;
  char name[50] = {};
  char start_at_zero = 0;

  explicit flex_array_1d(long n = 0) {
    if (n > 0) {
      cells = new T[n + 1];
      num_cells = n;
    }
    copy_pointers();
  }

  ~flex_array_1d() {
    if (bad_range) c_printf("Error: bad range addressed in array %s\n", name);
    delete[] cells;
  }

  flex_array_1d(const flex_array_1d&) = delete;

  // Copies cells 1 to the smaller count; sizes, cell 0, name and flags stay.
  flex_array_1d& operator=(const flex_array_1d& other) {
    if (this == &other) return *this;
    const long common = std::min(num_cells, other.num_cells);
    for (long i = 1; i <= common; ++i) cells[i] = other.cells[i];
    return *this;
  }

  // Grows by n cells (a negative n counts as 0), keeping cells 0 to the old count. New cells
  // of scalar types are left unset.
  void add_cells(long n) {
    if (!check_pointers()) throw 400;
    if (n < 0) n = 0;
    T* grown = new T[num_cells + n + 1];
    if (cells != nullptr) {
      std::copy(cells, cells + num_cells + 1, grown);
      delete[] cells;
    }
    cells = grown;
    num_cells += n;
    copy_pointers();
  }

  void add_cells(long n, const T& value) {
    const long old = num_cells;
    add_cells(n);
    for (long i = old + 1; i <= num_cells; ++i) cells[i] = value;
  }

  // Appends into the room made by add_cells; past num_cells nothing is stored and only
  // bad_range is raised.
  void add_value(const T& value) {
    if (fill_count + 1 > num_cells || cells == nullptr) {
      bad_range = 1;
      return;
    }
    ++fill_count;
    cells[fill_count] = value;
  }

  T& operator[](long i) {
    const long k = start_at_zero ? i + 1 : i;
    if (k < 0 || k > num_cells || cells == nullptr) {
      bad_range = 1;
      return spare_;
    }
    return cells[k];
  }

  operator T*() { return cells; }

  void set_name(const char* text) { veska_flex_detail::copy_name(name, text); }
  long get_num_cells() const { return num_cells; }
  void set_start_at_zero(bool flag) { start_at_zero = flag ? 1 : 0; }

  bool check_pointers() {
    if (shadow_count == num_cells && shadow_cells == cells) return true;
    c_printf("\n\nError!! Bad pointers found in array %s.\n\n", name);
    return false;
  }

  void copy_pointers() {
    shadow_cells = cells;
    shadow_count = num_cells;
  }

 private:
  T spare_{};
};

// ---- flex_array_2d ---------------------------------------------------------------------------

// A table of row_count rows of row_width cells (columns 1 to row_width, cell 0 spare). Rows are
// either owned (allocated here) or adopted from a caller (released by the caller).
template <typename T>
class flex_array_2d {
 public:
  T** shadow_rows = nullptr;
  T** shadow_row_copy = nullptr;
  long shadow_row_count = 0;
  long row_width = 0;
  long row_count = 0;
  T** row_table = nullptr;
  char* row_owned = nullptr;
  long adopt_owned = 0;

  explicit flex_array_2d(long width = 0) : row_width(width) {}

  ~flex_array_2d() {
    if (!check_pointers()) return;  // damaged: releasing could free foreign memory
    for (long i = 1; i <= row_count; ++i) {
      if (row_owned[i]) delete[] row_table[i];
    }
    delete[] row_table;
    delete[] row_owned;
    delete[] shadow_row_copy;
  }

  flex_array_2d(const flex_array_2d&) = delete;
  flex_array_2d& operator=(const flex_array_2d&) = delete;

  // Appends n owned rows of value-initialised cells, element 0 included: several tables keep a
  // running total there. The width is taken from the first call whose width is not negative
  // while the table has none, and is at least 1.
  void add_arrays(long n, long width) {
    if (!check_pointers()) throw 400;
    adopt_width(width);
    if (n < 0) n = 0;
    grow_table(n);
    for (long i = row_count - n + 1; i <= row_count; ++i) {
      row_table[i] = new T[row_width + 1]();
      row_owned[i] = 1;
    }
    copy_pointers();
  }

  // Appends max(n, 1) owned rows with columns 1 to the width argument (row_width when it is
  // -1, never more than row_width) set to value.
  void add_arrays(long n, const T& value, long width) {
    const long m = std::max(n, 1L);
    add_arrays(m, width);
    const long last = std::min(width == -1 ? row_width : width, row_width);
    for (long i = row_count - m + 1; i <= row_count; ++i) {
      for (long j = 1; j <= last; ++j) row_table[i][j] = value;
    }
  }

  // Appends the caller's rows src[1] to src[max(n, 1)] without copying them; they stay the
  // caller's unless adopt_owned is set.
  void add_arrays(long n, T** src, long width) {
    if (!adopt_owned && !check_pointers()) throw 400;
    const long m = std::max(n, 1L);
    adopt_width(width);
    grow_table(m);
    for (long k = 1; k <= m; ++k) {
      row_table[row_count - m + k] = src[k];
      row_owned[row_count - m + k] = adopt_owned ? 1 : 0;
    }
    copy_pointers();
  }

  // Grows the table to at least rows_wanted rows of width_wanted cells, keeping every old value
  // in place and setting new cells to fill. The table never shrinks.
  void make_atleast_size(long rows_wanted, long width_wanted, const T& fill) {
    if (!check_pointers()) throw 400;
    if (row_count == 0) {
      add_arrays(rows_wanted, width_wanted);
      return;
    }
    if (row_width < width_wanted) {
      for (long i = 1; i <= row_count; ++i) {
        T* wider = new T[width_wanted + 1];
        std::copy(row_table[i], row_table[i] + row_width + 1, wider);
        std::fill(wider + row_width + 1, wider + width_wanted + 1, fill);
        if (row_owned[i]) delete[] row_table[i];
        row_table[i] = wider;
        row_owned[i] = 1;
      }
      row_width = width_wanted;
    }
    if (row_count < rows_wanted) {
      const long extra = rows_wanted - row_count;
      std::vector<T*> src(extra + 1, nullptr);
      for (long k = 1; k <= extra; ++k) {
        src[k] = new T[row_width + 1];
        std::fill(src[k], src[k] + row_width + 1, fill);
      }
      adopt_owned = 1;
      add_arrays(extra, src.data(), -1);
      adopt_owned = 0;
    }
    copy_pointers();
  }

  T* operator[](long i) { return (i >= 1 && i <= row_count) ? row_table[i] : nullptr; }

  operator T**() { return row_table; }

  bool check_pointers() {
    bool sound = shadow_row_count == row_count && shadow_rows == row_table;
    for (long i = 0; sound && i <= shadow_row_count && shadow_row_count > 0; ++i) {
      sound = shadow_row_copy[i] == row_table[i];
    }
    if (!sound) c_printf("\n\nError!! Bad pointers found in 2D array.\n\n");
    return sound;
  }

  void copy_pointers() {
    shadow_rows = row_table;
    delete[] shadow_row_copy;
    shadow_row_copy = nullptr;
    if (row_table != nullptr) {
      shadow_row_copy = new T*[row_count + 1];
      std::copy(row_table, row_table + row_count + 1, shadow_row_copy);
    }
    shadow_row_count = row_count;
  }

 private:
  void adopt_width(long width) {
    if (width >= 0 && row_width == 0) row_width = width;
    if (row_width <= 0) row_width = 1;
  }

  // New row table and ownership flags with n more slots; slot 0 null, new slots filled by the
  // caller.
  void grow_table(long n) {
    T** table = new T*[row_count + n + 1];
    char* owned = new char[row_count + n + 1];
    table[0] = nullptr;
    owned[0] = 0;
    for (long i = 1; i <= row_count; ++i) {
      table[i] = row_table[i];
      owned[i] = row_owned[i];
    }
    for (long i = row_count + 1; i <= row_count + n; ++i) {
      table[i] = nullptr;
      owned[i] = 0;
    }
    delete[] row_table;
    delete[] row_owned;
    row_table = table;
    row_owned = owned;
    row_count += n;
  }
};

// ---- flex_array_3d ---------------------------------------------------------------------------

// A list of plane_count planes, each a row table of plane_rows rows of plane_cols cells (all
// used from 1). Each plane remembers the row count it was made with, so a later call with
// another row count never makes the array free or compare rows a plane does not have.
class flex_array_3d {
 public:
  long shadow_plane_count = 0;
  long shadow_plane_rows = 0;
  double*** shadow_planes = nullptr;
  double*** shadow_plane_copy = nullptr;
  double*** shadow_row_copies = nullptr;
  long plane_count = 0;
  long plane_rows = 0;
  long plane_cols = 0;
  double*** planes = nullptr;
  char* plane_owned = nullptr;
  char name[50] = {};

  explicit flex_array_3d(long rows = 0, long cols = 0)
      : shadow_plane_rows(rows), plane_rows(rows), plane_cols(cols) {}

  ~flex_array_3d() {
    if (!check_pointers(true)) return;  // damaged: releasing could free foreign memory
    for (long i = 1; i <= plane_count; ++i) {
      if (plane_owned[i]) free_2d(planes[i], rows_of_[i]);
    }
    delete[] planes;
    delete[] plane_owned;
    release_shadow_copies();
  }

  flex_array_3d(const flex_array_3d&) = delete;
  flex_array_3d& operator=(const flex_array_3d&) = delete;

  // Appends n owned planes; rows and cols of 0 or more replace plane_rows and plane_cols.
  void add_arrays(long n, double value, long rows, long cols) {
    const long first = begin_growth(n, rows, cols);
    for (long i = first; i <= plane_count; ++i) {
      planes[i] = malloc_2d(plane_rows, plane_cols, value);
      plane_owned[i] = 1;
    }
    copy_pointers();
  }

  // Appends the caller's planes src[1] to src[n], neither copied nor owned.
  void add_arrays(long n, double*** src, long rows, long cols) {
    const long first = begin_growth(n, rows, cols);
    for (long i = first; i <= plane_count; ++i) {
      planes[i] = src[i - first + 1];
      plane_owned[i] = 0;
    }
    copy_pointers();
  }

  static double** malloc_2d(long rows, long cols, double value) {
    rows = std::max(rows, 0L);
    cols = std::max(cols, 0L);
    double** plane = new double*[rows + 1];
    plane[0] = nullptr;
    for (long r = 1; r <= rows; ++r) {
      plane[r] = new double[cols + 1];
      plane[r][0] = 0.0;
      std::fill(plane[r] + 1, plane[r] + cols + 1, value);
    }
    return plane;
  }

  static void free_2d(double** plane, long rows) {
    if (plane == nullptr) return;
    for (long r = 1; r <= rows; ++r) delete[] plane[r];
    delete[] plane;
  }

  double** operator[](long i) { return (i >= 1 && i <= plane_count) ? planes[i] : nullptr; }

  operator double***() { return planes; }

  void set_name(const char* text) { veska_flex_detail::copy_name(name, text); }

  bool check_pointers(bool owned_only) {
    bool sound = shadow_planes == planes && shadow_plane_count == plane_count &&
                 shadow_plane_rows == plane_rows;
    for (long i = 0; sound && plane_count > 0 && i <= plane_count; ++i) {
      sound = shadow_plane_copy[i] == planes[i];
    }
    for (long i = 1; sound && i <= plane_count; ++i) {
      if (owned_only && !plane_owned[i]) continue;
      for (long r = 0; sound && r <= rows_of_[i]; ++r) {
        sound = shadow_row_copies[i][r] == planes[i][r];
      }
    }
    if (!sound) c_printf("\n\nError!!!  Bad pointers found in 3D array.\n\n");
    return sound;
  }

  void copy_pointers() {
    release_shadow_copies();
    if (plane_count > 0) {
      shadow_plane_copy = new double**[plane_count + 1];
      std::copy(planes, planes + plane_count + 1, shadow_plane_copy);
      shadow_row_copies = new double**[plane_count + 1];
      shadow_row_copies[0] = nullptr;
      for (long i = 1; i <= plane_count; ++i) {
        shadow_row_copies[i] = new double*[rows_of_[i] + 1];
        std::copy(planes[i], planes[i] + rows_of_[i] + 1, shadow_row_copies[i]);
      }
    }
    shadow_plane_count = plane_count;
    shadow_plane_rows = plane_rows;
    shadow_planes = planes;
  }

 private:
  // Checks, takes the new dimensions and makes room for n more planes; returns the first new
  // slot.
  long begin_growth(long n, long rows, long cols) {
    if (!check_pointers(false)) throw 400;
    if (rows >= 0) plane_rows = rows;
    if (cols >= 0) plane_cols = cols;
    if (n < 0) n = 0;
    double*** table = new double**[plane_count + n + 1];
    char* owned = new char[plane_count + n + 1];
    table[0] = nullptr;
    owned[0] = 0;
    for (long i = 1; i <= plane_count; ++i) {
      table[i] = planes[i];
      owned[i] = plane_owned[i];
    }
    delete[] planes;
    delete[] plane_owned;
    planes = table;
    plane_owned = owned;
    rows_of_.resize(plane_count + n + 1, std::max(plane_rows, 0L));
    plane_count += n;
    return plane_count - n + 1;
  }

  void release_shadow_copies() {
    if (shadow_row_copies != nullptr) {
      for (long i = 1; i <= shadow_plane_count; ++i) delete[] shadow_row_copies[i];
    }
    delete[] shadow_row_copies;
    delete[] shadow_plane_copy;
    shadow_row_copies = nullptr;
    shadow_plane_copy = nullptr;
  }

  std::vector<long> rows_of_{0};  // rows of each plane, slot 0 spare
};

// Zero-filled arrays used from index 1 with element 0 spare, and the frees that release them
// and null the caller's variable so that a second free is harmless.
//
// A two-dimensional array is a table of row pointers into one contiguous block; row 0 points
// at the start of the block, which is how the block is found again at free. A
// three-dimensional array adds a table of top pointers into one block of middle pointers.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

struct ts_struct;
struct pump_struct;

// The size of an array cannot even be computed: a count, usually read from an input file, is
// so large that the count with its spare element 0, or the product of the counts, overflows.
// It is thrown before anything is allocated; the named allocators add the variable's name and
// the counts asked for.
class array_size_overflow : public std::bad_array_new_length {
 public:
  array_size_overflow();
  array_size_overflow(const char* name, long a, long b = 0, long c = 0);
  // "Error: array NAME of A x B elements is more than can be allocated.\n"
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

namespace veska_alloc_detail {
void print_size_zero();
// Element count of a block, or array_size_overflow when it does not fit.
std::size_t block_size(long a, long b, long c = 0);
// A zeroed block of `count` elements of `size` bytes from calloc, which hands out fresh pages
// of a large block as they are first touched instead of writing every page at allocation; the
// block is remembered so that the frees give it back with std::free. Throws std::bad_alloc.
void* zeroed_block(std::size_t count, std::size_t size);
// Frees `block` when zeroed_block gave it; false otherwise (the caller deletes it).
bool release_zeroed(void* block);
// The element count n + 1 of a count n with its spare element; array_size_overflow when it
// does not fit.
long with_spare(long n);
}  // namespace veska_alloc_detail

// "Error allocating memory for variable %s\n"
void PrintErr(const char* name);

// Allocator of std::vector for grid-sized work arrays: the blocks come from zeroed_block like
// the grid arrays themselves, so that large ones lie in huge pages where the kernel gives them.
template <class T>
struct grid_allocator {
  using value_type = T;
  grid_allocator() = default;
  template <class U>
  grid_allocator(const grid_allocator<U>&) {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(veska_alloc_detail::zeroed_block(n, sizeof(T)));
  }
  void deallocate(T* p, std::size_t) { veska_alloc_detail::release_zeroed(p); }
  bool operator==(const grid_allocator&) const { return true; }
};

template <class T>
using grid_vector = std::vector<T, grid_allocator<T>>;

// ---- generic layer --------------------------------------------------------------------------

// n + 1 elements, not initialised; a count below 0 prints the size-0 message and gives null.
template <typename T>
T* T_alloc(long n) {
  if (n < 0) {
    veska_alloc_detail::print_size_zero();
    return nullptr;
  }
  return new T[veska_alloc_detail::block_size(veska_alloc_detail::with_spare(n), 1)];
}

template <typename T>
void T_init(T* a, long n, T value) {
  if (a == nullptr) return;
  for (long i = 0; i <= n; ++i) a[i] = value;
}

// Indices [0..n][0..m], not initialised; a dimension of 0 or less prints the size-0 message
// and gives null.
template <typename T>
T** T_two_alloc(long n, long m) {
  if (n <= 0 || m <= 0) {
    veska_alloc_detail::print_size_zero();
    return nullptr;
  }
  const long rows_n = veska_alloc_detail::with_spare(n);
  const long cols_m = veska_alloc_detail::with_spare(m);
  T* block = new T[veska_alloc_detail::block_size(rows_n, cols_m)];
  T** rows = new T*[rows_n];
  for (long i = 0; i <= n; ++i) rows[i] = block + (m + 1) * i;
  return rows;
}

template <typename T>
void T_two_init(T** a, long n, long m, T value) {
  if (a == nullptr) return;
  T* block = a[0];
  const long total = (n + 1) * (m + 1);
  for (long i = 0; i < total; ++i) block[i] = value;
}

// Indices [0..k][0..n][0..m], not initialised; a dimension of 0 or less prints the size-0
// message and gives null.
template <typename T>
T*** T_three_alloc(long k, long n, long m) {
  if (k <= 0 || n <= 0 || m <= 0) {
    veska_alloc_detail::print_size_zero();
    return nullptr;
  }
  const long top_k = veska_alloc_detail::with_spare(k);
  const long middle_n = veska_alloc_detail::with_spare(n);
  const long cols_m = veska_alloc_detail::with_spare(m);
  T* block = new T[veska_alloc_detail::block_size(top_k, middle_n, cols_m)];
  T** middle = new T*[veska_alloc_detail::block_size(top_k, middle_n)];
  T*** top = new T**[top_k];
  for (long i = 0; i <= k; ++i) {
    top[i] = middle + (n + 1) * i;
    for (long j = 0; j <= n; ++j) top[i][j] = block + (m + 1) * ((n + 1) * i + j);
  }
  return top;
}

template <typename T>
void T_three_init(T*** a, long k, long n, long m, T value) {
  if (a == nullptr) return;
  T* block = a[0][0];
  const long total = (k + 1) * (n + 1) * (m + 1);
  for (long i = 0; i < total; ++i) block[i] = value;
}

template <typename T>
void T_1_free(T** var) {
  if (var == nullptr || *var == nullptr) return;
  if (!veska_alloc_detail::release_zeroed(*var)) delete[] * var;
  *var = nullptr;
}

template <typename T>
void T_2_free(T*** var) {
  if (var == nullptr || *var == nullptr) return;
  delete[](*var)[0];
  delete[] * var;
  *var = nullptr;
}

template <typename T>
void T_3_free(T**** var) {
  if (var == nullptr || *var == nullptr) return;
  delete[](*var)[0][0];
  delete[](*var)[0];
  delete[] * var;
  *var = nullptr;
}

// ---- named allocators (each stores into the caller's variable) -------------------------------

// n = 0 stores null without a message; otherwise n + 1 zeros.
void d_alloc(double** var, long n, const char* name);
void l_alloc(long** var, long n, const char* name);

// Zero-filled [0..n][0..m]; a zero dimension prints the size-0 message and PrintErr and stores
// null. Note the argument orders: i2_alloc takes the variable first.
void d2_alloc(long n, long m, double*** var, const char* name);
void c2_alloc(long n, long m, char*** var, const char* name);
void i2_alloc(long*** var, long n, long m, const char* name);
void l2_alloc(long n, long m, long*** var, const char* name);

void i3_alloc(long k, long n, long m, long**** var, const char* name);
void d3_alloc(long k, long n, long m, double**** var, const char* name);

// Matrix of null series pointers with rows 0..n+1 and columns 0..m.
void ts2DMalloc(ts_struct**** var, long n, long m, const char* name);
// Matrix of null pump pointers with rows 0..n and columns 0..m.
void pm2DMalloc(pump_struct**** var, long n, long m, const char* name);

// Replaces the variable's array by exactly n doubles, not initialised and not kept; callers
// pass count + 1. n of 0 or less leaves null.
void g_realloc(long n, double** var, const char* name);

// ---- frees (each accepts a null variable and leaves the variable null) -----------------------

void d_free(double** var);
void f_free(double** var);
void i_free(long** var);
void l_free(long** var);
void d2_free(double*** var);
void i2_free(long*** var);
void l2_free(long*** var);
void d3_free(double**** var);
void i3_free(long**** var);
void ts_2_free(long n, ts_struct**** var);
void pm_2_free(long n, pump_struct**** var);

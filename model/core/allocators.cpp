#include "allocators.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "c_format.h"

array_size_overflow::array_size_overflow()
    : text_("Error: an array is more than can be allocated.\n") {}

array_size_overflow::array_size_overflow(const char* name, long a, long b, long c) {
  std::string counts = std::to_string(a);
  for (const long more : {b, c}) {
    if (more != 0) counts += " x " + std::to_string(more);
  }
  text_ = "Error: array " + std::string(name != nullptr ? name : "") + " of " + counts +
          " elements is more than can be allocated.\n";
}

namespace veska_alloc_detail {

void print_size_zero() { std::fputs("Error: Attempting to allocate array of size 0\n", stdout); }

std::size_t block_size(long a, long b, long c) {
  // The third factor is optional: 0 means a two-factor block.
  std::size_t total = 0;
  if (a < 0 || b < 0 || c < 0 ||
      __builtin_mul_overflow(static_cast<std::size_t>(a), static_cast<std::size_t>(b), &total) ||
      (c > 0 && __builtin_mul_overflow(total, static_cast<std::size_t>(c), &total))) {
    throw array_size_overflow();
  }
  return total;
}

long with_spare(long n) {
  if (n == std::numeric_limits<long>::max()) throw array_size_overflow();
  return n + 1;
}

namespace {

// Never destroyed: a static object's destructor may free its arrays after this file's statics
// are gone.
struct zeroed_registry {
  std::mutex mutex;
  std::unordered_set<const void*> blocks;
};

zeroed_registry& registry() {
  static zeroed_registry* const kept = new zeroed_registry;
  return *kept;
}

// A grid array's pages are first touched by the team's first pass over it; faulting it in 2 MB
// pages instead of 4 KB ones makes 512 times fewer faults, which otherwise queue on the page
// table locks. Only whole huge pages inside the block are asked for.
void prefer_huge_pages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  if (bytes < 2 * kHuge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
  // Advice only: a kernel without huge pages leaves the block as it is.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

void* zeroed_block(std::size_t count, std::size_t size) {
  void* block = std::calloc(count, size);
  if (block == nullptr) throw std::bad_alloc();
  prefer_huge_pages(block, count * size);
  try {
    zeroed_registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.blocks.insert(block);
  } catch (...) {
    std::free(block);
    throw;
  }
  return block;
}

bool release_zeroed(void* block) {
  {
    zeroed_registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    if (r.blocks.erase(block) == 0) return false;
  }
  std::free(block);
  return true;
}

}  // namespace veska_alloc_detail

namespace {

// A size that overflows, in the counting or in the bytes of the elements, is reported with the
// variable's name and the counts the caller asked for; nothing has been allocated.
template <class Allocation>
void sized(const char* name, long a, long b, long c, Allocation&& allocation) {
  try {
    allocation();
  } catch (const std::bad_array_new_length&) {
    throw array_size_overflow(name, a, b, c);
  }
}

}  // namespace

void PrintErr(const char* name) {
  c_printf("Error allocating memory for variable %s\n", name != nullptr ? name : "");
}

namespace {

// Grid-sized arrays come from calloc; the small ones are filled as they always were.
constexpr long kZeroedBlockElements = 8192;

template <typename T>
void one_alloc_zeroed(T** var, long n, const char* name) {
  if (n == 0) {
    *var = nullptr;
    return;
  }
  if (n >= kZeroedBlockElements) {
    sized(name, n, 0, 0, [&] {
      const std::size_t count =
          veska_alloc_detail::block_size(veska_alloc_detail::with_spare(n), 1);
      if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
        throw std::bad_array_new_length();
      }
      *var = static_cast<T*>(veska_alloc_detail::zeroed_block(count, sizeof(T)));
    });
    return;
  }
  sized(name, n, 0, 0, [&] { *var = T_alloc<T>(n); });
  if (*var == nullptr) {
    PrintErr(name);
    return;
  }
  T_init(*var, n, T{});
}

template <typename T>
void two_alloc_zeroed(long n, long m, T*** var, const char* name) {
  sized(name, n, m, 0, [&] { *var = T_two_alloc<T>(n, m); });
  if (*var == nullptr) {
    PrintErr(name);
    return;
  }
  T_two_init(*var, n, m, T{});
}

template <typename T>
void three_alloc_zeroed(long k, long n, long m, T**** var, const char* name) {
  sized(name, k, n, m, [&] { *var = T_three_alloc<T>(k, n, m); });
  if (*var == nullptr) {
    PrintErr(name);
    return;
  }
  T_three_init(*var, k, n, m, T{});
}

// Pointer matrices report a zero dimension up front and still allocate what they can.
template <typename T>
void pointer_matrix_alloc(long rows, long n, long m, T**** var, const char* name) {
  if (n == 0 || m == 0) {
    veska_alloc_detail::print_size_zero();
    PrintErr(name);
  }
  sized(name, rows, m, 0, [&] { *var = T_two_alloc<T*>(rows, m); });
  if (*var != nullptr) T_two_init<T*>(*var, rows, m, nullptr);
}

}  // namespace

void d_alloc(double** var, long n, const char* name) { one_alloc_zeroed(var, n, name); }

void l_alloc(long** var, long n, const char* name) { one_alloc_zeroed(var, n, name); }

void d2_alloc(long n, long m, double*** var, const char* name) {
  two_alloc_zeroed(n, m, var, name);
}

void c2_alloc(long n, long m, char*** var, const char* name) { two_alloc_zeroed(n, m, var, name); }

void i2_alloc(long*** var, long n, long m, const char* name) { two_alloc_zeroed(n, m, var, name); }

void l2_alloc(long n, long m, long*** var, const char* name) { i2_alloc(var, n, m, name); }

void i3_alloc(long k, long n, long m, long**** var, const char* name) {
  three_alloc_zeroed(k, n, m, var, name);
}

void d3_alloc(long k, long n, long m, double**** var, const char* name) {
  three_alloc_zeroed(k, n, m, var, name);
}

void ts2DMalloc(ts_struct**** var, long n, long m, const char* name) {
  sized(name, n, m, 0,
        [&] { pointer_matrix_alloc(veska_alloc_detail::with_spare(n), n, m, var, name); });
}

void pm2DMalloc(pump_struct**** var, long n, long m, const char* name) {
  pointer_matrix_alloc(n, n, m, var, name);
}

void g_realloc(long n, double** var, const char* name) {
  T_1_free(var);
  if (n <= 0) return;
  sized(name, n, 0, 0, [&] { *var = new double[n]; });
}

void d_free(double** var) { T_1_free(var); }
void f_free(double** var) { T_1_free(var); }
void i_free(long** var) { T_1_free(var); }
void l_free(long** var) { T_1_free(var); }
void d2_free(double*** var) { T_2_free(var); }
void i2_free(long*** var) { T_2_free(var); }
void l2_free(long*** var) { T_2_free(var); }
void d3_free(double**** var) { T_3_free(var); }
void i3_free(long**** var) { T_3_free(var); }
void ts_2_free(long, ts_struct**** var) { T_2_free(var); }
void pm_2_free(long, pump_struct**** var) { T_2_free(var); }

/*
 * Saves the state of the optimisation to <case>.rst at the top of an iteration and brings it back
 * when a run is restarted. At the centre is one ordered list of records whose items point into the
 * live state; the writer and the reader both walk that list, so layout and order cannot drift
 * apart. The header of seven integers is checked at start-up, and the records are loaded later, at
 * the top of the first iteration; DriverState::restart_kind carries the choice between the two
 * moments. Files are written under a temporary name and renamed, and the former .rst is kept as
 * .jst so that an iteration can be repeated. In the reading functions a positive result is a
 * message number, and -1 says that the message has already been set.
 */
#include "restart_data.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "binary_stream.h"
#include "case_name.h"
#include "fixed_text.h"
#include "jacobian_file.h"
#include "jacobian_restart_file.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "numbered_messages.h"
#include "sequential_records.h"
#include "svd_assist_data.h"

namespace kald {

namespace {

// No record of these files comes near this; a larger marker is damage.
constexpr std::size_t max_restart_record = std::size_t{1} << 30;

// Negative sizes count as 0, so a length taken from such an integer does not wrap round to a huge
// size_t.
std::size_t count(std::int32_t n) { return static_cast<std::size_t>(std::max(0, n)); }

// Low byte first, whatever the byte order of the machine. The shift is done on the unsigned value,
// so -2 goes out as the bytes FE FF FF FF.
void put_int32(std::vector<unsigned char>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(u >> (8 * k)));
}

// The bit pattern is stored, not a rounded text form, so a value comes back exactly, negative zero
// and NaN included.
void put_real(std::vector<unsigned char>& out, double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<unsigned char>(u >> (8 * k)));
}

// The caller must have checked that four bytes are there. Going down from the highest byte undoes
// put_int32: the bytes 01 02 00 00 give 2 * 256 + 1 = 513.
std::int32_t get_int32(const unsigned char* p) {
  std::uint32_t u = 0;
  for (int k = 3; k >= 0; --k) u = (u << 8) | p[k];
  return static_cast<std::int32_t>(u);
}

double get_real(const unsigned char* p) {
  std::uint64_t u = 0;
  for (int k = 7; k >= 0; --k) u = (u << 8) | p[k];
  return std::bit_cast<double>(u);
}

// The size in the file, not in memory: a flag takes 4 bytes here although it lives in a bool.
// decode steps through the record by these sizes, so they must match what encode appends.
std::size_t element_bytes(RestartType type) {
  switch (type) {
    case RestartType::int32:
    case RestartType::flag:
      return 4;
    case RestartType::real:
      return 8;
    case RestartType::text:
      return 1;
  }
  return 1;
}

// Item builders over the storage kinds of the driver.
RestartItem scalar(std::string_view name, std::int32_t& v) {
  // The item holds a reference and not the value: the variable must outlive the list, and the same
  // item serves for writing and reading. Length and address are functions, called only when the
  // record's turn comes.
  return {name, RestartType::int32, [] { return std::size_t{1}; },
          [&v](std::size_t, bool) -> void* { return &v; }};
}
RestartItem scalar(std::string_view name, double& v) {
  return {name, RestartType::real, [] { return std::size_t{1}; },
          [&v](std::size_t, bool) -> void* { return &v; }};
}
RestartItem flag(std::string_view name, bool& v) {
  // A flag has a type of its own because its storage is a bool; reading it as int32 would write
  // four bytes over it.
  return {name, RestartType::flag, [] { return std::size_t{1}; },
          [&v](std::size_t, bool) -> void* { return &v; }};
}
template <std::size_t N>
RestartItem text(std::string_view name, FixedText<N>& t) {
  // All N characters are stored, padding included, so the length does not depend on the text.
  return {name, RestartType::text, [] { return N; },
          [&t](std::size_t, bool) -> void* { return t.span().data(); }};
}
// The type follows from the element size: 4 bytes count as int32, anything else as real. The
// template therefore fits arrays of std::int32_t and double only.
template <typename T>
RestartItem array(std::string_view name, KaldArray<T>& a, std::function<std::size_t()> length) {
  constexpr RestartType type = sizeof(T) == 4 ? RestartType::int32 : RestartType::real;
  return {name, type, std::move(length), [&a](std::size_t n, bool reading) -> void* {
            if (static_cast<std::size_t>(std::max(0, a.size())) < n) {
              // A reader sizes storage that start-up left smaller (lists rebuilt from the data).
              if (!reading || n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
                return nullptr;
              // Reached only when reading into an array that is too small. The old contents may go
              // because decode then fills all n elements; the new array starts at index 1.
              a.deallocate();
              if (!a.allocate(1, static_cast<int>(n), T{})) return nullptr;
            }
            // An array larger than n is kept as it is, and only its first n elements in storage
            // order take part.
            return a.data();
          }};
}
template <typename T>
RestartItem vector(std::string_view name, std::vector<T>& v, std::function<std::size_t()> length) {
  constexpr RestartType type = sizeof(T) == 4 ? RestartType::int32 : RestartType::real;
  return {name, type, std::move(length), [&v](std::size_t n, bool reading) -> void* {
            // A reader gives the vector exactly the saved length. A writer leaves it alone, and
            // one that is too short yields a null pointer, which makes encode fail.
            if (reading) v.resize(n);
            return v.size() < n ? nullptr : v.data();
          }};
}

// One-byte flags.
RestartItem bytes(std::string_view name, std::vector<char>& v,
                  std::function<std::size_t()> length) {
  // The text type keeps one byte per element. Passed through `vector`, a char would be classed as
  // real by its size.
  return {name, RestartType::text, std::move(length), [&v](std::size_t n, bool reading) -> void* {
            if (reading) v.resize(n);
            return v.size() < n ? nullptr : v.data();
          }};
}

// Containers that the iterations size when they first need them: their present extent is
// saved with them (a vector: its length; an array: its bounds, length 0 when not allocated),
// and a reader gives them the saved extent.
template <typename T>
std::vector<RestartItem> sized(std::string_view name, std::vector<T>& v) {
  constexpr RestartType type = sizeof(T) == 4 ? RestartType::int32 : RestartType::real;
  // Both items share this number. The first one saves it or reads it back, and the second takes
  // its length from it, so their order matters. A vector of 3 reals is stored as the integer 3
  // followed by the three values. The shared pointer keeps the number alive for as long as a copy
  // of either item exists.
  auto length = std::make_shared<std::int32_t>(0);
  return {{name, RestartType::int32, [] { return std::size_t{1}; },
           [length, &v](std::size_t, bool reading) -> void* {
             if (!reading) *length = static_cast<std::int32_t>(v.size());
             return length.get();
           }},
          {name, type, [length] { return count(*length); },
           [&v](std::size_t n, bool reading) -> void* {
             if (reading) v.resize(n);
             return v.size() < n ? nullptr : v.data();
           }}};
}
template <typename T>
std::vector<RestartItem> sized(std::string_view name, KaldArray<T>& a) {
  constexpr RestartType type = sizeof(T) == 4 ? RestartType::int32 : RestartType::real;
  auto bounds = std::make_shared<std::array<std::int32_t, 2>>();
  return {{name, RestartType::int32, [] { return std::size_t{2}; },
           [bounds, &a](std::size_t, bool reading) -> void* {
             // The lower bound and the size are saved, not the upper bound: an array with indices
             // 0 to 4 gives {0, 5}.
             if (!reading) *bounds = {a.allocated() ? a.lower() : 1, a.allocated() ? a.size() : 0};
             return bounds->data();
           }},
          {name, type, [bounds] { return count((*bounds)[1]); },
           [bounds, &a](std::size_t n, bool reading) -> void* {
             if (reading) {
               // Computed in 64 bits, since a damaged bound could overflow an int. For the saved
               // pair {0, 5} the upper bound is 0 + 5 - 1 = 4.
               const std::int64_t upper =
                   std::int64_t{(*bounds)[0]} + static_cast<std::int64_t>(n) - 1;
               if (upper > std::numeric_limits<int>::max()) return nullptr;
               a.deallocate();
               // A saved length of 0 leaves the array deallocated, as it was in the writing run;
               // decode does not look at the pointer when there are no elements.
               if (n == 0) return a.data();
               if (!a.allocate((*bounds)[0], static_cast<int>(upper), T{})) return nullptr;
             }
             return static_cast<std::size_t>(std::max(0, a.size())) < n ? nullptr : a.data();
           }}};
}

// The items of `groups` in order, as one list.
std::vector<RestartItem> joined(std::initializer_list<std::vector<RestartItem>> groups) {
  std::vector<RestartItem> items;
  // The order inside each group is kept, so an extent item from `sized` still comes before the
  // data it describes.
  for (const auto& g : groups) items.insert(items.end(), g.begin(), g.end());
  return items;
}

template <typename T>
RestartItem array_of(std::string_view name, T* first, std::size_t n) {
  constexpr RestartType type = sizeof(T) == 4 ? RestartType::int32 : RestartType::real;
  // Only the address and the count are kept, so `first` must stay valid and point to at least n
  // elements.
  return {name, type, [n] { return n; }, [first](std::size_t, bool) -> void* { return first; }};
}

RestartRecord plain(std::string_view name, std::function<bool()> condition,
                    std::vector<RestartItem> items) {
  // An empty condition means that the record is always present. The hooks for writing, reading and
  // checking stay empty unless the caller sets them.
  RestartRecord record;
  record.name = name;
  record.condition = std::move(condition);
  record.items = std::move(items);
  return record;
}

bool encode(const RestartItem& item, std::vector<unsigned char>& out) {
  const std::size_t n = item.length();
  // Tested before the storage is asked for, so an array that was not allocated is no error as long
  // as its length is 0.
  if (n == 0) return true;
  void* p = item.data(n, false);
  if (p == nullptr) return false;
  for (std::size_t k = 0; k < n; ++k) {
    switch (item.type) {
      case RestartType::int32:
        put_int32(out, static_cast<const std::int32_t*>(p)[k]);
        break;
      case RestartType::flag:
        put_int32(out, static_cast<const bool*>(p)[k] ? 1 : 0);
        break;
      case RestartType::real:
        put_real(out, static_cast<const double*>(p)[k]);
        break;
      case RestartType::text:
        out.push_back(static_cast<unsigned char>(static_cast<const char*>(p)[k]));
        break;
    }
  }
  return true;
}

// Takes one item from the record and moves `in` behind it, so that the next item starts there.
// With 20 bytes left, reals fit 20 / 8 = 2 times, and a length of 3 is refused before anything is
// resized.
bool decode(const RestartItem& item, const unsigned char*& in, const unsigned char* end) {
  const std::size_t n = item.length();
  // The record must hold the item before any storage is sized for it.
  if (n > static_cast<std::size_t>(end - in) / element_bytes(item.type)) return false;
  // Called even for n = 0, because the call also sizes the storage: it empties a vector that held
  // values before the restart.
  void* p = item.data(n, true);
  if (n == 0) return true;
  if (p == nullptr) return false;
  for (std::size_t k = 0; k < n; ++k) {
    switch (item.type) {
      case RestartType::int32:
        static_cast<std::int32_t*>(p)[k] = get_int32(in);
        break;
      case RestartType::flag:
        static_cast<bool*>(p)[k] = get_int32(in) != 0;
        break;
      case RestartType::real:
        static_cast<double*>(p)[k] = get_real(in);
        break;
      case RestartType::text:
        static_cast<char*>(p)[k] = static_cast<char>(*in);
        break;
    }
    in += element_bytes(item.type);
  }
  return true;
}

// Message 24 is for a file that ends too early, 23 for every other reading failure.
std::int32_t message_of(ReadStatus status) { return status == ReadStatus::end ? 24 : 23; }

int write_mixed(UnitTable& units, int unit, std::initializer_list<std::int32_t> ints,
                std::initializer_list<double> reals) {
  // The bytes are collected first, so that integers and reals form a single record: two integers
  // and one real make 16 bytes of data.
  std::vector<unsigned char> bytes;
  for (const std::int32_t v : ints) put_int32(bytes, v);
  for (const double v : reals) put_real(bytes, v);
  return write_record(units, unit, std::span<const unsigned char>(bytes));
}

// Reads a record of `ints` integers followed by `reals` reals, exactly.
std::int32_t read_mixed(UnitTable& units, int unit, std::span<std::int32_t> ints,
                        std::span<double> reals) {
  std::vector<unsigned char> bytes;
  const ReadStatus status = read_record(units, unit, bytes, max_restart_record);
  if (status != ReadStatus::ok) return message_of(status);
  // The length has to be exact; a longer record is refused as well, because it was written with
  // another layout.
  if (bytes.size() != 4 * ints.size() + 8 * reals.size()) return 23;
  const unsigned char* p = bytes.data();
  for (std::int32_t& v : ints) {
    v = get_int32(p);
    p += 4;
  }
  for (double& v : reals) {
    v = get_real(p);
    p += 8;
  }
  return 0;
}

// The text goes straight to the error message, and -1 keeps read_rest from putting a numbered
// message over it.
std::int32_t refuse_with(std::string_view text) {
  kalddata.errmsg = text;
  return -1;
}

// Record 25: the prior-information part of the Jacobian, in the storage form of the run.
int write_prior_jacobian(UnitTable& units, int unit) {
  const KaldData& d = kalddata;
  // The three branches follow the storage form: a full matrix, the element writer's own form, or a
  // compressed list. read_prior_jacobian tests the same settings in the same order and must be
  // changed together with this.
  if (d.maxcompdim < 2) {
    // The reader wants the number of elements up front, so they are counted in a pass of their
    // own. Both passes must use the same test, or the count would not match the records that
    // follow.
    std::int32_t c = 0;
    for (std::int32_t j = 1; j <= d.nespar; ++j)
      for (std::int32_t i = d.nobs + 1; i <= d.nxrow; ++i)
        if (d.x.contains(i, j) && d.x(i, j) != 0.0) ++c;
    if (write_mixed(units, unit, {c}, {}) != 0) return 1;
    for (std::int32_t j = 1; j <= d.nespar; ++j)
      for (std::int32_t i = d.nobs + 1; i <= d.nxrow; ++i)
        if (d.x.contains(i, j) && d.x(i, j) != 0.0 && write_mixed(units, unit, {i, j}, {d.x(i, j)}))
          return 1;
    return 0;
  }
  if (d.compress_easy != 0) {
    // The element writer reports its own failure and ends the program.
    write_jacob_elems_(unit);
    return 0;
  }
  // Here position and value go out in pairs: ixc holds a single running index for the element,
  // which the reader checks against the number of matrix elements.
  if (write_mixed(units, unit, {d.ncompdim}, {}) != 0) return 1;
  for (std::int32_t k = 1; k <= d.ncompdim; ++k) {
    if (!d.ixc.contains(k) || !d.xc.contains(k)) return 1;
    if (write_mixed(units, unit, {d.ixc(k)}, {d.xc(k)}) != 0) return 1;
  }
  return 0;
}

std::int32_t read_prior_jacobian(UnitTable& units, int unit) {
  KaldData& d = kalddata;
  std::int32_t head[1] = {0};
  if (d.maxcompdim < 2) {
    if (std::int32_t m = read_mixed(units, unit, head, {}); m != 0) return m;
    // No more elements can exist than prior rows times adjustable parameters: 3 rows and 4
    // parameters allow 12. The product is formed in 64 bits, so it does not overflow.
    const std::int64_t most = std::int64_t{std::max(0, d.nprior)} * std::max(0, d.nespar);
    if (head[0] < 0 || head[0] > most) return 23;
    // Only nonzero elements are in the file, so the prior rows are cleared first; otherwise old
    // values would remain where the saved matrix has zeros.
    for (std::int32_t j = 1; j <= d.nespar; ++j)
      for (std::int32_t i = d.nobs + 1; i <= d.nxrow; ++i)
        if (d.x.contains(i, j)) d.x(i, j) = 0.0;
    for (std::int32_t k = 0; k < head[0]; ++k) {
      std::int32_t at[2] = {0, 0};
      double value[1] = {0.0};
      if (std::int32_t m = read_mixed(units, unit, at, value); m != 0) return m;
      // The row must be a prior row, above nobs, and the column an adjustable parameter, before
      // the value is stored at that place.
      if (at[0] <= d.nobs || at[0] > d.nxrow || at[1] < 1 || at[1] > d.nespar ||
          !d.x.contains(at[0], at[1]))
        return 23;
      d.x(at[0], at[1]) = value[0];
    }
    return 0;
  }
  if (d.compress_easy != 0) {
    int flag = 0;
    read_jacob_elems_(flag, unit);
    return flag == 0 ? 0 : -1;
  }
  if (std::int32_t m = read_mixed(units, unit, head, {}); m != 0) return m;
  // Three places at the end of the compressed storage stay free: with maxcompdim 100 a count of 96
  // is accepted and 97 is refused.
  if (head[0] >= d.maxcompdim - 3) {
    stperr_(181, 0, "", 0, "", d.cline.span());
    return -1;
  }
  if (head[0] < 0 || head[0] > d.xc.size() || head[0] > d.ixc.size()) return 23;
  // In 64 bits because the product can pass the int range: 50000 rows by 50000 columns are 2.5e9
  // elements.
  const std::int64_t last = std::int64_t{d.nxrow} * d.nespar;
  for (std::int32_t k = 1; k <= head[0]; ++k) {
    std::int32_t index[1] = {0};
    double value[1] = {0.0};
    if (std::int32_t m = read_mixed(units, unit, index, value); m != 0) return m;
    if (index[0] < 1 || index[0] > last) return 23;
    d.ixc(k) = index[0];
    d.xc(k) = value[0];
  }
  // Set only after all elements were read and checked, so an early return leaves the old count
  // standing.
  d.ncompdim = head[0];
  return 0;
}

// Record 27: the observation covariance matrices, each of its own order.
int write_covariances(UnitTable& units, int unit) {
  const KaldData& d = kalddata;
  // The head record holds the number of matrices, the largest order and the sum of the squared
  // orders: for orders 2 and 3 that is 2, 3 and 13.
  std::int32_t largest = 0;
  std::int64_t total = 0;
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    largest = std::max(largest, d.covar(c).order);
    total += std::int64_t{d.covar(c).order} * d.covar(c).order;
  }
  // The sum is stored as a 32-bit integer, so a larger one makes the write fail instead of being
  // cut off.
  if (total > std::numeric_limits<std::int32_t>::max()) return 1;
  if (write_mixed(units, unit, {d.numcov, largest, static_cast<std::int32_t>(total)}, {}) != 0)
    return 1;
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    const Square_dmatrix& m = d.covar(c);
    // The first n values go out in storage order. The reader fills them in the same way, so it
    // does not matter here whether rows or columns come first.
    const auto n = count(m.order) * count(m.order);
    if (!m.values.allocated() || count(m.values.rows()) * count(m.values.cols()) < n) return 1;
    if (write_record(units, unit, std::span<const double>(m.values.data(), n)) != 0) return 1;
  }
  return 0;
}

std::int32_t read_covariances(UnitTable& units, int unit) {
  KaldData& d = kalddata;
  std::int32_t head[3] = {0, 0, 0};
  if (std::int32_t m = read_mixed(units, unit, head, {}); m != 0) return m;
  // The expected head is worked out again from the present matrices, so their orders must be set
  // before this is called; the file does not supply them.
  std::int32_t largest = 0;
  std::int64_t total = 0;
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    largest = std::max(largest, d.covar(c).order);
    total += std::int64_t{d.covar(c).order} * d.covar(c).order;
  }
  if (head[0] != d.numcov || head[1] != largest || head[2] != total) return 23;
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    Square_dmatrix& m = d.covar(c);
    const auto n = count(m.order) * count(m.order);
    std::vector<unsigned char> bytes;
    const ReadStatus status = read_record(units, unit, bytes, max_restart_record);
    if (status != ReadStatus::ok) return message_of(status);
    // The head could agree by chance for different orders, so each record's length is compared
    // with its own matrix too. For order 3 it must be 72 bytes.
    if (bytes.size() != 8 * n || count(m.values.rows()) * count(m.values.cols()) < n) return 23;
    for (std::size_t k = 0; k < n; ++k) m.values.data()[k] = get_real(bytes.data() + 8 * k);
  }
  return 0;
}

// Existence is tested by opening for reading, so a file that cannot be read counts as absent.
bool file_exists(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

std::string rst_name() { return case_file(".rst"); }
std::string jst_name() { return case_file(".jst"); }
// The temporary file lies beside its target, so the later rename stays within one directory and
// can replace the target in one step.
std::string temporary_name(const std::string& name) { return name + ".tmp"; }

std::int32_t write_failed(const std::string& name) {
  flenme() = name;
  stperr_(10, 1, name, 0, "", kalddata.cline.span());
  return 1;
}

// <case>.rst written whole through a temporary file; only a complete file replaces the old one.
// Record 30's definition: for each super parameter its coefficients over the adjustable base
// parameters.
int write_super_definition(UnitTable& units, int unit) {
  const SvdParmData& s = svd_parm_data;
  const std::int32_t npar = kalddata.npar;
  // Parameter by parameter, with the base coefficients running fastest: tbx(i, k) is value number
  // (i - 1) * bnespar + k. With 3 base parameters tbx(2, 1) is the fourth value. Elements that are
  // not stored are written as 0.0 to keep the length.
  std::vector<double> values;
  values.reserve(count(npar) * count(s.bnespar));
  for (std::int32_t i = 1; i <= npar; ++i) {
    for (std::int32_t k = 1; k <= s.bnespar; ++k)
      values.push_back(s.tbx.contains(i, k) ? s.tbx(i, k) : 0.0);
  }
  return write_record(units, unit, std::span<const double>(values));
}

std::int32_t read_super_definition(UnitTable& units, int unit) {
  SvdParmData& s = svd_parm_data;
  const std::int32_t npar = kalddata.npar;
  std::vector<unsigned char> bytes;
  const ReadStatus status = read_record(units, unit, bytes, max_restart_record);
  if (status != ReadStatus::ok) return message_of(status);
  // The base case loaded at start-up sized the definition; another size is another case.
  if (bytes.size() != 8 * count(npar) * count(s.bnespar)) return 23;
  // Testing the highest index pair is enough to show that the matrix reaches as far as the loops
  // below go.
  if (npar > 0 && s.bnespar > 0 && !s.tbx.contains(npar, s.bnespar)) return 23;
  const unsigned char* p = bytes.data();
  for (std::int32_t i = 1; i <= npar; ++i) {
    for (std::int32_t k = 1; k <= s.bnespar; ++k) {
      s.tbx(i, k) = get_real(p);
      p += 8;
    }
  }
  return 0;
}

// `body` writes what follows the first record.
std::int32_t write_restart_file(const RestartHeader& header,
                                const std::function<int(UnitTable&, int)>& body) {
  UnitTable& units = kald_units();
  const int unit = kalddata.irsf;
  const std::string name = rst_name();
  const std::string temporary = temporary_name(name);
  // Messages carry the final name, although the unit is opened on the temporary one.
  flenme() = name;
  if (units.open(unit, temporary, FileAction::write, FileForm::stream) != 0) {
    stperr_(25, 1, name, 0, "", kalddata.cline.span());
    return 1;
  }
  bool ok = write_record(units, unit, std::span<const std::int32_t>(header)) == 0;
  // An empty body is allowed and gives a file with the header alone, as at start-up and for the
  // mark of a finished run.
  if (ok && body) ok = body(units, unit) == 0;
  // The unit is closed in every case, and a close that fails counts as a failed write, because
  // buffered data may not have reached the file. The rename follows only after that.
  if (units.close(unit, !ok) != 0) ok = false;
  if (ok && std::rename(temporary.c_str(), name.c_str()) != 0) ok = false;
  if (ok) return 0;
  // On failure only the temporary file goes; the earlier .rst keeps its contents.
  std::remove(temporary.c_str());
  return write_failed(name);
}

// Opens `name` and reads its first record: 0, or 1 with message 22, 23 or 24.
std::int32_t open_and_read_header(const std::string& name, RestartHeader& header) {
  UnitTable& units = kald_units();
  const int unit = kalddata.irsf;
  flenme() = name;
  if (units.open(unit, name, FileAction::read, FileForm::stream) != 0) {
    stperr_(22, 1, name, 0, "", kalddata.cline.span());
    return 1;
  }
  const ReadStatus status = read_record(units, unit, std::span<std::int32_t>(header));
  // On success the unit stays open behind the first record, and the caller must read on or close
  // it. On failure it is closed here.
  if (status == ReadStatus::ok) return 0;
  (void)units.close(unit);
  stperr_(message_of(status), 1, name, 0, "", kalddata.cline.span());
  return 1;
}

// The records after the first, then the weight-factor record when it is there; the unit closed.
std::int32_t read_rest(DriverState& state, OptimisationState& opt, const std::string& name) {
  UnitTable& units = kald_units();
  const int unit = kalddata.irsf;
  std::int32_t m = read_restart_records(units, unit, restart_record_list(state, opt));
  // Cleared before the optional record is looked for, so a factor counts as read only when this
  // file supplied one.
  state.saved_reg_weight_factor_read = false;
  if (m == 0) {
    std::vector<unsigned char> bytes;
    // Three outcomes: a record of 8 bytes is the weight factor, the end of the file means that
    // none was appended, and anything else is damage, message 23.
    const ReadStatus status = read_record(units, unit, bytes, max_restart_record);
    if (status == ReadStatus::ok && bytes.size() == 8) {
      state.saved_reg_weight_factor = get_real(bytes.data());
      state.saved_reg_weight_factor_read = true;
    } else if (status != ReadStatus::end) {
      m = 23;
    }
  }
  (void)units.close(unit);
  if (m == 0) return 0;
  // A negative result stands for a message that is already in place, so only positive numbers are
  // reported here.
  if (m > 0) {
    flenme() = name;
    stperr_(m, 1, name, 0, "", kalddata.cline.span());
  }
  return 1;
}

// The common gate for reading and writing: with noptmax at -3 no restart data is kept, even when
// rstfle is 1.
bool restart_data_kept() { return kalddata.rstfle == 1 && kalddata.noptmax != -3; }

bool within(std::int32_t v, std::int32_t lowest, std::int32_t highest) {
  return v >= lowest && v <= highest;
}

// A transformation code of this program: none, log, fixed, tied to another parameter, or either
// adjustable code frozen at a bound.
bool known_transformation(std::int32_t code, std::int32_t j) {
  const std::int32_t npar = kalddata.npar;
  const bool frozen = code == -2000000 || code == -1999999;
  // A negative code whose size is a parameter number means a tie to that parameter: -3 is accepted
  // for parameter 7, but not for parameter 3 itself, nor when there are only 2 parameters.
  return is_free_code(code) || frozen || code == -1000000 ||
         (code < 0 && -code <= npar && -code != j);
}

// The values read back that index the present case's storage: each must lie inside it, or the
// file belongs to another case (message 23). `commands` and `easy` are the present run's.
std::int32_t saved_indices_in_range(std::int32_t commands, std::int32_t easy,
                                    const OptimisationState& opt) {
  const KaldData& d = kalddata;
  // The saved number of commands may be smaller than the present one but not larger, while the
  // compress_easy setting must be equal.
  if (!within(d.numcom, 1, commands) || d.compress_easy != easy) return 23;
  if (!within(opt.prediction_row, 0, d.nobs)) return 23;
  std::int32_t adjustable = 0;
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    const std::int32_t code = d.itrans(j);
    // The code is checked before it is used, and the command number must lie within the saved
    // numcom, which the line above the loop has already limited.
    if (!known_transformation(code, j) || !within(d.dercom(j), 1, d.numcom)) return 23;
    if (owns_column(code)) ++adjustable;
  }
  // The codes read back must give as many columns as the case has adjustable parameters, since the
  // Jacobian and the lists are sized by nespar.
  if (adjustable != d.nespar) return 23;
  // Without LSQR the prior lists below are not in the file, and the check is complete.
  if (d.lsqrmode == 0) return 0;
  const std::int32_t n = d.npr_nonzero;
  const std::int64_t most = std::int64_t{std::max(0, d.nprior)} * std::max(0, d.nespar);
  if (!within(d.pr_index, 0, 1) || n < 0 || n > most) return 23;
  for (std::int32_t k = 1; k <= n; ++k) {
    if (!within(d.ixpr(k), d.nobs + 1, d.nxrow) || !within(d.ixpc(k), 1, d.nespar)) return 23;
    // A link is either 0, the end of the chain, or points further on. With n = 5, element 3 may
    // lead to 4 or 5 only, so following the links of a damaged file cannot go round in circles.
    if (d.ixp_right(k) != 0 && !within(d.ixp_right(k), k + 1, n)) return 23;
  }
  if (n == 0) return 0;
  for (std::int32_t r = 1; r <= d.nprior; ++r) {
    // Here 0 is allowed and stands for a prior row without elements.
    if (!within(d.ixp_first(r), 0, n)) return 23;
  }
  for (std::int32_t m = 1; m <= d.nespar; ++m) {
    if (!within(d.iestrans(m), 0, d.nespar) || !within(d.ies2ipar(m), 1, d.npar)) return 23;
  }
  return 0;
}

// The /j choice: the Jacobian of <case>.jac belongs to the saved iteration, or the iteration
// before it is repeated from <case>.jst.
std::int32_t choose_jacobian_restart(DriverState& state, OptimisationState& opt) {
  std::int32_t jacobian_iteration = 0;
  if (read_jacobian_file_iteration(jacobian_iteration) != 0) return 1;
  // When both numbers agree, the state already read from .rst belongs to the Jacobian and stays.
  // Otherwise the state of the earlier iteration is read over it from .jst.
  if (jacobian_iteration != state.iteration_number) {
    const std::string name = jst_name();
    RestartHeader saved{};
    if (open_and_read_header(name, saved) != 0) return 1;
    // The .jst file is separate from the one checked at start-up, so its header is checked again,
    // this time including the compression form.
    if (check_restart_header(saved, true) != 0) {
      (void)kald_units().close(kalddata.irsf);
      return 1;
    }
    state.iteration_number = saved[header_iteration];
    if (read_rest(state, opt, name) != 0) return 1;
    // The next iteration top would copy .rst over .jst. This holds the copy back once, so the .jst
    // just used is still there if the repeated iteration is interrupted.
    state.keep_jst_once = 1;
  }
  state.jacobian_available = 2;
  return 0;
}

std::int32_t read_restart_at_top(DriverState& state, OptimisationState& opt) {
  const std::string name = rst_name();
  RestartHeader saved{};
  if (open_and_read_header(name, saved) != 0) return 1;
  state.iteration_number = saved[header_iteration];
  // A negative number marks a finished run, whose file has a header and no records, so there is
  // nothing more to read. Such a file gets here only with restart kind 2, because decide_restart
  // has refused kind 1.
  if (saved[header_iteration] < 0) {
    (void)kald_units().close(kalddata.irsf);
  } else if (read_rest(state, opt, name) != 0) {
    return 1;
  }
  if (state.restart_kind == 2 && choose_jacobian_restart(state, opt) != 0) return 1;
  // The restart is done: from the next iteration on, restart_data_at_iteration_top writes the file
  // again instead of reading it.
  state.restart_kind = 0;
  return 0;
}

}  // namespace

// The order of the seven values is the file layout and must follow the header_* indices. Called
// with 0, it also gives check_restart_header the present settings to compare with.
RestartHeader restart_header(std::int32_t iteration) {
  const KaldData& d = kalddata;
  return {iteration, d.nespar, d.kaldmode == 2 ? 1 : 0, d.kaldmode == 3 ? 1 : 0, d.svda,
          d.p1start, d.ixc_dim};
}

// The order of the records here is the layout of the file, so moving, adding or removing one makes
// older files unreadable. Conditions and lengths are evaluated only when their record is reached,
// and so may depend on values that an earlier record brought back. The list refers to `state` and
// `opt` and must not outlive them.
std::vector<RestartRecord> restart_record_list(DriverState& state, OptimisationState& opt) {
  KaldData& d = kalddata;
  // The count is captured by reference and looked up late. That lets npr_nonzero, read from one
  // record, size the arrays of the next.
  auto n = [](const std::int32_t& v) { return [&v] { return count(v); }; };
  auto lsqr = [&d] { return d.lsqrmode != 0; };
  auto lsqr_lists = [&d] { return d.lsqrmode != 0 && d.npr_nonzero > 0; };
  // Saved settings that must match the present run, kept apart from the live ones on reading.
  struct Saved {
    std::int32_t lsqrmode = 0;
    std::int32_t maxcompdim = 0;
    std::int32_t ncompdim = 0;
    std::int32_t normal_size = 0;
  };
  // Shared by the hooks below, which keep it alive after this function returns. The items
  // themselves hold bare references into it.
  auto saved = std::make_shared<Saved>();

  std::vector<RestartRecord> list;
  // Contains nphistp, which later gives lowest_phi_history its length; this record must therefore
  // stay ahead of the parameter states.
  list.push_back(plain(
      "driver integers", {},
      {scalar("derivative_state", state.derivative_state),
       scalar("lowest_phi_iteration", state.lowest_phi_iteration),
       scalar("small_change_count", state.small_change_count),
       scalar("termination_code", state.termination_code), scalar("nphistp", d.nphistp),
       scalar("derivative_switch_allowed", state.derivative_switch_allowed),
       scalar("switch_iteration", state.switch_iteration),
       scalar("rei_before_final", state.rei_before_final), scalar("jco_written", state.jco_written),
       scalar("error_file_count", opt.error_file_count),
       scalar("previous_raises", opt.previous_raises),
       flag("have_previous_best", opt.have_previous_best), scalar("precis", d.precis),
       scalar("nopnt", d.nopnt), scalar("prediction_row", opt.prediction_row),
       scalar("split_slope_active", state.split_slope_active),
       scalar("always_2_group_seen", state.always_2_group_seen)}));
  list.push_back(
      plain("run counters", {},
            {scalar("model_calls", modcal[1]), scalar("derivative_model_calls", modcal[3]),
             scalar("rrf_record_index", state.rrf_record_index)}));
  list.push_back(plain(
      "iteration reals", {},
      {scalar("current_phi", state.current_phi), scalar("marquardt_lambda", state.marquardt_lambda),
       scalar("lowest_phi", state.lowest_phi), scalar("relparmax", d.relparmax),
       scalar("facparmax", d.facparmax), scalar("previous_best_lambda", opt.previous_best_lambda),
       scalar("upvecbend", d.upvecbend), scalar("iboundstick", d.iboundstick),
       scalar("rlamfac", d.rlamfac)}));
  list.push_back(plain("change limits", {},
                       {array_of("limit_parameter", opt.previous_limits.parameter.data(), 4),
                        array_of("limit_ratio", opt.previous_limits.ratio.data(), 4),
                        scalar("limit_factor", opt.previous_limits.factor)}));
  // numcom is replaced by the saved value here, and later records are sized by it. The limit for
  // the final index check is therefore taken from the present run, when the list is built.
  list.push_back(plain(
      "run settings", {},
      {scalar("jacfile", d.jacfile), scalar("numcom", d.numcom), scalar("messfile", d.messfile),
       scalar("irefobs", d.irefobs), scalar("iboundscale", d.iboundscale)}));
  list.push_back(
      plain("lambda factor", {},
            {scalar("rlamfac_adjust", d.rlamfac_adjust), scalar("rlamfacexp", d.rlamfacexp)}));
  SvdParmData& base = svd_parm_data;
  list.push_back(
      plain("base counts", {},
            {scalar("bnpriorcount", base.bnpriorcount), scalar("newbaseder", base.newbaseder)}));
  list.push_back(plain("forgiveness", {}, {scalar("lamforgive", d.lamforgive)}));
  list.push_back(
      plain("output settings", {},
            {scalar("jcosave", d.jcosave), scalar("verboserec", d.verboserec),
             scalar("extjac_call", d.extjac_call), scalar("compress_easy", d.compress_easy),
             scalar("rrf_record_index", state.rrf_record_index)}));
  // Depends on compress_easy from the record just before, so on reading the saved setting decides
  // whether this record is expected.
  list.push_back(plain("pi_par", [&d] { return d.compress_easy != 0; },
                       {array("pi_par", d.pi_par, n(d.nespar))}));

  RestartRecord lsqr_mode = plain("lsqrmode", {}, {scalar("lsqrmode", saved->lsqrmode)});
  // before_write takes the live setting into the copy; on reading only the copy changes, and the
  // check compares the two. It runs before the lists whose presence depends on lsqrmode.
  lsqr_mode.before_write = [saved, &d] { saved->lsqrmode = d.lsqrmode; };
  lsqr_mode.check = [saved, &d]() -> std::int32_t {
    if (saved->lsqrmode == d.lsqrmode) return 0;
    return refuse_with(
        "Setting for LSQRMODE variable is different in current run from its setting in previous "
        "run.");
  };
  list.push_back(std::move(lsqr_mode));
  // A record of its own ahead of the lists, because both their presence and their length depend on
  // npr_nonzero.
  list.push_back(plain("prior list sizes", lsqr,
                       {scalar("pr_index", d.pr_index), scalar("npr_nonzero", d.npr_nonzero)}));
  list.push_back(
      plain("prior list rows", lsqr_lists,
            {array("ixpr", d.ixpr, n(d.npr_nonzero)), array("ixpc", d.ixpc, n(d.npr_nonzero)),
             array("ixp_right", d.ixp_right, n(d.npr_nonzero))}));
  list.push_back(
      plain("prior list values", lsqr_lists, {array("xpval", d.xpval, n(d.npr_nonzero))}));
  list.push_back(plain(
      "prior list columns", [&d] { return d.lsqrmode != 0 && d.npr_nonzero > 0 && d.nespar > 0; },
      {array("iestrans", d.iestrans, n(d.nespar)), array("ies2ipar", d.ies2ipar, n(d.nespar))}));
  list.push_back(plain("prior list firsts",
                       [&d] { return d.lsqrmode != 0 && d.npr_nonzero > 0 && d.nprior > 0; },
                       {array("ixp_first", d.ixp_first, n(d.nprior))}));

  list.push_back(plain("parameters", {},
                       {array("pval", d.pval, n(d.npar)), array("pval_o", d.pval_o, n(d.npar)),
                        array("dercom", d.dercom, n(d.npar))}));
  // These two containers may have any extent when the file is written, so each is stored together
  // with its extent.
  list.push_back(plain("run memory", {},
                       joined({sized("reference_pval", opt.reference_pval),
                               sized("bound_stick_count", opt.bound_stick_count)})));
  // The history has at least one element: for nphistp 0 the length is max(1, 0) = 1.
  list.push_back(plain("parameter states", {},
                       {array("itrans", d.itrans, n(d.npar)),
                        vector("lowest_phi_history", state.lowest_phi_history,
                               [&d] { return count(std::max(1, d.nphistp)); })}));
  list.push_back(plain("offset", {}, {array("offset", d.offset, n(d.npar))}));
  list.push_back(plain(
      "model outputs", {},
      {array("modval", state.modval, n(d.nxrow)), array("modval_o", d.modval_o, n(d.nxrow))}));
  list.push_back(plain("observations", {},
                       {array("oval", d.oval, n(d.nxrow)), array("owght", d.owght, n(d.nxrow))}));

  RestartRecord compression = plain("maxcompdim", {}, {scalar("maxcompdim", saved->maxcompdim)});
  compression.before_write = [saved, &d] { saved->maxcompdim = d.maxcompdim; };
  compression.check = [saved, &d]() -> std::int32_t {
    // First the storage form must be the same, compressed or not. After that the present limit may
    // be larger than the saved one: 1000 saved and 2000 now is accepted, the reverse is refused.
    if ((saved->maxcompdim > 1) != (d.maxcompdim > 1)) {
      stperr_(183, 0, "", 0, "", d.cline.span());
      return -1;
    }
    if (saved->maxcompdim > d.maxcompdim) {
      return refuse_with(
          "MAXCOMPDIM setting in current run must not be smaller than MAXCOMPDIM setting in "
          "previous run.");
    }
    return 0;
  };
  list.push_back(std::move(compression));
  RestartRecord elements = plain("ncompdim", {}, {scalar("ncompdim", saved->ncompdim)});
  elements.before_write = [saved, &d] { saved->ncompdim = d.ncompdim; };
  // Tests the element count against the same limit as read_prior_jacobian, but before that record
  // is read. The live ncompdim is not touched here.
  elements.check = [saved, &d]() -> std::int32_t {
    if (d.maxcompdim > 1 && saved->ncompdim >= d.maxcompdim - 3) {
      stperr_(181, 0, "", 0, "", d.cline.span());
      return -1;
    }
    return 0;
  };
  list.push_back(std::move(elements));
  // This part has no items, because it covers several records whose number depends on the data;
  // the two functions take over the whole exchange.
  RestartRecord prior = plain("prior Jacobian", [&d] { return d.nprior > 0; }, {});
  prior.write = write_prior_jacobian;
  prior.read = read_prior_jacobian;
  list.push_back(std::move(prior));
  RestartRecord covariances = plain("covariance matrices", [&d] { return d.numcov >= 1; }, {});
  covariances.write = write_covariances;
  covariances.read = read_covariances;
  list.push_back(std::move(covariances));

  // J^T Q J of the Jacobian last written to <case>.jco: empty until formed.
  RestartRecord normal_size =
      plain("saved normal size", {}, {scalar("saved_normal_size", saved->normal_size)});
  normal_size.before_write = [saved, &state] {
    saved->normal_size = static_cast<std::int32_t>(state.saved_normal.size());
  };
  // Only two sizes make sense: 0, or a full square matrix, such as 144 values for 12 adjustable
  // parameters. For 0 the next record is absent, so the matrix is cleared here and no old one is
  // left behind.
  normal_size.check = [saved, &d, &state]() -> std::int32_t {
    if (saved->normal_size == 0) state.saved_normal.clear();
    const std::int64_t full = std::int64_t{d.nespar} * d.nespar;
    return saved->normal_size == 0 || saved->normal_size == full ? 0 : 23;
  };
  list.push_back(std::move(normal_size));
  list.push_back(plain("saved normal", [saved] { return saved->normal_size > 0; },
                       {vector("saved_normal", state.saved_normal, n(saved->normal_size))}));
  // Predictive analysis, one record: 9 integers, 23 and 11 reals, the prediction history with
  // the NXROW outputs and the 2 x NPAR parameter values of the optimised set and the current one,
  // and the direction's two characters around the prediction's name (the second first). The
  // outputs, parameters and texts are the state of other records, repeated for the readers of
  // the file; a restart reads them into scratch.
  PredictiveState& prediction = state.predictive;
  struct PredictiveCopies {
    double target = 0.0;
    double current_prediction = 0.0;
    double optimised_prediction = 0.0;
    std::vector<double> outputs;
    std::vector<double> optimised;
    std::vector<double> current;
    FixedText<1> second;
    FixedText<20> name;
    FixedText<1> first;
  };
  // Scratch values for this one record. The items refer to them without owning them; it is the
  // before_write hook that holds the shared pointer and keeps them alive.
  auto copies = std::make_shared<PredictiveCopies>();
  // All items share one record, so their order here is the byte layout.
  RestartRecord predictive = plain("predictive analysis", [&d] { return d.kaldmode == 2; },
                                   {scalar("npredstp", d.npredstp),
                                    scalar("npredmaxmin", d.npredmaxmin),
                                    scalar("nprednored", d.nprednored),
                                    scalar("prednoise", d.prednoise),
                                    scalar("nsearch", d.nsearch),
                                    scalar("prediction_direction", state.prediction_direction),
                                    scalar("close_form", prediction.close_form),
                                    flag("last_search_settled", prediction.last_search_settled),
                                    scalar("prediction_row", opt.prediction_row),
                                    scalar("abspredstp", d.abspredstp),
                                    scalar("relpredstp", d.relpredstp),
                                    scalar("abspredswh", d.abspredswh),
                                    scalar("relpredswh", d.relpredswh),
                                    scalar("initschfac", d.initschfac),
                                    scalar("mulschfac", d.mulschfac),
                                    scalar("prediction_weight", state.prediction_weight),
                                    scalar("extreme_prediction", prediction.extreme_prediction),
                                    scalar("extreme_error", prediction.extreme_error),
                                    scalar("extreme_noise_phi", prediction.extreme_noise_phi),
                                    scalar("current_error", prediction.current_error),
                                    scalar("current_noise_phi", prediction.current_noise_phi),
                                    scalar("second_root", prediction.second_root),
                                    scalar("start_prediction", prediction.start_prediction),
                                    scalar("lagrange", prediction.lagrange),
                                    scalar("lambda_error", prediction.lambda_error),
                                    scalar("lambda_noise_phi", prediction.lambda_noise_phi),
                                    scalar("best_prediction", prediction.best_prediction),
                                    scalar("best_error", prediction.best_error),
                                    scalar("best_noise_phi", prediction.best_noise_phi),
                                    scalar("previous_prediction", prediction.previous_prediction),
                                    scalar("first_prediction", prediction.first_prediction),
                                    scalar("last_search_factor", prediction.last_search_factor),
                                    scalar("pd0", d.pd0),
                                    scalar("pd1", d.pd1),
                                    scalar("pd2", d.pd2),
                                    scalar("abspredlam", d.abspredlam),
                                    scalar("relpredlam", d.relpredlam),
                                    scalar("trial_prediction", prediction.trial_prediction),
                                    scalar("trial_error", prediction.trial_error),
                                    scalar("trial_noise_phi", prediction.trial_noise_phi),
                                    scalar("target_phi", copies->target),
                                    scalar("current_prediction", copies->current_prediction),
                                    scalar("optimised_prediction", copies->optimised_prediction),
                                    vector("prediction_history", prediction.history, n(d.npredstp)),
                                    vector("optimised_outputs", copies->outputs, n(d.nxrow)),
                                    vector("optimised_parameters", copies->optimised, n(d.npar)),
                                    vector("current_parameters", copies->current, n(d.npar)),
                                    text("direction_second", copies->second),
                                    text("prediction_name", copies->name),
                                    text("direction_first", copies->first)});
  predictive.before_write = [copies, &d, &state] {
    const PredictiveState& p = state.predictive;
    // The midpoint of the two limits: 100 and 110 give 105.
    copies->target = (d.pd0 + d.pd1) / 2.0;
    const bool noise = d.prednoise > 0;
    const std::int32_t row = d.nobs;
    // The prediction is taken from row nobs. The noise term is added only when prednoise is above
    // 0, and a row that is not stored gives 0.0.
    copies->current_prediction =
        state.modval.contains(row) ? state.modval(row) + (noise ? p.current_error : 0.0) : 0.0;
    copies->optimised_prediction =
        d.modval_o.contains(row) ? d.modval_o(row) + (noise ? p.extreme_error : 0.0) : 0.0;
    const auto take = [](std::vector<double>& to, const KaldArray<double>& from, std::int32_t n) {
      // The copy has n values whatever the source holds: it starts out as zeros, and copying stops
      // at the first index that the source does not have.
      to.assign(count(n), 0.0);
      for (std::int32_t i = 1; i <= n && from.contains(i); ++i) to[count(i - 1)] = from(i);
    };
    take(copies->outputs, d.modval_o, d.nxrow);
    take(copies->optimised, d.pval_o, d.npar);
    take(copies->current, d.pval, d.npar);
    const std::string_view direction = state.prediction_direction == 1 ? "mx" : "mn";
    // The code is taken apart into two characters: "mx" gives first = "m" and second = "x". The
    // record holds the second one ahead of the name and the first one after it.
    copies->first = direction.substr(0, 1);
    copies->second = direction.substr(1, 1);
    copies->name = d.aobs.contains(row) ? d.aobs(row).view() : std::string_view();
    // A history of another length than NPREDSTP has no place in the layout.
    state.predictive.history.resize(count(d.npredstp),
                                    state.prediction_direction == 1 ? -1.0e300 : 1.0e300);
  };
  list.push_back(std::move(predictive));
  // SVD-assist: the base parameters' states and the definition in force at the top of the
  // iteration, which a restart uses unchanged.
  const auto svd_assist = [&d] { return d.svda != 0; };
  list.push_back(plain("base parameter count", svd_assist, {scalar("bnstmp", base.bnstmp)}));
  list.push_back(
      plain("base transformations", svd_assist, {array("bitrans", base.bitrans, n(base.bnpar))}));
  list.push_back(
      plain("base values", svd_assist,
            {array("bpval", base.bpval, n(base.bnpar)), array("sval", base.sval, n(base.bnpar)),
             array("svalue", base.svalue, n(d.npar))}));
  RestartRecord definition = plain("super parameter definition", svd_assist, {});
  definition.write = write_super_definition;
  definition.read = read_super_definition;
  list.push_back(std::move(definition));
  RestartRecord reuse =
      plain("sensitivity re-use", {},
            {text("dosenreuse", d.dosenreuse), text("senpiexclude", d.senpiexclude),
             scalar("senrelthresh", d.senrelthresh), scalar("senpredweight", d.senpredweight),
             scalar("senmaxreuse", d.senmaxreuse), scalar("senallcalcint", d.senallcalcint),
             flag("reuse_operational", opt.reuse_operational)});
  // Every record that holds an index has been read by now.
  reuse.check = [commands = d.numcom, easy = d.compress_easy, &opt] {
    // commands and easy were captured by value when the list was built, before reading replaced
    // numcom and compress_easy; comparing the live values with themselves would prove nothing.
    return saved_indices_in_range(commands, easy, opt);
  };
  list.push_back(std::move(reuse));
  // The text tested here comes from the record before, so on a restart the saved setting decides.
  list.push_back(plain(
      "re-use sensitivities", [&d] { return text_equal(d.dosenreuse.view(), "senreuse"); },
      sized("reuse_sensitivity", opt.reuse_sensitivity)));
  // The second real is the starting factor of the writing run, kept for the layout only.
  auto pareto_start = std::make_shared<double>(0.0);
  ParetoState& pareto = state.pareto;
  RestartRecord pareto_record =
      plain("pareto state", [&d] { return d.kaldmode == 4; },
            {scalar("pareto_wtfac_index", pareto.wtfac_index),
             scalar("pareto_threshold_count", pareto.threshold_count),
             scalar("pareto_factor", pareto.factor), scalar("pareto_start", *pareto_start),
             vector("pareto_group_phi", pareto.group_phi, n(d.nobsgp)),
             vector("pareto_base_weight", pareto.base_weight,
                    [&pareto] { return pareto.base_weight.size(); })});
  pareto_record.before_write = [pareto_start, &d] { *pareto_start = d.par_wtfac_start; };
  list.push_back(std::move(pareto_record));
  // Observation re-referencing: the reference outputs, a one-byte flag per command and, with
  // several commands, the outputs per command and their runs.
  const auto several = [&d] { return d.numcom >= 2; };
  RestartRecord references =
      plain("observation re-referencing", [&d] { return d.irefobs != 0; },
            {vector("reference_outputs", state.reference_outputs, n(d.nobs)),
             bytes("reference_commands", state.reference_commands, n(d.numcom)),
             vector("command_reference_outputs", state.command_reference_outputs,
                    [&d, several] { return several() ? count(d.nobs) * count(d.numcom) : 0; }),
             vector("reference_runs", state.reference_runs,
                    [&d, several] { return several() ? count(d.numcom) : 0; })});
  // Before the first Jacobian step there are no reference outputs yet.
  references.before_write = [&d, &state] {
    // Brings all four lists to the lengths the items announce, since encode fails on a shorter
    // one. With 50 observations and 3 commands the outputs per command become 150 values, new ones
    // being 0.0.
    state.reference_outputs.resize(count(d.nobs), 0.0);
    state.reference_commands.resize(count(d.numcom), 0);
    state.command_reference_outputs.resize(count(d.nobs) * count(d.numcom), 0.0);
    state.reference_runs.resize(count(d.numcom), 0);
  };
  list.push_back(std::move(references));
  list.push_back(plain(
      "parameter_range", [&d] { return d.iboundscale != 0; },
      sized("parameter_range", opt.parameter_range)));
  const auto regularisation = [&d] { return d.kaldmode == 3; };
  // Holds both phimlim and phimaccept, which live in kalddata, and the weight factors from
  // `state`, so a restart goes on with the limits in force and not with those of the control data.
  list.push_back(
      plain("regularisation state", regularisation,
            {scalar("reg_weight_factor", state.reg_weight_factor),
             scalar("new_reg_weight_factor", state.new_reg_weight_factor),
             scalar("base_phimlim", state.base_phimlim),
             scalar("phimaccept_ratio", state.phimaccept_ratio), scalar("phimlim", d.phimlim),
             scalar("phimaccept", d.phimaccept), scalar("current_phi_meas", state.current_phi_meas),
             scalar("current_phi_reg", state.current_phi_reg),
             scalar("lowest_phi_meas", state.lowest_phi_meas),
             scalar("lowest_phi_reg", state.lowest_phi_reg),
             scalar("lowest_phi_weight_factor", state.lowest_phi_weight_factor),
             scalar("mean_relative_sensitivity", state.mean_relative_sensitivity),
             scalar("last_recalc_weight_factor", state.last_recalc_weight_factor)}));
  list.push_back(plain(
      "regularisation lists", regularisation,
      joined({sized("lowest_phi_weights", state.lowest_phi_weights),
              sized("lowest_meas_history", state.lowest_meas_history),
              sized("lowest_reg_history", state.lowest_reg_history),
              sized("iw_relative_sensitivity", state.iw_relative_sensitivity),
              sized("group_target_multiplier", state.group_target_multiplier),
              sized("previous_group_target_multiplier", state.previous_group_target_multiplier)})));
  list.push_back(plain("automatic user intervention", [&d] { return d.maxaui != 0; },
                       {scalar("first_hold_iteration", opt.holds.first_hold_iteration),
                        scalar("previous_ratio", opt.holds.previous_ratio)}));
  return list;
}

int write_restart_records(UnitTable& units, int unit, const std::vector<RestartRecord>& list) {
  std::vector<unsigned char> bytes;
  for (const RestartRecord& record : list) {
    // A record whose condition is false leaves no trace in the file. The reader has to reach the
    // same verdict, so a condition may rest only on settings already compared or values stored
    // earlier.
    if (record.condition && !record.condition()) continue;
    // Must run before anything is encoded, because it fills the copies that the items point to and
    // may change their lengths.
    if (record.before_write) record.before_write();
    if (record.write) {
      if (record.write(units, unit) != 0) return 1;
      continue;
    }
    bytes.clear();
    for (const RestartItem& item : record.items) {
      // All items of a record are gathered into one buffer, and a single missing array fails the
      // whole write. The caller then throws the temporary file away.
      if (!encode(item, bytes)) return 1;
    }
    if (write_record(units, unit, std::span<const unsigned char>(bytes)) != 0) return 1;
  }
  return 0;
}

std::int32_t read_restart_records(UnitTable& units, int unit,
                                  const std::vector<RestartRecord>& list) {
  std::vector<unsigned char> bytes;
  for (const RestartRecord& record : list) {
    // Evaluated after the earlier records have been stored in the live state, so the saved values
    // take effect here.
    if (record.condition && !record.condition()) continue;
    if (record.read) {
      if (std::int32_t m = record.read(units, unit); m != 0) return m;
    } else {
      const ReadStatus status = read_record(units, unit, bytes, max_restart_record);
      if (status != ReadStatus::ok) return message_of(status);
      // A record of another length was written for other settings, or is damaged.
      const unsigned char* in = bytes.data();
      const unsigned char* const end = in + bytes.size();
      for (const RestartItem& item : record.items) {
        if (!decode(item, in, end)) return 23;
      }
      // Bytes left over mean that the record was written with other lengths, even though every
      // item could be filled.
      if (in != end) return 23;
    }
    // The check follows its own record at once, so a mismatch ends the reading before later
    // records are sized by wrong values.
    if (record.check) {
      if (std::int32_t m = record.check(); m != 0) return m;
    }
  }
  return 0;
}

std::int32_t check_restart_header(const RestartHeader& saved, bool with_compression) {
  // The iteration number 0 is only a filler; it is not compared.
  const RestartHeader present = restart_header(0);
  std::span<char> scratch = kalddata.cline.span();
  if (saved[header_nespar] != present[header_nespar]) {
    stperr_(23, 1, "", 0, "", scratch);
    return 1;
  }
  if (saved[header_prediction] != present[header_prediction]) {
    // The message depends on which of the two runs used the mode: 138 when the saved run did, 139
    // when only the present one does. Regularisation does the same below with 148 and 149.
    stperr_(saved[header_prediction] != 0 ? 138 : 139, 0, "", 0, "", scratch);
    return 1;
  }
  if (saved[header_svda] != present[header_svda]) {
    kalddata.errmsg = "SVD-Assist setting different in this run from that used in previous run.";
    return 1;
  }
  if (saved[header_regularisation] != present[header_regularisation]) {
    stperr_(saved[header_regularisation] != 0 ? 148 : 149, 0, "", 0, "", scratch);
    return 1;
  }
  // Compared as yes or no: any saved dimension above 1 means compressed storage.
  // start_restart_data leaves this test out, choose_jacobian_restart asks for it.
  if (with_compression && (saved[header_ixc_dim] > 1) != (kalddata.maxcompdim > 1)) {
    stperr_(183, 0, "", 0, "", scratch);
    return 1;
  }
  return 0;
}

std::int32_t decide_restart(DriverState& state, const RestartHeader& saved) {
  KaldData& d = kalddata;
  const std::int32_t i = saved[header_iteration];
  // The file holds only the header from start-up, so there is no state to go back to. The restart
  // becomes a fresh start, and a saved p1start of 1 is taken over.
  if (i == 0) {
    state.slave_restart = 0;
    state.restart_kind = 0;
    state.jacobian_restart = 0;
    if (saved[header_p1start] == 1) {
      d.p1start = 1;
      state.p1_batch_restart = 1;
    }
    return 0;
  }
  // Iteration 1 of a run with p1start set is turned into a Jacobian restart, whatever kind was
  // asked for.
  if (i == 1 && saved[header_p1start] == 1) {
    d.restart = 2;
    d.p1start = 0;
    state.restart_kind = 2;
    state.jacobian_restart = 2;
    state.slave_restart = 0;
    return 0;
  }
  // A negative number comes from write_restart_mark and has no records behind it, so a restart of
  // kind 1 has nothing to load. Kind 2 passes, as it can fall back on .jst.
  if (i < 0 && state.restart_kind == 1) {
    stperr_(29, 0, "", 0, "", d.cline.span());
    return 1;
  }
  return 0;
}

std::int32_t start_restart_data(DriverState& state) {
  KaldData& d = kalddata;
  if (state.restart_kind != 0) {
    if (d.rstfle != 1) {
      stperr_(28, 0, "", 0, "", d.cline.span());
      return 1;
    }
    RestartHeader saved{};
    if (open_and_read_header(rst_name(), saved) != 0) return 1;
    (void)kald_units().close(d.irsf);
    // The saved value replaces the present one before the header is compared or a new one is
    // written.
    d.ixc_dim = saved[header_ixc_dim];
    state.restart_header = saved;
    if (check_restart_header(saved, false) != 0) return 1;
    if (decide_restart(state, saved) != 0) return 1;
    // A restart that stands leaves the file alone, because its records are read later, at the top
    // of the iteration. If decide_restart has turned it into a fresh start, the code goes on and
    // writes a new header.
    if (state.restart_kind != 0) return 0;
  }
  if (!restart_data_kept()) return 0;
  // A header alone, with iteration 0. It replaces the .rst of an earlier run, so a later restart
  // cannot pick up that run's state.
  return write_restart_file(restart_header(0), {});
}

std::int32_t check_restart_jacobian_file(DriverState& state) {
  const KaldData& d = kalddata;
  if (state.restart_kind == 0 || d.noptmax == 0 || d.ifinstopflag != 0) return 0;
  if (!text_equal(d.dosenreuse.view(), "senreuse")) return 0;
  // The restart file for the Jacobian is needed only when sensitivities are re-used and the saved
  // iteration is 2 or later; in all other cases 0 means that nothing had to be read.
  if (state.restart_header[header_iteration] <= 1) return 0;
  double factor = 0.0;
  return read_jacobian_restart_file(state, factor, false);
}

std::int32_t restart_data_at_iteration_top(DriverState& state, OptimisationState& opt) {
  if (!restart_data_kept()) return 0;
  if (state.restart_kind != 0) return read_restart_at_top(state, opt);
  const std::string name = rst_name();
  flenme() = name;
  // The .rst on disk is still that of the previous iteration, so it is saved as .jst before it is
  // replaced. If the copy fails, the function returns and .rst stays as it was.
  if (file_exists(name)) {
    if (state.keep_jst_once != 0) {
      state.keep_jst_once = 0;
    } else if (!copy_file_whole(name, jst_name())) {
      return write_failed(jst_name());
    }
  }
  // Built anew for each write; the lambda below refers to it, so it must live until
  // write_restart_file has returned.
  const std::vector<RestartRecord> list = restart_record_list(state, opt);
  const std::int32_t f = write_restart_file(
      restart_header(state.iteration_number),
      [&list](UnitTable& u, int unit) { return write_restart_records(u, unit, list); });
  state.restart_kind = 0;
  return f;
}

std::int32_t append_weight_factor_record(DriverState& /*state*/, double new_reg_weight_factor) {
  if (!restart_data_kept()) return 0;
  const std::string name = rst_name();
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (in == nullptr) return write_failed(name);
  std::vector<unsigned char> old;
  unsigned char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    old.insert(old.end(), buffer, buffer + got);
  const bool read_ok = std::ferror(in) == 0;
  std::fclose(in);
  // The first record takes 36 bytes: seven integers are 28, with a 4-byte length before and after
  // them. A shorter file cannot hold a header.
  if (!read_ok || old.size() < 36) return write_failed(name);
  // The old file carries the first record framed; the rest goes over unchanged.
  RestartHeader header{};
  // Skips the leading length: value k starts at byte 4 + 4k, so the last one, k = 6, covers bytes
  // 28 to 31.
  for (std::size_t k = 0; k < header.size(); ++k) header[k] = get_int32(old.data() + 4 + 4 * k);
  const std::vector<unsigned char> rest(old.begin() + 36, old.end());
  // The file is written again as a whole, through the temporary name, with the factor as its last
  // record. read_rest looks for it there, behind the records of the list.
  return write_restart_file(header, [&rest, new_reg_weight_factor](UnitTable& u, int unit) {
    if (!rest.empty() && u.write_bytes(unit, rest.data(), rest.size()) != 0) return 1;
    const double value[1] = {new_reg_weight_factor};
    return write_record(u, unit, std::span<const double>(value));
  });
}

std::int32_t write_restart_mark(DriverState& state) {
  const KaldData& d = kalddata;
  if (d.rstfle != 1 || d.ifinstopflag != 0 || state.termination_code == 10) return 0;
  const std::string name = rst_name();
  // The mark has no records, so the state in .rst is first saved as .jst, unless that file is to
  // be kept this once. Writing the mark first would lose it.
  if (file_exists(name) && state.keep_jst_once == 0 && !copy_file_whole(name, jst_name()))
    return write_failed(jst_name());
  // After iteration 6 the header carries -6, and the sign tells a later restart that this run came
  // to its end.
  return write_restart_file(restart_header(-state.iteration_number), {});
}

std::int32_t restart_from_best_parameters(DriverState& state) {
  KaldData& d = kalddata;
  // Parameters and model outputs are put back together, so that the outputs still belong to the
  // parameters. Elements missing in either array are passed over.
  for (std::int32_t i = 1; i <= d.npar; ++i) {
    if (d.pval.contains(i) && d.pval_o.contains(i)) d.pval(i) = d.pval_o(i);
  }
  for (std::int32_t r = 1; r <= d.nxrow; ++r) {
    if (state.modval.contains(r) && d.modval_o.contains(r)) state.modval(r) = d.modval_o(r);
  }
  DriverLines lines;
  lines.both("(T5,'(restart from best parameters so far - these achieved at iteration ',I4,')')",
             {state.lowest_phi_iteration});
  lines.both_text("");
  return lines.finish();
}

bool copy_file_whole(const std::string& from, const std::string& to) {
  // The copy is built beside the target and renamed at the end, so an interrupted copy does not
  // damage an existing target.
  const std::string temporary = temporary_name(to);
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (in == nullptr) return false;
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  unsigned char buffer[65536];
  bool ok = true;
  std::size_t got = 0;
  // fread returns 0 both at the end of the file and on an error; the ferror test after the loop
  // tells the two apart. A short write ends the loop at once.
  while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    ok = std::fwrite(buffer, 1, got, out) == got;
  ok = ok && std::ferror(in) == 0;
  std::fclose(in);
  // fclose stands first in the condition, so the file is closed even when the copy has already
  // failed; its result also shows errors in flushing the last data.
  ok = std::fclose(out) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), to.c_str()) == 0;
  // Also clears up after a failed rename, and the target keeps what it held before.
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

}  // namespace kald

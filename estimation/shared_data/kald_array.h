#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

// Arrays of the shared estimation data: indexed from a stated lower bound (1, or 0 for the 0:m
// arrays), empty until allocated, and allocated at most once until released. An allocation that
// fails (or finds the array already allocated) reports false so that the reader can give its
// "Cannot allocate sufficient memory" message instead of aborting.

namespace kald {

template <typename T>
class KaldArray {
 public:
  bool allocated() const { return allocated_; }
  int lower() const { return lower_; }
  int upper() const { return lower_ + static_cast<int>(values_.size()) - 1; }
  int size() const { return static_cast<int>(values_.size()); }

  // Elements lower..upper, each set to `fill`.
  bool allocate(int lower, int upper, const T& fill = T{}) {
    const std::int64_t count = static_cast<std::int64_t>(upper) - lower + 1;
    if (allocated_ || count < 0) return false;
    try {
      values_.assign(static_cast<std::size_t>(count), fill);
    } catch (const std::exception&) {  // bad_alloc, or length_error beyond max_size
      values_.clear();
      return false;
    }
    lower_ = lower;
    allocated_ = true;
    return true;
  }
  bool allocate(int n) { return allocate(1, n); }

  void deallocate() {
    std::vector<T>().swap(values_);
    lower_ = 1;
    allocated_ = false;
  }

  bool contains(int i) const { return allocated_ && i >= lower_ && i <= upper(); }

  T& operator()(int i) {
    assert(contains(i));
    return values_[static_cast<std::size_t>(i - lower_)];
  }
  const T& operator()(int i) const {
    assert(contains(i));
    return values_[static_cast<std::size_t>(i - lower_)];
  }

  T* data() { return values_.data(); }
  const T* data() const { return values_.data(); }

 private:
  std::vector<T> values_;
  int lower_ = 1;
  bool allocated_ = false;
};

// Its first n elements from the lower bound (fewer where it is shorter), for the routines that
// take spans.
template <typename T>
std::span<const T> first(const KaldArray<T>& a, std::int32_t n) {
  return {a.data(), static_cast<std::size_t>(std::max(0, std::min(n, a.size())))};
}

// A 1-based matrix stored column by column (first index fastest), as LAPACK expects.
template <typename T>
class KaldMatrix {
 public:
  bool allocated() const { return allocated_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  bool allocate(int rows, int cols, const T& fill = T{}) {
    if (allocated_ || rows < 0 || cols < 0) return false;
    try {
      values_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), fill);
    } catch (const std::exception&) {  // bad_alloc, or length_error beyond max_size
      values_.clear();
      return false;
    }
    rows_ = rows;
    cols_ = cols;
    allocated_ = true;
    return true;
  }

  void deallocate() {
    std::vector<T>().swap(values_);
    rows_ = cols_ = 0;
    allocated_ = false;
  }

  bool contains(int i, int j) const {
    return allocated_ && i >= 1 && i <= rows_ && j >= 1 && j <= cols_;
  }

  T& operator()(int i, int j) {
    assert(contains(i, j));
    return values_[offset(i, j)];
  }
  const T& operator()(int i, int j) const {
    assert(contains(i, j));
    return values_[offset(i, j)];
  }

  T* data() { return values_.data(); }
  const T* data() const { return values_.data(); }

 private:
  std::size_t offset(int i, int j) const {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows_) +
           static_cast<std::size_t>(i - 1);
  }

  std::vector<T> values_;
  int rows_ = 0;
  int cols_ = 0;
  bool allocated_ = false;
};

// A fixed 1-based array of N elements (never allocated or released).
template <typename T, int N>
class KaldFixedArray {
 public:
  explicit KaldFixedArray(const T& fill = T{}) { this->fill(fill); }
  static constexpr int size() { return N; }
  void fill(const T& value) {
    for (T& v : values_) v = value;
  }
  T& operator()(int i) {
    assert(i >= 1 && i <= N);
    return values_[i - 1];
  }
  const T& operator()(int i) const {
    assert(i >= 1 && i <= N);
    return values_[i - 1];
  }
  T* data() { return values_; }

 private:
  T values_[N];
};

}  // namespace kald

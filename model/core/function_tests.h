#pragma once

// A small pass/fail harness: named results kept in a list, and the structure-law checks with
// their log "function_tests.log". No step of a run uses it.

#include "g_file.h"

class input_layer;

// One named result; records form a singly linked list whose head pointer the caller holds.
class basic_test {
 public:
  static constexpr int kNameSize = 80;

  // Copies the name (cut to fit) and the flag and appends the record at the end of the list
  // that `head` starts, or makes it the head of an empty list.
  basic_test(const char* name, bool pass, basic_test*& head);
  // Deletes the records after this one; each was made with new.
  ~basic_test();
  basic_test(const basic_test&) = delete;
  basic_test& operator=(const basic_test&) = delete;

  // The result line, on standard output and, when `file` is open, in the file.
  void print(gFILE& file) const;

  char name[kNameSize] = {};
  bool pass = false;
  basic_test* next = nullptr;
};

class function_tests {
 public:
  // Opens "function_tests.log" for writing, its name mapped through `layer`.
  explicit function_tests(input_layer* layer);
  ~function_tests();
  function_tests(const function_tests&) = delete;
  function_tests& operator=(const function_tests&) = delete;

  void do_tests();
  void print_test_results(const char* name, bool pass);
  void print_summary();

  gFILE log;
  bool culverts_pass = false;
  bool weirs_pass = false;

 private:
  // No culvert or weir checks are defined, so both results stay failed.
  void do_culvert_tests() {}
  void do_weir_tests() {}
};

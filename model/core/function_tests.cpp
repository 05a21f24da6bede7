#include "function_tests.h"

#include <cstring>

#include "c_format.h"

namespace {

void print_result(gFILE& file, const char* name, bool pass) {
  const char* verdict = pass ? "Pass" : "Fail";
  c_printf("%30s  : %s\n", name, verdict);
  if (file != nullptr) c_fprintf(file, "%30s  : %s\n", name, verdict);
}

}  // namespace

basic_test::basic_test(const char* text, bool passed, basic_test*& head) : pass(passed) {
  if (text != nullptr) {
    std::strncpy(name, text, kNameSize - 1);
    name[kNameSize - 1] = '\0';
  }
  if (head == nullptr) {
    head = this;
    return;
  }
  basic_test* last = head;
  while (last->next != nullptr) last = last->next;
  last->next = this;
}

basic_test::~basic_test() {
  // Record by record, so a long list does not deepen the stack.
  basic_test* rest = next;
  next = nullptr;
  while (rest != nullptr) {
    basic_test* following = rest->next;
    rest->next = nullptr;
    delete rest;
    rest = following;
  }
}

void basic_test::print(gFILE& file) const { print_result(file, name, pass); }

function_tests::function_tests(input_layer* layer) : log(layer) {
  log.open("function_tests.log", "w");
}

function_tests::~function_tests() { log.close(); }

void function_tests::do_tests() {
  do_culvert_tests();
  do_weir_tests();
}

void function_tests::print_test_results(const char* name, bool pass) {
  print_result(log, name, pass);
}

void function_tests::print_summary() {
  print_test_results("Culverts", culverts_pass);
  print_test_results("Weirs", weirs_pass);
}

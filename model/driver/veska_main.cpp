/*
 * Applies the wait policy, then exits with veska_entry's result.
 */
#include "program_entry.h"
#include "wait_policy.h"

int main(int argc, char** argv) {
  start_with_wait_policy(argv);
  return veska_entry(argc, argv);
}

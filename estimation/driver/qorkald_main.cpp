// The estimation program qorkald.

#include <iostream>
#include <span>

#include "build_variant.h"
#include "estimation_entry.h"

// Selects the serial build variant before the shared entry runs, then hands it standard input and
// the arguments without the program name.
int main(int argc, char** argv) {
  kald::set_build_variant(kald::BuildVariant::serial);
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  return kald::qorkald_entry(arguments, std::cin);
}

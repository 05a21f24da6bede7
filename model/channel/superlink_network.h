#pragma once

#include "g_file.h"

// The pipe-network solver object of a run.
//
// Not built yet: only the fifteen output file handles that open the object exist (none bound
// to a replacement layer); the network state and the readers come with the pipe networks.
class superlinks {
 public:
  static constexpr int kFileCount = 15;

  superlinks();
  ~superlinks();
  superlinks(const superlinks&) = delete;
  superlinks& operator=(const superlinks&) = delete;

  // Array members are destroyed from the last element down, which releases the handles in
  // reverse order of their position.
  gFILE files[kFileCount];
};

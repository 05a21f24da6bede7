#pragma once

#include <cstdint>
#include <string>

class gFILE;

// The run's input-replacement layer as core sees it: core cannot know the project layer, so
// gFILE maps names and the readers fetch replaced lines through this interface, which the
// project's replace_io implements.
class input_layer {
 public:
  virtual ~input_layer() = default;

  // Chooses the name to open for `name` in `mode` ("r", "w", "a", ...). Surrounding double
  // quotes are removed from `name` in place; `out` receives the name to open, left empty when
  // the name is empty after unquoting. `prefix` enables batch-run prefixes on output names
  // (gFILE always passes true).
  virtual void getGopenName(std::string& name, const char* mode, std::string& out, bool prefix) = 0;

  // Reads one line of `file` into `buffer` (kLineLength bytes, see token_readers.h) and
  // replaces its parameter tags while replacement is on; false at end of file.
  virtual bool GetLine(char* buffer, gFILE& file) = 0;

  // As GetLine, reading at most size - 1 characters into a buffer of `size` bytes.
  virtual bool GetDataLine(char* buffer, gFILE& file, int64_t size) = 0;

 protected:
  input_layer() = default;
  input_layer(const input_layer&) = default;
  input_layer& operator=(const input_layer&) = default;
};

#pragma once

#include <cstdint>

class replace_io;
struct err_struct;

// Source of the output points of the XY boundary output.
enum XYOUTPUT_TYPE : int32_t { kXYOutputNone = -1, kXYOutputPoints = 0, kXYOutputMask = 1 };

// The outer model's side of a nested run. So far it keeps what the project cards name; the
// output points and files come with the XY output steps.
class xy_output {
 public:
  static constexpr int kNameSize = 1024;
  enum name_slot { kSource = 0, kOverland = 1, kGroundwater = 2, kStream = 3 };

  explicit xy_output(replace_io* layer) : rio(layer) {}

  void SetInput(const char* name, int32_t source_kind);
  void SetOVOutputFile(const char* name);
  void SetGWOutputFile(const char* name);
  void SetSTOutputFile(const char* name);

  int32_t kind = kXYOutputNone;
  int64_t gw_on = 0;
  int64_t ov_on = 0;
  int64_t st_on = 0;
  char names[4][kNameSize] = {};
  replace_io* rio;  // not owned
};

// The nested run's side. Its boundary readers are not built yet; the project reader refuses
// the cards that would fill it.
class xy_input {
 public:
  // Groundwater boundary codes of cells 1..n. A cell of code 8 (driven by the outer model's
  // points) ends the run: the text goes into err and the integer 400 is thrown.
  void InitGwInterpBdy(const int64_t* gwbound, int64_t n, const double* cell_x,
                       const double* cell_y, err_struct& err);
};

#include "xy_boundary.h"

#include <cstring>

#include "c_format.h"
#include "err_struct.h"

namespace {
void copy_name(char* field, const char* name) {
  std::strncpy(field, name != nullptr ? name : "", xy_output::kNameSize - 1);
  field[xy_output::kNameSize - 1] = '\0';
}
}  // namespace

void xy_output::SetInput(const char* name, int32_t source_kind) {
  copy_name(names[kSource], name);
  kind = source_kind;
}

void xy_output::SetOVOutputFile(const char* name) { copy_name(names[kOverland], name); }

void xy_output::SetGWOutputFile(const char* name) { copy_name(names[kGroundwater], name); }

void xy_output::SetSTOutputFile(const char* name) { copy_name(names[kStream], name); }

void xy_input::InitGwInterpBdy(const int64_t* gwbound, int64_t n, const double* /*cell_x*/,
                               const double* /*cell_y*/, err_struct& err) {
  if (gwbound == nullptr) return;
  for (int64_t cell = 1; cell <= n; ++cell) {
    if (gwbound[cell] != 8) continue;
    err.message << c_format(
        "Error: groundwater boundary cell %ld has code 8, but nested-model boundaries are not "
        "available yet.\n",
        cell);
    throw 400;
  }
}

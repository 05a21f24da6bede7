#include "xy_boundary.h"

#include <cstring>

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

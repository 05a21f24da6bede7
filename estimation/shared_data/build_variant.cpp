/*
 * Keeps the build choice in one file-local variable that starts as serial.
 */
#include "build_variant.h"

namespace kald {

namespace {
BuildVariant current_variant = BuildVariant::serial;
}

BuildVariant build_variant() { return current_variant; }

void set_build_variant(BuildVariant variant) { current_variant = variant; }

}  // namespace kald

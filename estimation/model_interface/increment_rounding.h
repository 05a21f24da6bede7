// The increment rounding test: a new parameter set rounded, in place, to what the template fields
// can hold, and whether the change survived that rounding.
#pragma once

#include <cstdint>
#include <span>

#include "kald_array.h"
#include "kalddata.h"
#include "template_writer.h"

namespace kald {

// Rounds `new_values` (1..npar) to the values that the fields of `widths` hold, writing each
// text into `words`; parameters whose scale is below -1e35 are not written and stay as they
// are. `izero` is 1 when the change vanished: for index >= 1 that parameter equals its current
// value (or, with point code 2, `comparison`); for index <= 0 every parameter equals its current
// value. ifail 1 with message 33 + the writer's code naming the parameter that cannot be written.
void zinctest_(int& ifail, int& izero, int npar, int precis, int nopnt,
               const KaldArray<std::int32_t>& widths, int index, KaldArray<double>& new_values,
               const KaldArray<double>& current, const KaldArray<double>& scale,
               const KaldArray<double>& offset, KaldArray<Text23>& words,
               const KaldArray<Text12>& apar, std::span<char> cline, int point_code,
               double comparison);

}  // namespace kald

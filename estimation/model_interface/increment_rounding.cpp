#include "increment_rounding.h"

#include "number_writer.h"
#include "numbered_messages.h"

namespace kald {

namespace {

constexpr double inverse_weight_scale = -1e35;

}  // namespace

void zinctest_(int& ifail, int& izero, int npar, int precis, int nopnt,
               const KaldArray<std::int32_t>& widths, int index, KaldArray<double>& new_values,
               const KaldArray<double>& current, const KaldArray<double>& scale,
               const KaldArray<double>& offset, KaldArray<Text23>& words,
               const KaldArray<Text12>& apar, std::span<char> cline, int point_code,
               double comparison) {
  ifail = 0;
  izero = 0;
  for (int i = 1; i <= npar; ++i) {
    if (scale(i) < inverse_weight_scale) continue;
    const bool identity = scale(i) == 1.0 && offset(i) == 0.0;
    const double model_value = identity ? new_values(i) : scale(i) * new_values(i) + offset(i);
    int code = 0;
    double written = 0.0;
    wrtsig_(code, model_value, words(i).span(), widths(i), precis, written, nopnt);
    if (code != 0) {
      stperr_(33 + code, 1, apar(i).trimmed(), 0, "", cline);
      ifail = 1;
      return;
    }
    new_values(i) = identity ? written : (written - offset(i)) / scale(i);
  }
  if (index >= 1) {
    if (new_values(index) == current(index) || (point_code == 2 && new_values(index) == comparison))
      izero = 1;
    return;
  }
  izero = 1;
  for (int i = 1; i <= npar; ++i) {
    if (new_values(i) != current(i)) {
      izero = 0;
      return;
    }
  }
}

}  // namespace kald

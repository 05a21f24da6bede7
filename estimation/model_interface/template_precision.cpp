#include "template_precision.h"

#include "kalddata.h"
#include "number_writer.h"
#include "numbered_messages.h"

namespace kald {

std::int32_t round_to_template_precision(template_tables& tables) {
  KaldData& d = kalddata;
  for (std::int32_t i = 1; i <= d.npar; ++i) {
    if (d.itrans(i) < 0 || d.apar(i).view().starts_with("iw_")) continue;
    if (!tables.tplwidth.contains(i) || !tables.tplword.contains(i)) return 1;
    const bool identity = d.scale(i) == 1.0 && d.offset(i) == 0.0;
    auto model_value = [&](double v) { return identity ? v : v * d.scale(i) + d.offset(i); };
    auto stored_value = [&](double t) { return identity ? t : (t - d.offset(i)) / d.scale(i); };
    // The value first, then the upper and the lower bound, as the messages distinguish them.
    double* const targets[3] = {&d.pval(i), &d.parubnd(i), &d.parlbnd(i)};
    double written[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
      int code = 0;
      wrtsig_(code, model_value(*targets[k]), tables.tplword(i).span(), tables.tplwidth(i),
              d.precis, written[k], d.nopnt);
      if (code != 0) {
        // The writer's internal failures have no message of their own; the field is unusable.
        if (code < 0 || code > 3) code = 3;
        stperr_((k == 0 ? 33 : 111) + code, 1, d.apar(i).trimmed(), 0, "", d.cline.span());
        return 1;
      }
    }
    for (int k = 0; k < 3; ++k) *targets[k] = stored_value(written[k]);
  }
  return 0;
}

}  // namespace kald

// The model message file "kald.mmf" and the messages of a run: the framed error message, the
// run record's parameter table and the objective-function line of an upgrade trial.
#pragma once

#include <cstdint>
#include <string_view>

#include "kald_array.h"
#include "kalddata.h"

namespace kald {

// Purpose code of a run's parameter indicator g: 0 gives 1 (forward run), -10000 gives 2
// (external derivatives), 1 <= |g| <= 9999 gives 3 (derivative increment), any other gives -3
// (extended derivative increment), with g moved 10,000 towards zero when |g| > 10,000.
std::int32_t message_purpose(std::int32_t& runcode);

// Writes the model message file into the open text unit: the purpose line and the indicator
// (only for purposes 1, 2, 3 and -3), the sizes and one line per parameter. A failed write of
// the first two lines gives message 162.
void kaldmess_(int& ifail, int unit, std::int32_t purpose, std::int32_t npar, std::int32_t nobs,
               std::int32_t runcode, const KaldArray<std::int32_t>& itrans,
               const KaldArray<Text12>& apar, const KaldArray<double>& pval,
               std::string_view file_name);

// Shows the pending message (`errmsg`, and `errmsg_add` when not blank) wrapped at 78 columns.
// Kind 0: framed by asterisks under the heading, on the screen, in the run record and then in
// the run management record; other kinds: framed by hyphens, on the screen and in the run
// management record.
void write_kald_message_(int kind);

// The run record's table of current (and, when the first previous value is below 1e300,
// previous) parameter values; message 26 when it cannot be written.
void prmwrt_(int& ifail, int unit, std::int32_t npar, const KaldArray<Text12>& apar,
             const KaldArray<double>& current, const KaldArray<double>& previous);

// The objective-function line of an upgrade trial; a negative ratio shows phi alone.
void psiwrt_(int& ifail, int unit, double phi, double ratio, int run_failed);

}  // namespace kald

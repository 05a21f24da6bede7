// Template files and the writing of model input files.
#pragma once

#include <cstdint>
#include <string_view>

#include "kald_array.h"
#include "kalddata.h"

namespace kald {

using Text23 = FixedText<23>;

// Tables of the templates kept between runs: the narrowest field per parameter (1000 when it
// is cited nowhere), the text written for each parameter by the last run, and the delimiter of
// each template.
struct template_tables {
  KaldArray<std::int32_t> tplwidth;
  KaldArray<Text23> tplword;
  KaldArray<char> tpldel;
};

// Name of the field whose delimiters stand in columns j1 and j2 of `line`: ifail 1 for a field
// narrower than 3 columns, 2 for a blank one.
void parnam_(int& ifail, int j1, int j2, Text12& name, std::string_view line);

// The next parameter field of a template line after column `after`: returns 0 with its
// delimiter columns and name, -1 when there is none, or the number of the message that the
// line deserves (33 unbalanced, 39 too narrow, 47 blank).
int next_template_field(std::string_view line, char delimiter, int after, int& j1, int& j2,
                        Text12& name);

// Writes one model input file from its template, every field filled with its parameter's text
// from `tplword`. `lookup_hint` carries the parameter found last between calls. Fails with the
// message of a field that the start-up check would have refused, 186 for an inverse-weight
// parameter and 36 for a field narrower than its text.
void write_model_input_file(int& ifail, std::string_view template_name, std::string_view input_name,
                            char delimiter, const template_tables& tables, int& lookup_hint);

// Writes the model input files of one run (and "kald.mmf" when `kalddata.messfile` is 1) from
// `pval`, which comes back holding the values as written. `runcode` is the purpose of the run
// for the message file; an extended derivative increment loses 10,000 from its magnitude.
void inwrit_(int& ifail, template_tables& tables, KaldArray<double>& pval, std::int32_t& runcode);

}  // namespace kald

/*
 * Formats link/node datasets as text: a header, one block per output step and a footer.
 * WriteLNTimeStep prints channel links from [node][link] tables, and WriteSuperlinkLNTimeStep does
 * the same for pipes. output_ln_dataset builds on the channel form: an init data call binds the
 * arrays, init_file opens the file and writes the header, write_ts copies scaled values into a
 * work table and prints it, and end_file writes the end line. The calls must come in that order.
 * Links, nodes and lakes are numbered from 1.
 */
#include "link_node_format.h"

#include <algorithm>
#include <string>

#include "c_format.h"
#include "link_type.h"
#include "output_datasets.h"

namespace {

// The position in this list is the kind number, so entries cannot be reordered or removed from the
// middle. A list shorter than the declared size would end in nulls, and WriteLNHeader would leave
// out the card line for those kinds.
const char* const kKindCards[kLinkNodeKindCount] = {
    "VESKA_LINKNODE_STREAM_DEPTH",
    "VESKA_LINKNODE_STREAM_FLOW",
    "VESKA_LINKNODE_STREAM_STAGE",
    "VESKA_LINKNODE_STREAM_VELOCITY",
    "VESKA_LINKNODE_FLOOD_STREAM_DEPTH",
    "VESKA_LINKNODE_SUPERLINK_FLOW",
    "VESKA_LINKNODE_SUPERLINK_HEAD",
    "VESKA_LINKNODE_SUPERLINK_TILE_FLOW",
    "VESKA_LINKNODE_NO2_MASS",
    "VESKA_LINKNODE_NO3_MASS",
    "VESKA_LINKNODE_NH4_MASS",
    "VESKA_LINKNODE_ON_MASS",
    "VESKA_LINKNODE_OP_MASS",
    "VESKA_LINKNODE_DP_MASS",
    "VESKA_LINKNODE_ALG_MASS",
    "VESKA_LINKNODE_CBOD_MASS",
    "VESKA_LINKNODE_DO_MASS",
    "VESKA_LINKNODE_NO2_CONC",
    "VESKA_LINKNODE_NO3_CONC",
    "VESKA_LINKNODE_NH4_CONC",
    "VESKA_LINKNODE_ON_CONC",
    "VESKA_LINKNODE_OP_CONC",
    "VESKA_LINKNODE_DP_CONC",
    "VESKA_LINKNODE_ALG_CONC",
    "VESKA_LINKNODE_CBOD_CONC",
    "VESKA_LINKNODE_DO_CONC",
    "VESKA_LINKNODE_MASS",
    "VESKA_LINKNODE_CONCENTRATION",
    "VESKA_LINKNODE_TOTAL_NITROGEN",
    "VESKA_LINKNODE_TOTAL_KJELDAHL_NITROGEN",
    "VESKA_LINKNODE_TOTAL_PHOSPHORUS",
    "VESKA_LINKNODE_STREAM_SED_FLUX",
};

// Holds the place of an entry that has no value. It begins with 0, where a stream value begins
// with 1.
constexpr const char kFiller[] = "0  -999.999   ";

// With value 6 and other 2, form 1 gives 4 and form 2 gives 3. The threshold keeps a zero or tiny
// divisor from giving infinite or huge results; a negative divisor gives 0 as well.
double in_form(double value, double other, int64_t form) {
  if (form == 1) return value - other;
  if (form == 2) return other > 1e-7 ? value / other : 0.0;
  return value;
}

}  // namespace

const char* link_node_kind_card(int64_t kind) {
  return kind >= 0 && kind < kLinkNodeKindCount ? kKindCards[kind] : nullptr;
}

void WriteLNHeader(FILE* file, int64_t kind, int64_t links, int64_t interval_minutes, int64_t steps,
                   int64_t day, int64_t month, int64_t year, int64_t hour, int64_t minute,
                   int64_t seconds) {
  if (const char* card = link_node_kind_card(kind)) c_fprintf(file, "%s\n", card);
  c_fprintf(file, "NUM_LINKS     %ld\n", links);
  c_fprintf(file, "TIME_STEP     %ld\n", interval_minutes);
  c_fprintf(file, "NUM_TS        %ld\n", steps);
  c_fprintf(file, "START_TIME    %2d %2d %4d %2d %2d %2d\n", day, month, year, hour, minute,
            seconds);
}

// Each link gets one line, left empty if its type passes none of the three tests, and a blank line
// ends the block. Both second and lake_values are read only in forms other than 0, so form 0 does
// not need them.
void WriteLNTimeStep(FILE* file, const link_node_network& net, int64_t step, double** values,
                     double** second, int64_t form, const double* lake_values) {
  const int64_t links = net.links;
  const long* node_limit = net.node_limit;
  const long* written_count = net.written_count;
  const long* link_types = net.link_types;
  const long* lake_number = net.lake_number;
  c_fprintf(file, "TS    %ld\n", step);
  for (int64_t i = 1; i <= links; ++i) {
    const long type = link_types[i];
    if (is_lake(type)) {
      // Lakes and structures share out the forms: a lake prints its value in any form but 0, a
      // structure only in form 0, taken from node row 1. In the other case the filler keeps the
      // entry in place.
      if (form != 0) {
        c_fprintf(file, "-1 %6.5lf   ", lake_values[lake_number[i]]);
      } else {
        std::fputs(kFiller, file);
      }
    }
    if (is_structure(type)) {
      if (form == 0) {
        c_fprintf(file, "-2  %6.5lf   ", values[1][i]);
      } else {
        std::fputs(kFiller, file);
      }
    }
    if (is_stream(type)) {
      const long limit = node_limit[i];
      // The line opens with the number of entries that follow. With a written count of 5 and a
      // limit of 3 it holds 5, three values and two fillers, so the announced and printed counts
      // agree.
      if (written_count != nullptr) {
        c_fprintf(file, "%ld   ", written_count[i]);
        for (long j = 1; j <= written_count[i]; ++j) {
          if (j > limit) {
            std::fputs(kFiller, file);
          } else {
            const double other = form != 0 ? second[j][i] : 0.0;
            c_fprintf(file, "1  %6.5lf   ", in_form(values[j][i], other, form));
          }
        }
      } else {
        c_fprintf(file, "%ld   ", limit);
        for (long j = 1; j <= limit; ++j) {
          const double value = form == 0 ? values[j][i] : values[j][i] - second[j][i];
          c_fprintf(file, "1  %6.5lf   ", value);
        }
      }
    }
    std::fputc('\n', file);
  }
  std::fputc('\n', file);
}

void WriteSuperlinkLNTimeStep(FILE* file, int64_t superlinks, const long* pipe_count, int64_t step,
                              double** first, double** second, int64_t add, int64_t short_form) {
  c_fprintf(file, "TS    %ld\n", step);
  for (int64_t i = 1; i <= superlinks; ++i) {
    const long pipes = pipe_count[i];
    // With 3 pipes the line announces 4 entries in both forms, while the short form prints 3 and
    // the long form 4. The long form therefore needs a table row for node pipes + 1.
    c_fprintf(file, "%ld   ", pipes + 1);
    const long last = short_form != 0 ? pipes : pipes + 1;
    for (long j = 1; j <= last; ++j) {
      const double value = add != 0 ? first[j][i] + second[j][i] : first[j][i];
      c_fprintf(file, "1  %6.5lf   ", value);
    }
    std::fputc('\n', file);
  }
  std::fputc('\n', file);
}

void WriteLNFooter(FILE* file, int64_t steps) { c_fprintf(file, "NUM_TS        %ld\n", steps); }

// --- output_ln_dataset ---------------------------------------------------------------------

namespace {

// Shared by both init data calls. The work tables are sized stride by links because write_ts fills
// them as [node][link]. lake_work gets cells only when there are lakes, and write_ts checks the
// lake number against the same count.
void bind_common(output_ln_dataset& d, int64_t kind, long* limits, long* written, long* types,
                 double** second_values, long* lake_numbers, double* lake_source, int64_t lakes,
                 int64_t link_total, int64_t stride, double* volumes, int64_t companion) {
  d.link_node_type = kind;
  d.node_limit = limits;
  d.written_count = written;
  d.link_types = types;
  d.second = second_values;
  d.lake_number = lake_numbers;
  d.lake_values = lake_source;
  d.num_lakes = lakes;
  d.num_links = link_total;
  d.node_stride = stride;
  d.volume = volumes;
  d.companion_flag = companion;
  if (lakes > 0) d.lake_work.add_cells(static_cast<long>(lakes), 0.0);
  d.work.make_atleast_size(static_cast<long>(stride), static_cast<long>(link_total), 0.0);
  d.companion_work.make_atleast_size(static_cast<long>(stride), static_cast<long>(link_total), 0.0);
}

}  // namespace

void output_ln_dataset::init_1D_data(int64_t kind, double* values, long* limits, long* written,
                                     long* types, double** second_values, long* lake_numbers,
                                     double* lake_source, int64_t lakes, int64_t link_total,
                                     int64_t stride, double* volumes, int64_t companion, int64_t) {
  bind_common(*this, kind, limits, written, types, second_values, lake_numbers, lake_source, lakes,
              link_total, stride, volumes, companion);
  // The form tells write_ts which source to read; while it is 0, the loop that fills the work
  // table does not run.
  source_1d = values;
  source_form = 1;
}

void output_ln_dataset::init_2D_data(int64_t kind, double** values, long* limits, long* written,
                                     long* types, double** second_values, long* lake_numbers,
                                     double* lake_source, int64_t lakes, int64_t link_total,
                                     int64_t stride, double* volumes, int64_t companion, int64_t) {
  bind_common(*this, kind, limits, written, types, second_values, lake_numbers, lake_source, lakes,
              link_total, stride, volumes, companion);
  source_2d = values;
  source_form = 2;
}

// Needs one of the init data calls first, since the header takes its kind and link count from
// them. A failed open only prints a message: later write_ts calls report the closed file and
// end_file writes nothing.
void output_ln_dataset::init_file(const char* base, const char* part2, const char* part3,
                                  double scale) {
  const std::string name = c_format("%s%s%s", base, part2, part3);
  factor = scale;
  if (!fp.open(name.c_str(), "w")) {
    c_printf("Error: unable to open file %s\n", name);
    return;
  }
  WriteLNHeader(fp, link_node_type, num_links, 15, 15, 0, 0, 0, 0, 0, 0);
}

void output_ln_dataset::write_ts() {
  double** cells = work;
  for (int64_t j = 1; j <= num_links && source_form > 0; ++j) {
    const long type = link_types[j];
    if (is_stream(type)) {
      // The work rows hold node_stride nodes; a longer written count is cut there.
      const long count = written_count != nullptr ? written_count[j] : node_limit[j];
      const long nodes = std::min<long>(count, static_cast<long>(node_stride));
      for (long i = 1; i <= nodes; ++i) {
        double value = 0.0;
        // Only nodes below the limit take a source value; the node at the limit and those beyond
        // it get 0. In the flat array, node 3 of link 2 with a stride of 10 is at 3 + 2 * 10 = 23.
        if (i < node_limit[j]) {
          value =
              source_form == 1 ? source_1d[i + j * node_stride] / factor : source_2d[i][j] * factor;
        }
        cells[i][j] = value;
      }
    } else if (is_lake(type)) {
      const long lake = lake_number[j];
      // A lake number outside 1..num_lakes would index beyond the lake arrays, so such a link is
      // passed over.
      if (lake >= 1 && lake <= num_lakes) lake_work[lake] = lake_values[lake] / factor;
    }
  }
  if (fp == nullptr) {
    c_printf("Error writing to link/node file...\n");
  } else {
    const link_node_network net{.links = num_links,
                                .node_limit = node_limit,
                                .written_count = written_count,
                                .link_types = link_types,
                                .lake_number = lake_number};
    WriteLNTimeStep(fp, net, step_number, cells, second, 0, lake_work);
  }
  // Advances even when the file is not open, so the number follows the calls and not the blocks
  // written.
  ++step_number;
}

void output_ln_dataset::end_file() {
  if (fp != nullptr) std::fputs("ENDDS\n", fp);
}

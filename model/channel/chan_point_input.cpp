/*
 * Reads discharges and constituent values for chosen channel nodes from a text file, one record
 * ahead in time. The initial read takes the point list, then the record count and the first
 * record's date, and stops just before that record's values. Each later update reads those values
 * into the slots remembered from the point list, then the next date, so both calls must share the
 * same open file, arrays and schedule. Bad content goes through one helper that writes the message
 * and throws 400.
 */
#include "chan_point_input.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"

namespace {

// The limit counts pieces of at most five characters, so an eight-letter word uses up two.
constexpr long kMaxWords = 10000;

// Words are read five characters at a time; keywords are told by their first five.
bool read_word(FILE* fp, char (&word)[6]) { return std::fscanf(fp, "%5s", word) == 1; }

bool is_keyword(const char* word, const char* keyword) {
  // A word shorter than five characters fails at its terminator, so nothing past it is compared.
  // The keyword must be given in lower case, since only the word is folded.
  for (int i = 0; i < 5; ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != keyword[i]) return false;
  }
  return true;
}

// 1 found, 0 end of file; more than kMaxWords words throw `too_many`.
int skip_to(FILE* fp, const char* keyword, long& words, int too_many) {
  char word[6] = {};
  while (read_word(fp, word)) {
    // The count belongs to the caller and carries over between calls that share it.
    if (++words > kMaxWords) throw too_many;
    if (is_keyword(word, keyword)) return 1;
  }
  return 0;
}

// Needs a non-null err, since the text goes there before the throw.
[[noreturn]] void refuse(err_struct* err, const gFILE& file, const std::string& what) {
  err->message << "\nError in the channel point source input file " << file.name() << ": " << what
               << "\n";
  throw 400;
}

bool read_value(FILE* fp, double& value) { return std::fscanf(fp, "%lf", &value) == 1; }

// The constituent values of one point in a record (or on its POINT card) for its slot; without
// rows to hold them they are read and dropped. `where` names the card or record for messages.
void read_conc(FILE* fp, long constituents, double** conc, long slot, const gFILE& file,
               err_struct* err, const std::string& where) {
  for (long c = 1; c <= constituents; ++c) {
    double value = 0.0;
    // The end of the file fails this read too, so a record cut short here throws 400 instead of
    // returning -1.
    if (!read_value(fp, value)) {
      refuse(err, file,
             c_format<long>("constituent value %ld of ", c) + where + " is not a number");
    }
    // The value is read even when it is dropped, which keeps the file position right for the next
    // point.
    if (conc != nullptr) conc[c][slot] = value;
  }
}

// Reads "INPUT y m d h mi": 1 with the date, 0 when the word is not INPUT, -1 at the end.
int read_record_line(FILE* fp, long date[5]) {
  char word[6] = {};
  if (!read_word(fp, word)) return -1;
  if (!is_keyword(word, "input")) return 0;
  for (int k = 0; k < 5; ++k) {
    // A date field that is not a number also gives -1, just like the end of the file.
    if (std::fscanf(fp, "%ld", &date[k]) != 1) return -1;
  }
  // Two-digit years belong to the 1900s: 95 becomes 1995 and 5 becomes 1905.
  if (date[0] < 100) date[0] += 1900;
  return 1;
}

void print_last(long y, long m, long d, long h, long mi) {
  c_printf<long, long, long, long, long>(
      "\n last year %ld last month %ld last day %ld last hour %ld last minute %ld \n", y, m, d, h,
      mi);
}

}  // namespace

double** chan_point_conc_rows(main_var_struct& s) {
  if (s.num_constituents < 1 || s.chan_point_conc.row_count < s.num_constituents) return nullptr;
  return s.chan_point_conc;
}

long read_chan_point_input_data(gFILE& file, const chan_point_arrays& in,
                                const chan_point_schedule& schedule, err_struct* err) {
  const long constituents = in.constituents;
  const long node_dim = in.node_dim;
  const long nlinks = in.nlinks;
  const long* nx = in.nx;
  long* points = schedule.num_points;
  long* records = schedule.num_records;
  FILE* fp = file;
  long words = 0;
  if (skip_to(fp, "numpt", words, 143) == 0) return -1;
  if (std::fscanf(fp, "%ld", points) != 1) return -1;
  // chan_point_address holds one slot per channel node slot.
  if (*points < 0 || *points > (nlinks + 1) * node_dim) {
    refuse(err, file,
           c_format<long, long>("NUMPT %ld is outside 0 to %ld, the network's node slots", *points,
                                (nlinks + 1) * node_dim));
  }
  // One count serves the whole list, so the word limit holds for all POINT searches together. The
  // numbers after each keyword are not counted.
  long point_words = 0;
  for (long p = 1; p <= *points; ++p) {
    if (skip_to(fp, "point", point_words, 141) == 0) return -1;
    long node = 0;
    long link = 0;
    double q = 0.0;
    if (std::fscanf(fp, "%ld %ld %lf", &node, &link, &q) != 3) return -1;
    // The link is checked first because the node check reads nx[link].
    if (link < 1 || link > nlinks) {
      refuse(err, file,
             c_format<long, long>("POINT %ld names link %ld, outside the network", p, link));
    }
    if (node < 1 || node > nx[link]) {
      refuse(
          err, file,
          c_format<long, long, long>("POINT %ld names node %ld, outside nodes 1 to %ld of its link",
                                     p, node, nx[link]));
    }
    // With node_dim 11, node 3 of link 2 gets slot 2 * 11 + 3 = 25.
    const long slot = link * node_dim + node;
    in.chan_point_address[p] = slot;
    in.chan_point_Q[slot] = q;
    read_conc(fp, constituents, in.chan_point_conc, slot, file, err,
              c_format<long>("POINT %ld", p));
  }
  long record_words = 0;
  // A file without NRPDS is valid: the discharges from the POINT cards simply stay in place.
  if (skip_to(fp, "nrpds", record_words, 142) == 0) {
    *records = 0;
    return 0;
  }
  if (std::fscanf(fp, "%ld", records) != 1) return -1;
  if (*records <= 0) return 0;
  long date[5] = {};
  const int got = read_record_line(fp, date);
  if (got < 0) {
    print_last(0, 0, 0, 0, 0);
    return -1;
  }
  if (got == 0) refuse(err, file, "record 1 does not begin with INPUT");
  *schedule.year = date[0];
  *schedule.month = date[1];
  *schedule.day = date[2];
  *schedule.hour = date[3];
  *schedule.minute = date[4];
  return 1;
}

long update_chan_point_input(gFILE& file, const chan_point_arrays& in,
                             const chan_point_schedule& schedule, long applied, err_struct* err) {
  const long constituents = in.constituents;
  const long points = *schedule.num_points;
  const long records = *schedule.num_records;
  double* chan_point_Q = in.chan_point_Q;
  double** chan_point_conc = in.chan_point_conc;
  const long* chan_point_address = in.chan_point_address;
  FILE* fp = file;
  // Values carry no point number, so they must follow the order of the POINT cards, each discharge
  // followed by its constituents. Two points on one node share a slot, and the later one
  // overwrites the earlier.
  for (long p = 1; p <= points; ++p) {
    const long slot = chan_point_address[p];
    if (!read_value(fp, chan_point_Q[slot])) {
      refuse(err, file, c_format<long>("a discharge of record %ld is not a number", applied));
    }
    read_conc(fp, constituents, chan_point_conc, slot, file, err,
              c_format<long, long>("point %ld in record %ld", p, applied));
  }
  // With 3 records, the call with applied = 3 stores its values and stops here, leaving the
  // schedule at the third record's date.
  if (applied >= records) return 0;
  long date[5] = {};
  const int got = read_record_line(fp, date);
  if (got < 0) {
    // The schedule still holds the date of the record just applied, because it is replaced only
    // after a complete new date.
    print_last(*schedule.year, *schedule.month, *schedule.day, *schedule.hour, *schedule.minute);
    return -1;
  }
  if (got == 0) {
    refuse(err, file, c_format<long>("record %ld does not begin with INPUT", applied + 1));
  }
  *schedule.year = date[0];
  *schedule.month = date[1];
  *schedule.day = date[2];
  *schedule.hour = date[3];
  *schedule.minute = date[4];
  return 1;
}

/*
 * Walks through a precipitation file one event block at a time: find the EVENT card, keep the
 * title, take the two count cards, one coordinate line per gage, then one dated record per period.
 * Each call goes on from where the stream stands, so the caller gets the next block by calling
 * again. Cards, counts, coordinates and gage values are read straight from the stream, while radar
 * file names go through the input layer. An early end of file comes back as a return value; a
 * format error is printed and thrown as the integer -1.
 */
#include "precip_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c_format.h"
#include "token_readers.h"

namespace {

// EVENT cards found by every read of this process, start-up scans included; shown only when
// no EVENT card can be found.
int64_t g_event_cards_found = 0;

// Counts pieces of at most five characters, so a 12-character word uses up three of the limit.
constexpr int64_t kWordLimit = 10000;
constexpr int kLineSize = 255;  // title, coordinate and count lines: 254 characters
constexpr std::size_t kRadarNameLimit = 150;

// The next word, taken at most five characters at a time; false at end of file.
bool read_word(FILE* f, char (&word)[6]) {
  // Five characters are enough for every card, and what follows stays in the stream. "NRGAG4"
  // therefore gives "NRGAG" here and leaves "4" for the count, while a longer word comes back in
  // pieces on later calls.
  int c = std::fgetc(f);
  while (c != EOF && std::isspace(c)) c = std::fgetc(f);
  if (c == EOF) return false;
  int n = 0;
  while (c != EOF && !std::isspace(c) && n < 5) {
    word[n++] = static_cast<char>(c);
    // After the fifth character nothing more is fetched, so there is nothing to push back below.
    // With fewer than five, the white space that ended the word is returned to the stream, which
    // keeps a line end for read_rest_of_line.
    if (n < 5) c = std::fgetc(f);
  }
  if (n < 5 && c != EOF) std::ungetc(c, f);
  word[n] = '\0';
  return true;
}

// Card and record words match on their first four letters, without regard to case.
bool is_card(const char* word, const char* card) {
  for (int i = 0; i < 4; ++i) {
    // A word shorter than four letters matches no card, and the test also keeps the loop from
    // reading past its end.
    if (word[i] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(word[i])) !=
        std::tolower(static_cast<unsigned char>(card[i]))) {
      return false;
    }
  }
  return true;
}

// The rest of the current line, its line end kept; false when it holds more than 254
// characters before its end.
bool read_rest_of_line(FILE* f, char (&line)[kLineSize]) {
  // At end of file the line is simply empty and still counts as read, so a last line without a
  // line end is accepted.
  line[0] = '\0';
  if (std::fgets(line, kLineSize, f) == nullptr) return true;
  const std::size_t n = std::strlen(line);
  if (n < kLineSize - 1 || line[n - 1] == '\n') return true;
  // A full buffer is still a whole line when its end comes next.
  const int c = std::fgetc(f);
  // The line end found here is consumed, otherwise the next read would see it as an empty line of
  // its own.
  if (c == '\n' || c == EOF) return true;
  std::ungetc(c, f);
  return false;
}

// One white-space separated word of up to 254 characters; 0 at end of file, -1 when longer.
int read_long_word(FILE* f, char (&word)[kLineSize]) {
  int c = std::fgetc(f);
  while (c != EOF && std::isspace(c)) c = std::fgetc(f);
  if (c == EOF) return 0;
  int n = 0;
  while (c != EOF && !std::isspace(c)) {
    // The word is ended with a null only on the way to returning 1, so callers must not use it
    // after 0 or -1.
    if (n == kLineSize - 1) return -1;
    word[n++] = static_cast<char>(c);
    c = std::fgetc(f);
  }
  if (c != EOF) std::ungetc(c, f);
  word[n] = '\0';
  return 1;
}

// A text given without a line end is written as one line.
void put_line(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

[[noreturn]] void refuse_long_line(const char* what, const char* title) {
  c_printf(
      "\nThe %s of the event entitled:\n   %s\nin the rainfall input file is longer than "
      "254 characters.\n",
      what, title);
  put_line("Check the format of the rainfall input file.");
  throw -1;
}

[[noreturn]] void refuse_record_kinds(bool none) {
  put_line("\nERROR:");
  put_line("\nThere is a problem in the precipitation input file.");
  if (none) {
    put_line("At least one precipitation data card type must be specified.");
  } else {
    put_line("More than one precipitation data card type has been specified.");
  }
  std::fputs("There may only be one of the following card types per event:\n", stdout);
  if (none) {
    std::fputs("     1) RADAR\n     2) GAGES\n     3) RATES    4) ACCUM\n", stdout);
  } else {
    std::fputs("     1) RADAR\n     2) GAGES\n     3) RATES\n", stdout);
  }
  put_line("Check the precipitation input file.  VESKA exiting");
  throw -1;
}

// Compares year, month, day, hour and minute in that order, the first difference deciding. Equal
// times are not earlier, so two records may carry the same minute; seconds are ignored.
bool earlier(const date& a, const date& b) {
  const int64_t ka[] = {a.year, a.month, a.day, a.hour, a.minute};
  const int64_t kb[] = {b.year, b.month, b.day, b.hour, b.minute};
  for (int i = 0; i < 5; ++i) {
    if (ka[i] != kb[i]) return ka[i] < kb[i];
  }
  return false;
}

void data_error_head(const char* title) {
  put_line("\nERROR:");
  put_line("There is a data error in the precipitation file.  This error occurred in the");
  c_printf("EVENT titled:\n %s\n", title);
}

// A word that starts with an integer reads as that integer, as a formatted read takes it.
bool parse_integer(const char* word, int64_t& value) {
  char* end = nullptr;
  const long long v = std::strtoll(word, &end, 10);
  if (end == word) return false;
  value = v;
  return true;
}

}  // namespace

// The references below alias the caller's variables, so results are stored as they are read and a
// return of -1 can leave a partly filled block. The kind flags are cleared before the search for
// EVENT: after a return of 0 they are zero, while counts, coordinates and values are still those
// of the event before.
int64_t read_precip_data(gFILE& file, const precip_event_block& block, input_layer& layer,
                         err_struct& err) {
  int64_t& gage_count = *block.gage_count;
  int64_t& period_count = *block.period_count;
  int64_t& radar_event = *block.radar_event;
  int64_t& gages_card = *block.gages_card;
  int64_t& rates_card = *block.rates_card;
  int64_t& accum_card = *block.accum_card;
  std::vector<double>& easting = *block.easting;
  std::vector<double>& northing = *block.northing;
  flex_array_2d<double>& gage_rain = *block.gage_rain;
  rain_date_table& rain_dates = *block.rain_dates;
  std::vector<std::string>* radar_filenames = block.radar_filenames;
  FILE* f = file;
  radar_event = gages_card = rates_card = accum_card = 0;

  char word[6] = {};
  for (int64_t words = 0;; ++words) {
    if (!read_word(f, word)) return 0;
    if (is_card(word, "EVENT")) break;
    if (words >= kWordLimit) {
      put_line("There is a problem with your rainfall input file.  VESKA cannot");
      c_printf("find the first event card.  Check the format of the rainfall input for event %ld\n",
               g_event_cards_found);
      std::fputs("file.\n", stdout);
      throw -1;
    }
  }
  ++g_event_cards_found;
  char title[kLineSize] = {};
  if (!read_rest_of_line(f, title)) refuse_long_line("title line", title);

  bool radar_files = false;
  int counts_seen = 0;
  // The two count cards may come in either order, and words that are neither are passed over.
  for (int64_t words = 0; counts_seen < 2; ++words) {
    if (words >= kWordLimit) {
      put_line("\nThere is a problem with your rainfall input file.  VESKA cannot");
      put_line("find the NRPDS or NRGAG card for the event entitled:");
      c_printf("   %s\n\n", title);
      put_line("Check the format of the rainfall input file.");
      throw -1;
    }
    if (!read_word(f, word)) return -1;
    if (is_card(word, "NRGAG")) {
      ++counts_seen;
      char count_word[kLineSize] = {};
      const int got = read_long_word(f, count_word);
      if (got == 0) return -1;
      if (got < 0) refuse_long_line("gage count", title);
      int64_t n = 0;
      // A number is tried first, so the word is searched for "files" only when it does not start
      // with an integer.
      if (parse_integer(count_word, n)) {
        gage_count = n;
      } else {
        daMakeLowercase(count_word);
        if (std::strstr(count_word, "files") != nullptr) {
          // With -1 the gage loops below do not run, so such an event has no COORD lines and no
          // gage values. The count becomes 1 once the records have proved to be RADAR.
          gage_count = -1;
          radar_files = true;
        }
      }
    } else if (is_card(word, "NRPDS")) {
      ++counts_seen;
      long m = 0;
      const int got = std::fscanf(f, "%ld", &m);
      if (got == EOF) return -1;
      // A word that is no number leaves the period count as the caller had it.
      if (got == 1) period_count = m;
    }
  }

  const int64_t n = gage_count;
  const int64_t m = period_count;
  // The record table has a fixed size; a longer event is refused before anything is grown.
  if (m > 0) rain_dates.at(m, file.name(), err);
  // Gages and records are numbered from 1, so each dimension has one extra place and index 0 goes
  // unused. Four gages with ten records need 5 by 11.
  const long rows = static_cast<long>(n > 0 ? n + 1 : 1);
  const long cols = static_cast<long>(m > 0 ? m + 1 : 1);
  if (gage_rain.row_count == 0) {
    gage_rain.add_arrays(rows, 0.0, cols);
  } else {
    gage_rain.make_atleast_size(rows, cols, 0.0);
  }
  // At least two places are made even without gages, so index 1 exists when a radar file event
  // ends with a gage count of 1.
  easting.assign(n >= 1 ? n + 1 : 2, 0.0);
  northing.assign(n >= 1 ? n + 1 : 2, 0.0);

  for (int64_t g = 1; g <= n; ++g) {
    if (!read_word(f, word)) return -1;
    if (!is_card(word, "COORD")) {
      put_line("\nCannot find gage coordinate card in rainfall input file for event entitled:");
      c_printf("       %s\n\n", title);
      put_line("Check rainfall input file format.");
      throw -1;
    }
    double x = 0.0;
    double y = 0.0;
    if (std::fscanf(f, "%lf%lf", &x, &y) != 2) return -1;
    easting[g] = x;
    northing[g] = y;
    char rest[kLineSize] = {};
    // Anything after the two coordinates is dropped here, so the next word read starts on a new
    // line.
    if (!read_rest_of_line(f, rest)) refuse_long_line("coordinate line", title);
  }

  // Stays all zero until a record has been accepted, which is why the comparison below starts at
  // the second record and why a failure in the first one prints zeros.
  date last{};
  std::vector<double> previous(n > 0 ? n + 1 : 1, 0.0);
  for (int64_t j = 1; j <= m; ++j) {
    long d[5] = {};
    const bool type_read = read_word(f, word);
    if (!type_read || std::fscanf(f, "%ld%ld%ld%ld%ld", &d[0], &d[1], &d[2], &d[3], &d[4]) != 5) {
      c_printf("\n last year %ld last month %ld last day %ld last hour %ld last minute %ld \n",
               last.year, last.month, last.day, last.hour, last.minute);
      return -1;
    }
    // Skips on to the first character after the date. The radar file name is then found by GetLine
    // whether it stands on the same line or on the next one, instead of an empty remainder of the
    // line.
    int c = std::fgetc(f);
    while (c != EOF && std::isspace(c)) c = std::fgetc(f);
    if (c != EOF) std::ungetc(c, f);

    if (is_card(word, "RADAR")) radar_event = 1;
    if (is_card(word, "GAGES")) gages_card = 1;
    if (is_card(word, "RATES")) rates_card = 1;
    if (is_card(word, "ACCUM")) accum_card = 1;
    // The flags are never cleared between records, so their sum counts the kinds met so far in the
    // event. GAGES followed by RATES gives 2 and is refused, and a first record of unknown kind
    // gives 0.
    const int64_t kinds = radar_event + gages_card + rates_card + accum_card;
    if (kinds != 1) refuse_record_kinds(kinds == 0);

    // Two-digit years belong to the 1900s: 96 becomes 1996. This has to come before the comparison
    // with the previous record, whose year is already widened.
    date now{d[0] <= 99 ? d[0] + 1900 : d[0], d[1], d[2], d[3], d[4], 0};
    if (j >= 2 && earlier(now, last)) {
      data_error_head(title);
      c_printf(
          "On line no. %ld, the given time of the recorded data is:    %ld/%ld/%ld %ld:%2.2ld\n", j,
          now.year, now.month, now.day, now.hour, now.minute);
      c_printf(
          "Which is earlier than the date/time on the previous line:  %ld/%ld/%ld %ld:%2.2ld\n",
          last.year, last.month, last.day, last.hour, last.minute);
      put_line("This error in your precipitation input file must be corrected before VESKA");
      put_line("can continue.  Program exiting on error.\n");
      throw -1;
    }
    rain_dates.at(j, file.name(), err) = now;
    last = now;

    // A record of such an event carries a file name in place of gage values, so the loop goes on
    // to the next record without touching the rain table.
    if (radar_files) {
      // The name line goes through the replacement layer like every other input line.
      char line[kLineLength] = {};
      layer.GetLine(line, file);
      char name[kTokenLength] = {};
      daReadString(line, name);
      if (std::strlen(name) > kRadarNameLimit) {
        c_printf(
            "\nThe radar file name of record %ld of the event entitled:\n   %s\nis longer "
            "than 150 characters.\n",
            j, title);
        put_line("Check the format of the rainfall input file.");
        throw -1;
      }
      if (radar_filenames != nullptr) {
        // The list only grows here, so after a longer event it can still hold old names beyond the
        // current records; the period count tells how many belong to this event.
        if (static_cast<int64_t>(radar_filenames->size()) < j) radar_filenames->resize(j);
        (*radar_filenames)[j - 1] = name;
      }
      continue;
    }
    for (int64_t g = 1; g <= n; ++g) {
      double value = 0.0;
      if (std::fscanf(f, "%lf", &value) != 1) {
        std::fputs("\n ERROR: ", stdout);
        c_printf("\n check out gage input for precip record %ld", j);
        c_printf("\n look at gage %ld \n", g);
        return -1;
      }
      // A running total may stay level but not fall: 4.0 after 4.0 passes, 3.9 after 4.0 is
      // refused. The totals are stored as given, not as differences between records.
      if (accum_card != 0 && j >= 2 && value < previous[g]) {
        data_error_head(title);
        c_printf("On line no. %ld, the accumulated precip. for gage number %ld is: %8.5lf mm\n", j,
                 g, value);
        c_printf("Which is less than the accumulated precip. on the previous line: %8.5lf mm\n",
                 previous[g]);
        put_line("This error in your precipitation input file must be corrected before VESKA");
        put_line("can continue.  Accumulated precip is CUMULATIVE.  The values should increase");
        put_line("monotonically.  Program exiting on error.\n");
        throw -1;
      }
      previous[g] = value;
      gage_rain[g][j] = value;
    }
  }

  if (radar_files) {
    // The kind is known only after a record has been read, so an event without records is let
    // through and keeps its gage count of -1.
    if (radar_event == 0 && m > 0) {
      c_printf(
          "\nThe event entitled:\n   %s\nnames radar files (NRGAG files) but its records "
          "are not RADAR records.\n",
          title);
      put_line("Check the format of the rainfall input file.");
      throw -1;
    }
    if (radar_event != 0) {
      radar_event = 2;
      gage_count = 1;
      // One name more than there are records is kept, the last being a repeat. With three records
      // the names stand at 0, 1 and 2, and index 3 repeats the one at 2.
      if (radar_filenames != nullptr && m >= 1) {
        if (static_cast<int64_t>(radar_filenames->size()) < m + 1) radar_filenames->resize(m + 1);
        (*radar_filenames)[m] = (*radar_filenames)[m - 1];
      }
    }
  }
  return 1;
}

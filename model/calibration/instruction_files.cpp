/*
 * Reads observation values out of model output files by running small instruction scripts. Opening
 * checks each script's header and keeps the handle in a shared table; reading rewinds that handle,
 * so a script can be replayed after each model run, and closing empties the table. During a read,
 * one cursor walks the instructions while a second walks the output text held in memory.
 * Navigation items move the second cursor, and observation items take a number there and store it
 * in the chosen simulation slot. Opening must therefore come before reading.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "c_format.h"
#include "calibration_core.h"

namespace {

constexpr int64_t kMaxFiles = 25;

// The line end is consumed but not returned, so a blank line and the end of the file both give an
// empty string.
std::string read_line(std::FILE* f) {
  std::string line;
  for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
    line.push_back(static_cast<char>(c));
  }
  return line;
}

std::string read_rest(std::FILE* f) {
  std::string text;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
  return text;
}

bool has_instruction_header(const std::string& line) {
  return line.rfind("kif", 0) == 0 || line.rfind("jif", 0) == 0;
}

std::string with_case(std::string text, int (*convert)(int)) {
  for (char& c : text) c = static_cast<char>(convert(static_cast<unsigned char>(c)));
  return text;
}

ObservationEntry* find_observation(KALDControlFile& kcf, const std::string& name) {
  const std::string upper = with_case(name, std::toupper);
  const std::string lower = with_case(name, std::tolower);
  // The entries may be fewer than nobs announces, so the search stops at whichever limit comes
  // first.
  const int64_t last = std::min<int64_t>(kcf.nobs, static_cast<int64_t>(kcf.obs.size()) - 1);
  for (int64_t i = 1; i <= last; ++i) {
    const std::string& o = kcf.obs[i].obsnme;
    // The name matches as written, in capitals or in small letters: Head1 finds HEAD1 and head1,
    // but not heaD1. With duplicates the first entry wins.
    if (o == name || o == upper || o == lower) return &kcf.obs[i];
  }
  return nullptr;
}

void store(ObservationEntry* o, int64_t slot, double value) {
  // A name without an entry is dropped here, after its number has been read, so the items that
  // follow still find their place.
  if (o == nullptr) return;
  if (slot == 0) o->sim0 = value;
  if (slot == 1) o->sim1 = value;
  if (slot == 2) o->sim2 = value;
}

bool is_number_char(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '+' ||
         c == 'E' || c == 'e';
}

// The model output file held in memory with its reading position; a missing file reads as
// empty, so every value asked of it is undelivered.
class output_reader {
 public:
  explicit output_reader(const std::string& name) {
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
      text_ = read_rest(f);
      std::fclose(f);
    }
  }
  bool at_end() const { return pos_ >= text_.size(); }

  void next_line() {
    const std::size_t end = text_.find('\n', pos_);
    pos_ = end == std::string::npos ? text_.size() : end + 1;
  }
  // Leaves the position just after the first occurrence of `marker`, searching line by line.
  void find_marker(const std::string& marker) {
    while (!at_end()) {
      std::size_t end = text_.find('\n', pos_);
      end = end == std::string::npos ? text_.size() : end + 1;
      const std::size_t at = text_.find(marker, pos_);
      // An empty text is found at once: the position stays where it is.
      if (at != std::string::npos && at + marker.size() <= end) {
        pos_ = at + marker.size();
        return;
      }
      pos_ = end;
    }
  }
  void lines(int64_t n) {
    std::size_t start = pos_;
    for (int64_t k = 0; k < n; ++k) {
      // Moves on by n - 1 line ends: 1 stays where it is, 3 passes two. The line end in the
      // instruction text supplies the remaining move.
      start = pos_;
      if (at_end()) break;
      next_line();
    }
    pos_ = start;
  }
  void word() {
    // Only blanks separate words here, so a line end is passed over like a letter. From the start
    // of "12  7" the position lands on the 7.
    while (!at_end() && text_[pos_++] != ' ') {
    }
    while (!at_end() && text_[pos_] == ' ') ++pos_;
  }
  void skip(int64_t n) {
    // Zero and negative counts do not move, and a large count stops at the end of the text.
    pos_ = n > 0 ? std::min(text_.size(), pos_ + static_cast<std::size_t>(n)) : pos_;
  }
  void back() {
    if (pos_ > 0) --pos_;
  }
  // A real after white space, as a formatted read would take it; NaN when there is none.
  double real() {
    while (!at_end() && std::isspace(static_cast<unsigned char>(text_[pos_])) != 0) ++pos_;
    if (at_end()) return std::numeric_limits<double>::quiet_NaN();
    const char* begin = text_.c_str() + pos_;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // Without a number the position stays at the offending text, and NaN marks the value as
    // undelivered.
    if (end == begin) return std::numeric_limits<double>::quiet_NaN();
    pos_ += static_cast<std::size_t>(end - begin);
    return value;
  }
  // After a fixed value: a line end ahead (past blanks and carriage returns) is consumed.
  void consume_line_end() {
    std::size_t look = pos_;
    while (look < text_.size() && (text_[look] == ' ' || text_[look] == '\r')) ++look;
    // The position changes only if the line end is really next, so further values on the same line
    // stay readable.
    if (look < text_.size() && text_[look] == '\n') {
      pos_ = look + 1;
    }
  }
  double number_run() {
    while (!at_end() && text_[pos_] == ' ') ++pos_;
    if (at_end()) return std::numeric_limits<double>::quiet_NaN();
    const std::size_t start = pos_;
    while (!at_end() && is_number_char(text_[pos_])) ++pos_;
    // Text that does not start with a number character makes an empty run, which atof turns into
    // 0; NaN is kept for the end of the text.
    return std::atof(text_.substr(start, pos_ - start).c_str());
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// The instructions after the header line, taken one character at a time.
class instruction_text {
 public:
  explicit instruction_text(std::string text) : text_(std::move(text)) {}
  bool next(char& c) {
    if (pos_ >= text_.size()) return false;
    c = text_[pos_++];
    return true;
  }
  // Characters up to `stop` (consumed); false when the text ends first.
  bool until(char stop, std::string& out) {
    out.clear();
    for (char c = 0; next(c);) {
      if (c == stop) return true;
      out.push_back(c);
    }
    return false;
  }
  // The second column of a fixed observation: its end character is consumed with it.
  void column_end() {
    for (char c = 0; next(c);) {
      // The digits are dropped, as the second column does not limit the read: the number ends
      // where strtod stops.
      if (!is_number_char(c)) return;
    }
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

}  // namespace

int16_t OpenKALDInstructionFiles(KALDControlFile& kcf, FileWrite2& ins) {
  // Tested before a file is opened, so this return has nothing to close.
  if (kcf.ninsfle > kMaxFiles) {
    std::puts("");
    std::puts("Currently, the Toolbox does not support more than 25 instruction files.");
    std::puts(
        "Please recompile the code to accomodate the unusually large number of instruction files.");
    std::puts("");
    return 1;
  }
  const int64_t last =
      std::min<int64_t>(kcf.ninsfle, static_cast<int64_t>(kcf.instructions.size()) - 1);
  for (int64_t i = 1; i <= last; ++i) {
    const std::string& name = kcf.instructions[i].insfle;
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (f == nullptr) {
      c_fprintf(stderr, "Cannot open %s \n", name);
      CloseKALDInstructionFiles(kcf, ins);
      return 1;
    }
    // Stored before the header is checked so that the close call below also releases this file.
    // Entries not yet opened must be null, since closing acts on whatever is not.
    ins.files[i] = f;
    if (!has_instruction_header(read_line(f))) {
      c_printf("\n%s is not a valid KALD instruction file.\n\n", name);
      CloseKALDInstructionFiles(kcf, ins);
      return 1;
    }
    std::rewind(f);
  }
  return 0;
}

int16_t CloseKALDInstructionFiles(KALDControlFile& kcf, FileWrite2& ins) {
  for (int64_t i = 1; i <= std::min<int64_t>(kcf.ninsfle, kMaxFiles); ++i) {
    if (ins.files[i] != nullptr) std::fclose(ins.files[i]);
    // Clearing the entry makes a second close harmless and lets a later read detect that the file
    // is not open.
    ins.files[i] = nullptr;
  }
  return 0;
}

int16_t ModelCommandLineOutput(KALDControlFile& kcf, const FileWrite& /*fw*/, int64_t index,
                               int64_t slot, FileWrite2& ins) {
  if (index < 1 || index > kMaxFiles || index >= static_cast<int64_t>(kcf.instructions.size()) ||
      ins.files[index] == nullptr) {
    return 1;
  }
  std::FILE* f = ins.files[index];
  std::rewind(f);
  const std::string header = read_line(f);
  // The marker is the fifth header character, as in "kif @"; a shorter header leaves it at zero,
  // which switches marker searches off.
  const char marker = has_instruction_header(header) && header.size() >= 5 ? header[4] : '\0';
  instruction_text in(read_rest(f));
  output_reader out(kcf.instructions[index].outfle);

  std::string text;
  for (char c = 0; in.next(c);) {
    if (c == '\n') {
      // Output lines advance with instruction lines.
      out.next_line();
    } else if (marker != '\0' && c == marker) {
      if (!in.until(marker, text)) break;
      out.find_marker(text);
    } else if (c == 'l' || c == 't') {
      // The count runs up to the next blank and a line end does not stop it, so a blank has to
      // follow the number on its own line. If the text ends first, reading stops and the values
      // stored so far remain.
      if (!in.until(' ', text)) break;
      const int64_t n = std::atoll(text.c_str());
      if (c == 'l') {
        out.lines(n);
      } else {
        out.skip(n);
      }
    } else if (c == 'w') {
      out.word();
    } else if (c == '[') {
      if (!in.until(']', text)) break;
      ObservationEntry* o = find_observation(kcf, text);
      std::string first;
      if (!in.until(':', first)) break;
      in.column_end();
      const int64_t c1 = std::atoll(first.c_str());
      // Columns count from the current position. For 5, skip moves 4 and back returns 1, so the
      // read starts 3 characters further on and real passes over leading blanks.
      if (c1 != 1) {
        out.skip(c1 - 1);
        out.back();
      }
      const double value = out.real();
      store(o, slot, value);
      out.consume_line_end();
    } else if (c == '!') {
      if (!in.until('!', text)) break;
      store(find_observation(kcf, text), slot, out.number_run());
    } else if (c == '(') {
      std::puts(
          "Semi-fixed observations are currently not supported with the calibration toolbox.");
      std::puts("Modify the instruction file(s) accordingly and rerun the toolbox.");
      std::fflush(stdout);
      std::exit(1);
    }
    // "&", blanks and any other character do nothing.
  }
  return 0;
}

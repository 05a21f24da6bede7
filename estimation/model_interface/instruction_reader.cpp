#include "instruction_reader.h"

#include <cstdio>
#include <fstream>

#include "model_interface_state.h"
#include "number_io.h"
#include "numbered_messages.h"
#include "text_utilities.h"

namespace kald {

namespace {

constexpr double not_read = -1.1e300;
constexpr std::size_t line_capacity = 2000;
constexpr char file_mark = '\x02';

char column_of(std::string_view line, int c) {
  return c >= 1 && static_cast<std::size_t>(c) <= line.size()
             ? line[static_cast<std::size_t>(c) - 1]
             : ' ';
}

int trimmed_length(std::string_view line) { return static_cast<int>(len_trim(line)); }

bool read_real(std::string_view line, int first, int last, double& value) {
  int ifail = 0;
  std::int32_t ignored = 0;
  numrd_(ifail, 1, first, last, ignored, value, line);
  return ifail == 0;
}

bool read_integer(std::string_view line, int first, int last, int& value) {
  int ifail = 0;
  double ignored = 0.0;
  numrd_(ifail, 0, first, last, value, ignored, line);
  return ifail == 0;
}

// Looks an observation name up among the control file's names (hint in `hint`).
int find_observation(std::string_view name, int nobs, const KaldArray<Text20>& aobs, int& hint) {
  Text20 wanted(name);
  wanted.to_lower();
  int ifail = 0;
  which1_(ifail, nobs, hint, aobs.data(), wanted.span());
  return ifail == 0 ? hint : 0;
}

// A primary marker is sought in the whole 2000-column line buffer, whose columns beyond the
// line's end are blanks: a marker text that ends in blanks also matches at the end of a line.
std::size_t find_in_line_buffer(std::string_view line, std::string_view text) {
  const std::size_t at = line.find(text);
  if (at != std::string_view::npos || text.empty() || text.back() != ' ') return at;
  const std::size_t kept = len_trim(text);  // the part that must lie within the line
  std::size_t p = line.size() >= text.size() ? line.size() - text.size() + 1 : 0;
  for (; p + kept <= line.size() && p + text.size() <= line_capacity; ++p) {
    if (line.substr(p) == text.substr(0, line.size() - p)) return p;
  }
  return std::string_view::npos;
}

struct output_file {
  std::ifstream stream;
  std::string name;
  int line_number = 0;
  std::string line;  // the current line, tabs expanded
  int nblc = 0;

  bool next_line() {
    if (!std::getline(stream, line)) return false;
    if (line.size() > line_capacity) line.resize(line_capacity);
    if (line.find('\t') != std::string::npos) tabrep_(line, line_capacity);
    ++line_number;
    nblc = trimmed_length(line);
    return true;
  }
};

// One execution of the instruction set.
class instruction_run {
 public:
  instruction_run(int nobs, instruction_set& set, KaldArray<double>& obs,
                  const KaldArray<Text20>& aobs, int dertol, const output_file_locator& locate)
      : nobs_(nobs), set_(set), obs_(obs), aobs_(aobs), dertol_(dertol), locate_(locate) {}

  int run();

 private:
  enum class step { next, restart_primary, failed };

  step instruction_line(int i);
  step item(std::string_view line, int first, int& last);
  step marker(std::string_view line, std::string_view text);
  step line_advance(std::string_view line, std::string_view item);
  step whitespace(std::string_view line);
  step tab(std::string_view line, std::string_view item);
  step fixed(std::string_view line, std::string_view item, bool semi);
  step non_fixed(std::string_view line, std::string_view item, int& last);
  void count_skipped(std::string_view item);
  bool open_file(std::string_view name);
  bool table_observation(std::string_view line, std::string_view name, int& iob);

  step fail(int code, int message, int kind, std::string_view word, std::string_view file = {}) {
    stperr_(message, kind, word, out_.line_number, file, kalddata.cline.span());
    ifail_ = code;
    return step::failed;
  }
  step fail_on_line(int code, int message, std::string_view line) {
    return fail(code, message, 4, line, out_.name);
  }
  step fail_observation(int message, int iob) {
    const std::string name = iob > 0 ? aobs_(iob).str() : "dum";
    return fail(1, message, 3, name, out_.name);
  }

  int nobs_;
  instruction_set& set_;
  KaldArray<double>& obs_;
  const KaldArray<Text20>& aobs_;
  int dertol_;
  const output_file_locator& locate_;

  bool filling_ = false;
  std::size_t next_advance_ = 0;
  std::size_t next_observation_ = 0;
  int hint_ = 1;
  int ifail_ = 0;

  output_file out_;
  bool skipping_ = false;
  char marker_ = ' ';
  int file_index_ = 0;
  bool first_line_of_file_ = false;

  // State of the current instruction line (continuation lines included).
  bool has_read_line_ = false;
  bool only_markers_ = true;
  int primary_line_ = 0;
  int pos_ = 0;
};

int instruction_run::run() {
  for (int i = 1; i <= nobs_; ++i) obs_(i) = not_read;
  filling_ = modcal[2] == 1 || !set_.tables_complete;
  if (filling_) {
    set_.advcount.clear();
    set_.obsitem.clear();
    set_.itemcol1.clear();
    set_.itemcol2.clear();
  }
  bool read_every_file = true;
  if (set_.insmrk.allocated() && set_.insmrk.size() > 0) marker_ = set_.insmrk(1);

  const int ninstr = static_cast<int>(set_.linestart.size());
  for (int i = 1; i <= ninstr; ++i) {
    const std::string_view line = set_.stored_line(i);
    if (!line.empty() && line[0] == file_mark) {
      if (!open_file(line.substr(std::min<std::size_t>(2, line.size())))) return ifail_;
      if (skipping_) read_every_file = false;
      continue;
    }
    const step s = instruction_line(i);
    first_line_of_file_ = false;
    if (s == step::failed) return ifail_;
    if (s == step::restart_primary) i = primary_line_ - 1;
  }
  out_.stream.close();
  if (filling_ && read_every_file) set_.tables_complete = true;

  if (mcall_not_df_flag == 1) {
    std::vector<char> named(static_cast<std::size_t>(nobs_) + 1, 0);
    for (const std::int32_t iob : set_.obsitem) {
      if (iob >= 1 && iob <= nobs_) named[static_cast<std::size_t>(iob)] = 1;
    }
    for (int i = 1; i <= nobs_; ++i) {
      if (!named[static_cast<std::size_t>(i)]) {
        stperr_(45, 1, aobs_(i).trimmed(), 0, "", kalddata.cline.span());
        return ifail_ = 2;
      }
    }
  }
  return 0;
}

bool instruction_run::open_file(std::string_view name) {
  out_.stream.close();
  out_ = output_file{};
  out_.name = std::string(trim_right(name));
  ++file_index_;
  if (set_.insmrk.contains(file_index_)) marker_ = set_.insmrk(file_index_);
  first_line_of_file_ = true;
  skipping_ = false;
  out_.stream.open(locate_ ? locate_(out_.name) : out_.name);
  if (out_.stream.is_open()) return true;
  if (dertol_ == 1) {
    std::printf(" *** File %s not written by model ***\n", out_.name.c_str());
    std::fflush(stdout);
    skipping_ = true;
    return true;
  }
  stperr_(65, 1, out_.name, 0, "", kalddata.cline.span());
  ifail_ = 1;
  return false;
}

instruction_run::step instruction_run::instruction_line(int i) {
  const std::string_view line = set_.stored_line(i);
  const int len = static_cast<int>(line.size());
  int last = 0;
  bool first_item = true;
  while (true) {
    int ifail = 0;
    int first = 0;
    getint_(ifail, line, first, last, len, marker_);
    if (skipping_) {
      if (ifail != 0 || first == 0) return step::next;
      count_skipped(line.substr(static_cast<std::size_t>(first) - 1,
                                static_cast<std::size_t>(last - first + 1)));
      continue;
    }
    if (ifail != 0) return fail(2, 68, 5, line);
    if (first == 0) return step::next;
    const char c = line[static_cast<std::size_t>(first) - 1];
    if (c == '&') {
      if (!first_item) return fail(2, 72, 5, line);
      if (first_line_of_file_) return fail(2, 73, 5, line);
      first_item = false;
      continue;
    }
    if (first_item) {
      has_read_line_ = false;
      only_markers_ = true;
      primary_line_ = i;
      first_item = false;
    }
    const step s = item(line, first, last);
    if (s != step::next) return s;
  }
}

instruction_run::step instruction_run::item(std::string_view line, int first, int& last) {
  const std::string_view text =
      line.substr(static_cast<std::size_t>(first) - 1, static_cast<std::size_t>(last - first + 1));
  if (text[0] == marker_) {
    if (text.size() < 3) return fail(2, 64, 5, line);
    return marker(line, text.substr(1, text.size() - 2));
  }
  only_markers_ = false;
  switch (lower_char(text[0])) {
    case 'l':
      return line_advance(line, text);
    case 'w':
      if (text.size() != 1) break;
      return whitespace(line);
    case 't':
      return tab(line, text);
    case '[':
      return fixed(line, text, false);
    case '(':
      return fixed(line, text, true);
    case '!':
      return non_fixed(line, text, last);
    default:
      break;
  }
  return fail(2, 64, 5, line);
}

instruction_run::step instruction_run::marker(std::string_view line, std::string_view text) {
  if (!has_read_line_) {
    // The primary marker reads on: it never matches the current line.
    while (true) {
      if (!out_.next_line()) return fail(1, 66, 6, line, out_.name);
      const std::size_t at = find_in_line_buffer(out_.line, text);
      if (at != std::string::npos) {
        pos_ = static_cast<int>(at + text.size());
        has_read_line_ = true;
        return step::next;
      }
    }
  }
  if (pos_ < out_.nblc) {
    const std::string_view rest = std::string_view(out_.line).substr(
        static_cast<std::size_t>(pos_), static_cast<std::size_t>(out_.nblc - pos_));
    const std::size_t at = rest.find(text);
    if (at != std::string::npos) {
      pos_ += static_cast<int>(at + text.size());
      return step::next;
    }
  }
  if (only_markers_) {
    has_read_line_ = false;
    return step::restart_primary;
  }
  return fail_on_line(1, 67, line);
}

instruction_run::step instruction_run::line_advance(std::string_view line, std::string_view item) {
  int count = 1;
  if (filling_) {
    const std::string_view digits = item.substr(1);
    if (digits.empty() || !read_integer(digits, 1, static_cast<int>(digits.size()), count)) {
      return fail(2, 75, 5, line);
    }
    set_.advcount.push_back(count);
  } else {
    if (next_advance_ >= set_.advcount.size()) return fail(2, 75, 5, line);
    count = set_.advcount[next_advance_++];
  }
  if (count < 2) count = 1;
  for (int k = 0; k < count; ++k) {
    if (!out_.next_line()) return fail(1, 66, 6, line, out_.name);
  }
  pos_ = 0;
  has_read_line_ = true;
  return step::next;
}

instruction_run::step instruction_run::whitespace(std::string_view line) {
  const std::string_view text = out_.line;
  if (pos_ < out_.nblc) {
    int j = pos_ + 1;
    while (j < out_.nblc && column_of(text, j) != ' ') ++j;
    if (j < out_.nblc) {
      while (column_of(text, j + 1) == ' ') ++j;
      pos_ = j;
      return step::next;
    }
  }
  return fail_on_line(1, 69, line);
}

instruction_run::step instruction_run::tab(std::string_view line, std::string_view item) {
  int column = 0;
  const std::string_view digits = item.substr(1);
  if (digits.empty() || !read_integer(digits, 1, static_cast<int>(digits.size()), column)) {
    return fail(2, 74, 5, line);
  }
  if (column < pos_) return fail_on_line(2, 81, line);
  pos_ = column;
  if (column > out_.nblc) return fail_on_line(1, 70, line);
  return step::next;
}

bool instruction_run::table_observation(std::string_view line, std::string_view name, int& iob) {
  if (filling_) {
    iob = find_observation(name.substr(0, std::min<std::size_t>(name.size(), 20)), nobs_, aobs_,
                           hint_);
    if (iob == 0) {
      Text20 shown(name);
      shown.to_lower();
      fail(2, 84, 6, line, shown.trimmed());
      return false;
    }
    return true;
  }
  if (next_observation_ >= set_.obsitem.size() || set_.obsitem[next_observation_] < 1) {
    fail(2, 64, 5, line);
    return false;
  }
  iob = set_.obsitem[next_observation_];
  return true;
}

instruction_run::step instruction_run::fixed(std::string_view line, std::string_view item,
                                             bool semi) {
  const char closing = semi ? ')' : ']';
  int iob = 0;
  int c1 = 0;
  int c2 = 0;
  if (filling_) {
    const std::size_t close = item.find(closing);
    if (close == std::string_view::npos) return fail(2, 64, 5, line);
    if (!table_observation(line, item.substr(1, close - 1), iob)) return step::failed;
    int ifail = 0;
    int before = static_cast<int>(close) + 1;
    getnum_(ifail, item, before, static_cast<int>(item.size()), c1, c2);
    if (ifail != 0 || c1 < 1) return fail(2, 64, 5, line);
    set_.obsitem.push_back(iob);
    set_.itemcol1.push_back(c1);
    set_.itemcol2.push_back(c2);
  } else {
    if (!table_observation(line, {}, iob)) return step::failed;
    c1 = set_.itemcol1[next_observation_];
    c2 = set_.itemcol2[next_observation_];
  }
  ++next_observation_;

  const std::string_view text = out_.line;
  if (semi) {
    int ifail = 0;
    gettot_(ifail, text, c1, c2, out_.nblc);
    if (ifail != 0) return fail_observation(88, iob);
  } else {
    if (out_.nblc < c1) return fail_observation(88, iob);
    c2 = std::min(c2, out_.nblc);
    bool blank = true;
    for (int c = c1; c <= c2 && blank; ++c) blank = column_of(text, c) == ' ';
    if (blank) return fail_observation(88, iob);
  }
  double value = 0.0;
  if (!read_real(text, c1, c2, value)) return fail_observation(82, iob);
  obs_(iob) = value;
  pos_ = c2;
  return step::next;
}

instruction_run::step instruction_run::non_fixed(std::string_view line, std::string_view item,
                                                 int& last) {
  const std::size_t close = item.find('!', 1);
  if (close == std::string_view::npos) return fail(2, 64, 5, line);
  const std::string_view name = item.substr(1, close - 1);
  Text20 lowered(name);
  lowered.to_lower();
  const bool dummy = lowered == "dum";
  int iob = 0;
  if (!dummy) {
    if (!table_observation(line, name, iob)) return step::failed;
    if (filling_) {
      set_.obsitem.push_back(iob);
      set_.itemcol1.push_back(0);
      set_.itemcol2.push_back(0);
    }
    ++next_observation_;
  }

  const std::string_view text = out_.line;
  int ifail = 0;
  int first = 0;
  int tlast = 0;
  getnxt_(ifail, text, pos_, first, tlast, out_.nblc);
  if (ifail != 0) return fail_observation(88, iob);
  double value = 0.0;
  if (!read_real(text, first, tlast, value)) {
    // A number glued to the text of the next marker item ("1.234%" then "@%@") is read up to
    // that text, and the marker is then searched as a secondary marker.
    int next_first = 0;
    int next_last = last;
    getint_(ifail, line, next_first, next_last, static_cast<int>(line.size()), marker_);
    if (ifail != 0 || next_first == 0 ||
        line[static_cast<std::size_t>(next_first) - 1] != marker_ || next_last - next_first < 2) {
      return fail_observation(82, iob);
    }
    const std::string_view marker_text = line.substr(
        static_cast<std::size_t>(next_first), static_cast<std::size_t>(next_last - next_first - 1));
    const std::size_t at = pos_ < static_cast<int>(text.size())
                               ? text.find(marker_text, static_cast<std::size_t>(pos_))
                               : std::string_view::npos;
    if (at == std::string_view::npos || static_cast<int>(at) + 1 <= first) {
      return fail_observation(82, iob);
    }
    tlast = static_cast<int>(at);
    if (!read_real(text, first, tlast, value)) return fail_observation(82, iob);
  }
  if (!dummy) obs_(iob) = value;
  pos_ = tlast;
  return step::next;
}

void instruction_run::count_skipped(std::string_view item) {
  const char c = lower_char(item[0]);
  if (c == 'l') {
    if (filling_) {
      set_.advcount.push_back(1);
    } else {
      ++next_advance_;
    }
    return;
  }
  bool observation = c == '[' || c == '(';
  if (c == '!') {
    const std::size_t close = item.find('!', 1);
    Text20 name(item.substr(1, close == std::string_view::npos ? 0 : close - 1));
    name.to_lower();
    observation = !(name == "dum");
  }
  if (!observation) return;
  if (filling_) {
    set_.obsitem.push_back(0);
    set_.itemcol1.push_back(0);
    set_.itemcol2.push_back(0);
  }
  ++next_observation_;
}

}  // namespace

std::string_view instruction_set::stored_line(int i) const {
  const std::size_t begin =
      static_cast<std::size_t>(linestart[static_cast<std::size_t>(i) - 1]) - 1;
  const std::size_t end = static_cast<std::size_t>(i) < linestart.size()
                              ? static_cast<std::size_t>(linestart[static_cast<std::size_t>(i)]) - 1
                              : instext.size();
  return std::string_view(instext).substr(begin, end - begin);
}

void tabrem_(std::string& text) {
  for (char& c : text) {
    if (c == '\t') c = ' ';
  }
}

void cmprss_(std::string& text) {
  const std::size_t n = len_trim(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(text[i]);
  }
  out.resize(text.size(), ' ');
  text.swap(out);
}

void tabrep_(std::string& line, std::size_t capacity) {
  std::string out;
  out.reserve(line.size() + 16);
  for (const char c : line) {
    if (c != '\t') {
      out.push_back(c);
      continue;
    }
    // The text after a tab in column j starts after the next multiple of 8 at or beyond j.
    const std::size_t j = out.size() + 1;
    const std::size_t stop = (j + 7) / 8 * 8;
    out.append(stop - out.size(), ' ');
  }
  if (out.size() > capacity) out.resize(capacity);
  line.swap(out);
}

void getnxt_(int& ifail, std::string_view line, int pos, int& first, int& last, int nblc) {
  ifail = 0;
  first = 0;
  for (int c = pos + 1; c <= nblc; ++c) {
    if (column_of(line, c) != ' ') {
      first = c;
      break;
    }
  }
  if (first == 0) {
    ifail = 1;
    return;
  }
  last = nblc;
  for (int c = first + 1; c <= nblc; ++c) {
    const char ch = column_of(line, c);
    if (ch == ' ' || ch == ',') {
      last = c - 1;
      break;
    }
  }
}

void gettot_(int& ifail, std::string_view line, int& c1, int& c2, int nblc) {
  ifail = 0;
  if (nblc < c1) {
    ifail = 1;
    return;
  }
  if (c2 > nblc) {
    c2 = nblc;
  } else if (column_of(line, c2) != ' ') {
    while (c2 < nblc && column_of(line, c2 + 1) != ' ') ++c2;
  } else {
    while (c2 >= c1 && column_of(line, c2) == ' ') --c2;
    if (c2 < c1) {
      ifail = 1;
      return;
    }
  }
  if (c1 != 1) {
    int c = c1;
    while (c >= 1 && column_of(line, c) != ' ') --c;
    c1 = c + 1;
  }
}

void load_instruction_set(int& ifail, int ninsfle, const KaldArray<Text200>& insfle,
                          const KaldArray<Text200>& outfle, instruction_set& set) {
  ifail = 0;
  set.instext.clear();
  set.linestart.clear();
  set.tables_complete = false;
  auto store = [&set](std::string_view text) {
    set.linestart.push_back(static_cast<std::int32_t>(set.instext.size()) + 1);
    set.instext.append(text);
  };
  for (int i = 1; i <= ninsfle; ++i) {
    const std::string name = insfle(i).str();
    std::ifstream in(name);
    if (!in.is_open()) {
      stperr_(78, 1, name, 0, "", kalddata.cline.span());
      ifail = 1;
      return;
    }
    const char marker = set.insmrk.contains(i) ? set.insmrk(i) : ' ';
    std::string line;
    std::getline(in, line);
    store(std::string(1, file_mark) + " " + outfle(i).str());
    while (std::getline(in, line)) {
      if (line.size() > line_capacity) line.resize(line_capacity);
      tabrem_(line);
      if (line.find(marker) == std::string::npos) cmprss_(line);
      line.resize(len_trim(line));
      if (!line.empty()) store(line);
    }
  }
  set.ninstr = static_cast<std::int32_t>(set.linestart.size());
  set.nchar = static_cast<std::int32_t>(set.instext.size());
}

void outrd_(int& ifail, int nobs, instruction_set& set, KaldArray<double>& obs,
            const KaldArray<Text20>& aobs, int dertol, const output_file_locator& locate) {
  instruction_run run(nobs, set, obs, aobs, dertol, locate);
  ifail = run.run();
}

}  // namespace kald

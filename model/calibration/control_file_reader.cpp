/*
 * Turns the text of a control file into a KALDControlFile and writes the parameter list veska.in
 * on the way. The whole file is loaded first; item_reader then hands out items and line skips, and
 * control_file_reader consumes the sections in the fixed order of the file. The counts read by
 * control_data bound the loops of the later sections, so that section has to come first. A missing
 * or malformed item throws bad_item, which ReadKALDControlFileData turns into a message with the
 * line number. The tables are one-based: entry 0 is a blank placeholder.
 */
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "c_format.h"
#include "control_file.h"

namespace {

// The control file in memory, read by items and line skips; the line count names the place
// of a bad item.
class item_reader {
 public:
  explicit item_reader(std::string text) : text_(std::move(text)) {}

  // Moves past white space before it answers, so a call also places the reader on the next item's
  // line; prior_information calls it for that effect alone.
  bool at_end() {
    skip_space();
    return pos_ >= text_.size();
  }
  int64_t line() const { return line_; }

  // The next whitespace-separated item; false at the end of the file.
  bool word(std::string& out) {
    skip_space();
    if (pos_ >= text_.size()) return false;
    // The white space after an item stays unread. A skip_line that follows an item therefore
    // finishes that item's own line and does not reach the next one.
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
    out.assign(text_, start, pos_ - start);
    return true;
  }

  // The whole word must be a decimal number: "12" passes, while "12.5", "3x" and a value beyond 64
  // bits fail. On failure the word is used up and out keeps its old value.
  bool integer(int64_t& out) {
    std::string w;
    if (!word(w)) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(w.c_str(), &end, 10);
    if (end == w.c_str() || *end != '\0' || errno != 0) return false;
    out = v;
    return true;
  }

  // Accepts what strtod takes, provided that it uses up the whole word: "1e-3" passes, but "1.0d0"
  // fails because the conversion stops at the d.
  bool real(double& out) {
    std::string w;
    if (!word(w)) return false;
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    if (end == w.c_str() || *end != '\0') return false;
    out = v;
    return true;
  }

  // Reads through the next line end; false when the file had already ended.
  bool skip_line(std::string* rest = nullptr) {
    if (pos_ >= text_.size()) return false;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    if (rest != nullptr) rest->assign(text_, start, pos_ - start);
    // The last line may lack a line end; it is still returned, and the line count then stays where
    // it is.
    if (pos_ < text_.size()) {
      ++pos_;
      ++line_;
    }
    return true;
  }

  // At most `limit` characters of the current line, without moving.
  std::string peek_line(std::size_t limit) const {
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n' && end - pos_ < limit) ++end;
    return text_.substr(pos_, end - pos_);
  }

 private:
  // The cast is needed because isspace is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  static bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) {
      // Line ends are counted both here and in skip_line, the two places that step over them, so
      // line_ stays in step with pos_.
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }

  std::string text_;
  std::size_t pos_ = 0;
  int64_t line_ = 1;
};

// Carries no data: the place of the failure is asked of the reader, which outlives the throw.
struct bad_item {};

class control_file_reader {
 public:
  // Keeps a reference to the record and a borrowed file pointer; both must outlive the reader, and
  // the caller closes the file.
  control_file_reader(KALDControlFile& kcf, std::string text, std::FILE* veska_in)
      : kcf_(kcf), in_(std::move(text)), veska_in_(veska_in) {}

  // 0 success; 1 after the message (bad_item is left to the caller, who names the file).
  int16_t read();
  int64_t line() const { return in_.line(); }

 private:
  // This and the next two wrappers turn a false result into bad_item, so the section readers can
  // list their items without testing them one by one.
  void word(std::string& out) {
    if (!in_.word(out)) throw bad_item{};
  }
  void integer(int64_t& out) {
    if (!in_.integer(out)) throw bad_item{};
  }
  void real(double& out) {
    if (!in_.real(out)) throw bad_item{};
  }
  // A count of entries must be neither negative nor beyond what a file could hold.
  void count(int64_t& out) { bounded(out, 0, kMaxCount); }
  // Both limits are inclusive. The value is stored before the test, so out holds the refused
  // number when bad_item is thrown.
  void bounded(int64_t& out, int64_t low, int64_t high) {
    integer(out);
    if (out < low || out > high) throw bad_item{};
  }
  // Tables are grown entry by entry as they are read, so their size follows the file and not a
  // count that the file may not live up to.
  template <class Entry>
  Entry& next_entry(std::vector<Entry>& table) {
    // The reference is valid until the table grows again, so a caller has to finish one entry
    // before asking for the next.
    return table.emplace_back();
  }
  static constexpr int64_t kMaxCount = 10000000;
  // The first skip finishes the line of the last item read, the second passes over the section's
  // heading. A blank line between the two would be taken for the heading.
  void enter_section() {
    in_.skip_line();
    in_.skip_line();
  }

  void control_data();
  void parameter_groups();
  int16_t parameters();
  void observations();
  int16_t prior_information();
  void regularisation();

  KALDControlFile& kcf_;
  item_reader in_;
  std::FILE* veska_in_;
};

// Items are recognised by position alone, so the order of these calls is the file format; line
// breaks between the items do not matter.
void control_file_reader::control_data() {
  in_.skip_line(&kcf_.first_line);
  in_.skip_line(&kcf_.section_line);
  word(kcf_.rstfle);
  word(kcf_.kaldmode);
  count(kcf_.npar);
  count(kcf_.nobs);
  count(kcf_.npargp);
  count(kcf_.nprior);
  count(kcf_.nobsgp);
  count(kcf_.ntplfle);
  count(kcf_.ninsfle);
  word(kcf_.precis);
  word(kcf_.dpoint);
  integer(kcf_.numcom);
  integer(kcf_.jacfile);
  integer(kcf_.messfile);
  real(kcf_.rlambda1);
  real(kcf_.rlamfac);
  real(kcf_.phiratsuf);
  real(kcf_.phiredlam);
  integer(kcf_.numlam);
  real(kcf_.relparmax);
  real(kcf_.facparmax);
  real(kcf_.facorig);
  integer(kcf_.reserved_integer);
  real(kcf_.phiredswh);
  word(kcf_.reserved_word);
  // -1 and 0 are the two special runs; below them no run is defined.
  bounded(kcf_.noptmax, -1, std::numeric_limits<int64_t>::max());
  real(kcf_.phiredstp);
  integer(kcf_.nphistp);
  integer(kcf_.nphinored);
  real(kcf_.relparstp);
  integer(kcf_.nrelpar);
  integer(kcf_.icov);
  integer(kcf_.icor);
  integer(kcf_.ieig);
  integer(kcf_.method);
  integer(kcf_.full_update);
  real(kcf_.full_update_threshold);
  // The cyclic list holds this many entries; 0 or less means none.
  bounded(kcf_.cyclic_columns, std::numeric_limits<int64_t>::min(), kMaxCount);
  real(kcf_.repulsion_distance);
  word(kcf_.project_file);
}

void control_file_reader::parameter_groups() {
  in_.skip_line();
  std::string header;
  // The heading is kept because it decides whether an optional section comes before the parameter
  // groups.
  in_.skip_line(&header);
  // The size test comes first since compare throws when the text is shorter than the offset 2. A
  // heading "* singular value decomposition" matches, as its characters 2 to 9 spell "singular".
  if (header.size() >= 10 && header.compare(2, 8, "singular") == 0) {
    integer(kcf_.svdmode);
    integer(kcf_.maxsing);
    real(kcf_.eigthresh);
    integer(kcf_.eigwrite);
    // Finishes the optional section's last line and passes over the heading of the parameter
    // groups, which leaves the reader where it would be without that section.
    in_.skip_line();
    in_.skip_line();
  }
  kcf_.groups.assign(1, ParameterGroupEntry{});
  for (int64_t g = 1; g <= kcf_.npargp; ++g) {
    ParameterGroupEntry& e = next_entry(kcf_.groups);
    word(e.pargpnme);
    word(e.inctyp);
    real(e.derinc);
    real(e.derinclb);
    word(e.forcen);
    real(e.derincmul);
    word(e.dermthd);
  }
}

// Works in passes over the table: read it, check the groups, take logarithms, read the tied lines,
// set the bound flags. The tied lines stand after the whole parameter table in the file, so they
// cannot be read in the first pass. Returns 1 after its own message, while a bad item throws.
int16_t control_file_reader::parameters() {
  enter_section();
  kcf_.params.assign(1, ParameterEntry{});
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    ParameterEntry& p = next_entry(kcf_.params);
    word(p.parnme);
    word(p.partrans);
    word(p.parchglim);
    real(p.parval);
    real(p.parlbnd);
    real(p.parubnd);
    word(p.pargp);
    real(p.scale);
    real(p.offset);
    integer(p.dercom);
    // The count goes out with the first parameter, so a case without parameters leaves veska.in
    // empty.
    if (i == 1) c_fprintf(veska_in_, "%ld\n", kcf_.npar);
    // The number format is passed as an argument and so is written literally: a parameter k1 gives
    // the line [k1] "%16.8lf".
    c_fprintf(veska_in_, "[%s] \"%s\"\n", p.parnme, "%16.8lf");
  }
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    ParameterEntry& p = kcf_.params[i];
    // Only adjustable parameters take derivatives from their group; a fixed or tied one may
    // name a group that is not listed, "none" among them.
    if (p.partrans == "fixed" || p.partrans == "tied") continue;
    bool listed = false;
    for (int64_t g = 1; g <= kcf_.npargp && !listed; ++g) listed = kcf_.groups[g].pargpnme == p.pargp;
    if (!listed) {
      c_printf(
          "\nParameter %s names the parameter group %s, which the control file does not list.\n",
          p.parnme, p.pargp);
      return 1;
    }
  }
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    ParameterEntry& p = kcf_.params[i];
    if (p.partrans != "log") continue;
    // Written as a negation so that zero and NaN are refused along with negative numbers, before
    // log10 sees them.
    if (!(p.parval > 0.0 && p.parlbnd > 0.0 && p.parubnd > 0.0)) {
      c_printf("\nThe log transformed parameter %s has an input value less than zero!", p.parnme);
      std::puts("\nProgram terminating.");
      return 1;
    }
    // From here on value and bounds are in log10 units: 100 with bounds 1 and 1000 becomes 2 with
    // bounds 0 and 3.
    p.parval = std::log10(p.parval);
    p.parlbnd = std::log10(p.parlbnd);
    p.parubnd = std::log10(p.parubnd);
  }
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    ParameterEntry& p = kcf_.params[i];
    // The lines are matched to the tied parameters by order: the first tied line goes to the first
    // tied entry of the table.
    if (p.partrans != "tied") continue;
    word(p.tied_name);
    word(p.partied);
  }
  for (int64_t i = 1; i <= kcf_.npar; ++i) {
    ParameterEntry& p = kcf_.params[i];
    // Exact comparison works here because value and bound went through the same conversion, so
    // equal inputs are still equal.
    p.at_upper = p.parval == p.parubnd ? 1 : 0;
    p.at_lower = p.parval == p.parlbnd ? 1 : 0;
  }
  return 0;
}

// Covers four sections in a row: observation groups, observations, the two commands, and the
// template and instruction files.
void control_file_reader::observations() {
  enter_section();
  kcf_.obsgroups.assign(1, ObservationGroupEntry{});
  for (int64_t g = 1; g <= kcf_.nobsgp; ++g) word(next_entry(kcf_.obsgroups).obgnme);
  enter_section();
  kcf_.obs.assign(1, ObservationEntry{});
  for (int64_t i = 1; i <= kcf_.nobs; ++i) {
    ObservationEntry& o = next_entry(kcf_.obs);
    word(o.obsnme);
    real(o.obsval);
    real(o.weight);
    word(o.obgnme);
  }
  enter_section();
  // A command is read as one item, so it ends at the first blank.
  word(kcf_.prerun_command);
  word(kcf_.postrun_command);
  enter_section();
  kcf_.templates.assign(1, TemplateFileEntry{});
  for (int64_t t = 1; t <= kcf_.ntplfle; ++t) {
    TemplateFileEntry& e = next_entry(kcf_.templates);
    word(e.tempfle);
    word(e.infle);
  }
  // The instruction files follow the template files directly, without a heading of their own, so
  // no section is entered here.
  kcf_.instructions.assign(1, InstructionFileEntry{});
  for (int64_t t = 1; t <= kcf_.ninsfle; ++t) {
    InstructionFileEntry& e = next_entry(kcf_.instructions);
    word(e.insfle);
    word(e.outfle);
  }
}

// The parameter word of a term: log(name) gives name.
std::string term_parameter(const std::string& word) {
  // For "log(k1)" the brackets are at 3 and 6, which gives the two characters from 4, "k1". A word
  // such as "logk" without brackets comes back whole.
  const std::size_t log = word.find("log");
  if (log != std::string::npos) {
    const std::size_t open = word.find('(', log);
    const std::size_t close = open == std::string::npos ? open : word.find(')', open);
    if (close != std::string::npos) return word.substr(open + 1, close - open - 1);
  }
  return word;
}

// Reads lines such as "p1 1.0 * log(k1) - 2.0 * k2 = 0.5 1.0 grp". Its two stars give two terms,
// with factors 1.0 and -2.0 and names k1 and k2; then come the value 0.5, the weight 1.0 and the
// group grp.
int16_t control_file_reader::prior_information() {
  enter_section();
  kcf_.prior.assign(1, PriorInfoEntry{});
  for (int64_t l = 1; l <= kcf_.nprior; ++l) {
    PriorInfoEntry& e = next_entry(kcf_.prior);
    in_.at_end();  // onto the item's own line
    e.nterms = 0;
    // The number of terms is not given in the file, so it is taken from the stars in the first 99
    // characters of the line.
    for (char c : in_.peek_line(99)) e.nterms += c == '*';
    e.factors.assign(e.nterms + 1, 0.0);
    word(e.pilbl);
    if (e.pilbl.size() > 23) e.pilbl.resize(23);
    std::string sign;
    for (int64_t k = 1; k <= e.nterms; ++k) {
      real(e.factors[k]);
      // The sign was read at the end of the previous term and belongs to this one. The first term
      // carries its sign in the number itself.
      if (k > 1 && sign == "-") e.factors[k] = -e.factors[k];
      std::string star;
      word(star);
      if (star != "*") {
        std::fputs("Error reading prior information", stdout);
        return 1;
      }
      std::string name;
      word(name);
      // Names are kept for the first ten terms, factors for all of them.
      if (k <= 10) e.term_names[k] = term_parameter(name);
      // After the last term this takes the "=" and leaves the reader on the item's value.
      word(sign);
    }
    real(e.pival);
    real(e.weight);
    word(e.obgnme);
    in_.skip_line();
  }
  return 0;
}

void control_file_reader::regularisation() {
  // Passes over the section's heading. One skip is enough, because prior_information leaves the
  // reader at the start of a line whether or not it had items.
  in_.skip_line();
  if (in_.at_end()) return;  // no regularisation section
  real(kcf_.phimlim);
  real(kcf_.phimaccept);
  real(kcf_.fracphim);
  real(kcf_.wfinit);
  real(kcf_.wfmin);
  real(kcf_.wfmax);
  real(kcf_.wffac);
  real(kcf_.wftol);
  kcf_.wfcurrent = kcf_.wfinit;
}

int16_t control_file_reader::read() {
  control_data();
  parameter_groups();
  if (parameters() != 0) return 1;
  observations();
  if (prior_information() != 0) return 1;
  regularisation();
  return 0;
}

// Appends to text in blocks of 4096 bytes; false means that the file could not be opened.
bool read_whole_file(const std::string& name, std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "r");
  if (f == nullptr) return false;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return true;
}

}  // namespace

int16_t ReadKALDControlFileData(KALDControlFile& kcf, int, char** argv) {
  if (argv == nullptr || argv[1] == nullptr || argv[2] == nullptr) return 1;
  std::string name = argv[2];
  // "case1" becomes "case1.kld", while "case1.txt" is used as it stands.
  if (name.find('.') == std::string::npos) name += ".kld";

  std::FILE* veska_in = std::fopen("veska.in", "w");
  if (veska_in == nullptr) {
    c_fprintf(stderr, "Cannot open %s \n", "veska.in");
    return 1;
  }
  std::string text;
  if (!read_whole_file(name, text)) {
    std::fclose(veska_in);
    c_fprintf(stderr, "Cannot open %s \n", name);
    Delay();
    return 1;
  }
  control_file_reader reader(kcf, std::move(text), veska_in);
  // Starts as failure, so both handlers can fall through to the common close of veska.in.
  int16_t result = 1;
  try {
    result = reader.read();
  } catch (const bad_item&) {
    // The bad word has already been consumed when the line is asked for, hence "near".
    c_printf("Error reading KALD control file %s near line %ld.\n", name, reader.line());
  } catch (const std::bad_alloc&) {
    ErrorMessage();
  }
  std::fclose(veska_in);
  return result;
}

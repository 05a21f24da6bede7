/*
 * Joins the process arguments into one blank-separated text and reads the control-file name, the
 * switches and the title out of it. get_command_line_ builds the text, and parse_command_line_
 * hands it to a short-lived Parser that works on the caller's text in place. Recognised items are
 * overwritten with blanks rather than removed, so positions found early stay valid and whatever
 * still stands at the end is a word that nothing claimed. The switches of the table are therefore
 * located before the first of them is blanked, and the title is taken before the transport word.
 */
#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "build_variant.h"
#include "program_stop.h"
#include "run_manager.h"
#include "run_manager_state.h"

namespace kald {

namespace {

constexpr std::size_t argument_length = 150;
constexpr std::size_t npos = std::string_view::npos;

void say(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

// The switches of the table, each searched for as a blank, the switch and a blank, in lower case
// first and then in upper case.
struct Switch {
  std::string_view lower;
  std::size_t at = npos;
  bool found() const { return at != npos; }
};

// The order must match `names` in locate_switches, since a key indexes that table, `switches_` and
// `length_` alike. `count` stays last because it sizes all three.
enum Key { r, j, s, d, i, ii, po, p1, f, t, l, h, m, count };

class Parser {
 public:
  Parser(CommandText& command, CommandLine& line) : text_(command), line_(line) {}

  void run() {
    line_.result = 0;
    if (text_.blank()) {
      line_.result = 1;
      return;
    }
    shift_left();
    if (!provisional_name()) {
      line_.result = 1;
      return;
    }
    line_.restart = line_.fswitch = line_.po = line_.svstart = 0;
    locate_switches();
    edition_switch();
    // Position of the blank in front of the earliest switch; an unquoted name ends there. It stays
    // npos when nothing was found, since npos is the largest value and std::min keeps the smaller
    // one.
    std::size_t first = edition_at_;
    for (const Switch& sw : switches_) first = std::min(first, sw.at);
    restart_switches();
    if (take(po)) line_.po = 1;
    if (take(p1)) line_.p1 = 1;
    if (take(f)) line_.fswitch = 1;
    // Must come before the transport word and the search for leftovers, because a title may itself
    // hold blanks and slashes.
    if (!title()) {
      title_message();
      line_.result = 2;
      return;
    }
    if (!switches_[h].found() && !switches_[m].found()) {
      say("");
      say(" QORKALD needs control file and \"/h\" or \"/m\" on command line.");
      end_program();
    }
    if (take(l)) qorkald.qorlastloc = 1;
    if (switches_[h].found() && switches_[m].found()) {
      stop_program("/H and /M are mutually exclusive");
    }
    if (!transport()) return;
    if (switches_[i].found() && switches_[ii].found()) {
      say("");
      say(" \"/i\" and \"/ii\" cannot appear on the same command line.");
      line_.result = 2;
      return;
    }
    // Recognised switches are blank by now, so a blank followed by a slash points to an unknown
    // switch, a second copy of one already taken, or mixed case such as "/Po".
    if (restart_count_ > 1 || text_.view().find(" /") != npos || words_left(first)) {
      line_.result = 1;
      return;
    }
    // An unquoted name may contain blanks: "my case /h host:1" gives "my" as the provisional name
    // and "my case" here. A quoted name keeps the value it got from provisional_name.
    if (first != npos) blank(first, text_.size() - first);
    if (!quoted_) line_.control_file = trim_right(text_.view());
  }

 private:
  std::string_view view() const { return text_.view(); }

  void blank(std::size_t from, std::size_t length) {
    const std::size_t end = std::min(text_.size(), from + length);
    for (std::size_t k = from; k < end; ++k) text_[k] = ' ';
  }

  void shift_left() {
    const std::size_t first = view().find_first_not_of(' ');
    text_ = std::string(view().substr(first));
  }

  bool provisional_name() {
    const char c = text_[0];
    if (c == '"' || c == '\'') {
      const std::size_t close = view().find(c, 1);
      // A missing closing quote and empty quotes both fail, which leads to the usage text.
      if (close == npos || close == 1) return false;
      line_.control_file = view().substr(1, close - 1);
      quoted_ = true;
      name_end_ = close + 1;
      return true;
    }
    const std::size_t blank_at = view().find(' ');
    if (blank_at == npos) return false;
    line_.control_file = view().substr(0, blank_at);
    return true;
  }

  void locate_switches() {
    static constexpr std::string_view names[count] = {"/r",  "/j", "/s", "/d", "/i", "/ii", "/po",
                                                      "/p1", "/f", "/t", "/l", "/h", "/m"};
    for (int k = 0; k < count; ++k) {
      Switch& sw = switches_[k];
      sw.lower = names[k];
      // The MPI build has neither switch: written there, they are unrecognised words.
      if (is_mpi_build() && (names[k] == "/ii" || names[k] == "/po")) continue;
      // The blanks on both sides keep "/i" from matching "/ii" and "/s" from matching "/svstart".
      std::string word = " " + std::string(names[k]) + " ";
      sw.at = view().find(word);
      if (sw.at == npos) {
        for (char& ch : word) ch = upper_char(ch);
        sw.at = view().find(word);
      }
      if (sw.at != npos) length_[k] = names[k].size() + 1;
    }
  }

  // "/svstart" in any letter case, but only as the first word that begins with /s or /S.
  void edition_switch() {
    std::string lower(view());
    for (char& ch : lower) ch = lower_char(ch);
    const std::size_t at = lower.find(" /s");
    if (at == npos) return;
    const std::size_t end = lower.find(' ', at + 1);
    // With no blank after it the word runs to the end of the text, and the test on `end` below
    // then rejects it.
    const std::string_view word = std::string_view(lower).substr(at + 1, end - at - 1);
    if (word != "/svstart" || end == npos) return;
    blank(at + 1, word.size());
    line_.svstart = 1;
    edition_at_ = at;
  }

  // Whether a word that no switch took is left behind the name: from the first switch on, and
  // for a quoted name also between its closing quote and that switch.
  bool words_left(std::size_t first) const {
    const std::size_t from = quoted_ ? name_end_ : first;
    return view().find_first_not_of(' ', from) != npos;
  }

  // Blanks the switch (when found) and tells whether it was found.
  bool take(Key key) {
    const Switch& sw = switches_[key];
    if (!sw.found()) return false;
    // With " /r " found at 8 the stored length is 3, so characters 9 and 10 are blanked and the
    // separator at 8 stays. `at` is not reset, so found() still answers true for the later checks
    // in run and transport.
    blank(sw.at + 1, length_[key] - 1);
    return true;
  }

  void restart_switches() {
    const std::pair<Key, std::int32_t> codes[] = {{r, 1}, {j, 2}, {s, 3}, {d, 4}, {i, 5}};
    for (const auto& [key, code] : codes) {
      if (take(key)) {
        line_.restart = code;
        ++restart_count_;
      }
    }
    if (take(ii)) line_.restart = 6;
  }

  // The text of /t in double quotes; false when it is not written so.
  bool title() {
    const Switch& sw = switches_[t];
    if (!sw.found()) return true;
    const std::size_t after = sw.at + 3;
    const std::size_t open = view().find_first_not_of(' ', after);
    if (open == npos || text_[open] != '"') return false;
    const std::size_t close = view().find('"', open + 1);
    if (close == npos) return false;
    std::string_view title = view().substr(open + 1, close - open - 1);
    const std::size_t start = title.find_first_not_of(' ');
    // Leading blanks are dropped, and a title of blanks alone becomes empty without counting as an
    // error.
    line_.title = start == npos ? std::string_view() : title.substr(start);
    // Blanks from the slash through the closing quote. With the switch found at 5 and the quotes
    // at 9 and 13, that is characters 6 to 13.
    blank(sw.at + 1, close - sw.at);
    if (close + 1 < text_.size()) {
      const char next = text_[close + 1];
      if (next != ' ' && next != '/') return false;
    }
    return true;
  }

  static void title_message() {
    say("");
    say(" If \"/t\" switch is used, it must be followed by text enclosed in double quotes.");
  }

  // Starts the run manager with the word after /h or /m; false when a message was written.
  bool transport() {
    const bool tcp = switches_[h].found();
    const Key key = tcp ? h : m;
    take(key);
    const std::size_t from = switches_[key].at + 3;
    const std::size_t start = from < text_.size() ? view().find_first_not_of(' ', from) : npos;
    if (start == npos) {
      if (!tcp) stop_program("Missing directory");
      // With /t present the title is already blanked, so a text such as /h /t "abc" arrives here
      // with no word after /h, and both hints are written instead of ending the process.
      if (!switches_[t].found()) stop_program("Missing host:port");
      say("");
      say(" QORKALD - missing host:port");
      say("");
      say(" or");
      title_message();
      line_.result = 2;
      return false;
    }
    std::size_t end = view().find(' ', start);
    if (end == npos) end = text_.size();
    // A copy, not a view, because the same characters are blanked below.
    const std::string word(view().substr(start, end - start));
    qorinit_(word, tcp ? 8192 : 0);
    blank(start, end - start);
    return true;
  }

  CommandText& text_;
  CommandLine& line_;
  Switch switches_[count];
  std::size_t length_[count] = {};
  std::size_t edition_at_ = npos;
  int restart_count_ = 0;
  bool quoted_ = false;
  std::size_t name_end_ = 0;  // just after the closing quote of a quoted name
};

}  // namespace

void get_command_line_(std::span<const char* const> arguments, CommandText& command) {
  std::string text;
  bool after_title = false;
  const std::size_t n = std::min<std::size_t>(arguments.size(), 10);
  for (std::size_t k = 0; k < n && text.size() < CommandText::size(); ++k) {
    std::string argument(
        std::string_view(arguments[k])
            .substr(0, std::min(argument_length, std::string_view(arguments[k]).size())));
    const bool is_title = argument == "/t" || argument == "/T";
    // The shell normally strips the quotes the user typed, while title() accepts quoted text only.
    // An argument my run thus becomes "my run" again, and the length limit is applied after the
    // quotes are added.
    if (after_title) argument = ("\"" + argument + "\"").substr(0, argument_length);
    after_title = is_title;
    text += trim_right(argument);
    text += ' ';
  }
  command = text;
}

void parse_command_line_(CommandText& command, CommandLine& line) { Parser(command, line).run(); }

}  // namespace kald

/*
 * Replaces bracketed tags in input lines with formatted values and reports which tags were used. A
 * parameter list file builds a linked list of tags with their formats, one line of a value file or
 * a calibration vector then fills in the values by position, and this also switches replacement
 * on. From then on the line readers rewrite each line before handing it over. The list order is
 * therefore shared by all loaders, and the list must exist before values are loaded.
 */
#include "replace_io.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "c_format.h"

namespace {

constexpr const char* kImproperLine =
    "Error: Improperly formatted line in the replacement parameter file\nline:";
constexpr const char* kFormatHint =
    "\n---> The format must be a C-style format in quotes, such as \"%4.2lf\"\n";

// Copies text into a fixed field; false (field untouched) when it does not fit.
bool copy_field(char* field, size_t size, const char* text) {
  const size_t length = std::strlen(text);
  if (length >= size) return false;
  std::memcpy(field, text, length + 1);
  return true;
}

// The type letter of a format: the last of "d", "f" and "s" in it; 0 when there is none.
char type_letter(const char* format) {
  // Literal text counts too: in "%dft" the last match is the f of "ft", so checked_layout, which
  // finds a d at the conversion, refuses the format.
  char letter = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p == 'd' || *p == 'f' || *p == 's') letter = *p;
  }
  return letter;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits; false when the number would let one value outgrow a replaced line.
bool bounded_number(const char*& p) {
  // The limit is tested after each digit, so a long run of digits cannot overflow the integer. No
  // digits at all is accepted, since width and precision are optional.
  int64_t value = 0;
  while (is_digit(*p)) {
    value = value * 10 + (*p - '0');
    if (value > replace_io::kMaxReplacedLine) return false;
    ++p;
  }
  return true;
}

// A format holds exactly one conversion "%[flags][width][.precision][l]<letter>" whose letter is
// the type letter; every other "%" is written "%%". Gives the format as it is rendered (an "l"
// before "s" dropped), or an empty text when the format is refused.
std::string checked_layout(const char* format, char letter) {
  // For example, "%4.2lf" with letter f stays as it is, while "%5ls" with letter s becomes "%5s".
  std::string layout;
  int conversions = 0;
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      layout.push_back(*p++);
      continue;
    }
    if (p[1] == '%') {
      layout.append("%%");
      p += 2;
      continue;
    }
    const char* start = p++;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    if (!bounded_number(p)) return {};
    if (*p == '.') {
      ++p;
      if (!bounded_number(p)) return {};
    }
    const char* length_modifier = p;
    if (*p == 'l') ++p;
    // This also refuses a "*" width, which would need a second argument, and a format that ends in
    // the middle of its conversion.
    if (*p != letter) return {};
    if (letter == 's' && length_modifier != p) {
      layout.append(start, length_modifier);
      layout.push_back('s');
    } else {
      layout.append(start, p + 1);
    }
    ++p;
    ++conversions;
  }
  // FormatValue passes exactly one argument, so neither zero nor two conversions can be allowed.
  if (conversions != 1) return {};
  return layout;
}

void write_text(gFILE& file, const std::string& text) {
  FILE* stream = file;
  // Without an open stream the text is dropped silently.
  if (stream != nullptr) std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

printfile::printfile(replace_io* layer) : file(layer) {}

printfile::~printfile() { file.close(); }

replace_io::replace_io() : print_file(this) {}

replace_io::~replace_io() { DestroyReplaceSet(); }

void replace_io::fail(const std::string& text) {
  // Without an error record the message is lost, but the integer is still thrown.
  if (err != nullptr) err->message << text;
  throw 400;
}

void replace_io::DestroyReplaceSet() {
  while (replace_list != nullptr) {
    // The next pointer is saved before its node is freed. The head ends up null, so a repeated
    // call does nothing.
    replace_set* next = replace_list->next;
    delete replace_list;
    replace_list = next;
  }
}

void replace_io::SetupParameterList(const char* file_name) {
  // The old list goes first, so a failure below leaves either an empty list or just the tags read
  // before it.
  DestroyReplaceSet();
  gFILE file(this);
  if (!file.open(file_name, "r")) {
    fail(std::string("Error: unable to open the replace parameter file [") + file_name + "]\n");
  }
  int64_t count = 0;
  // The blank after the number skips the line end, so the first line read in the loop is the first
  // tag and not the rest of the count line.
  if (std::fscanf(file, "%" SCNd64 " ", &count) != 1) {
    file.close();
    fail("Error: unable to read the number of parameters in the parameter list file\n");
  }
  std::vector<char> line(kLineLength);
  for (int64_t i = 0; i < count; ++i) {
    if (!daGetLine_noreplace(line.data(), file)) {
      file.close();
      fail(
          c_format("Error: unexpected end of parameter list file after %ld parameters. "
                   "Expecting %ld\n",
                   i, count));
    }
    try {
      AddReplaceSet(line.data());
    } catch (...) {
      file.close();
      throw;
    }
  }
  file.close();
}

void replace_io::AddReplaceSet(const char* line) {
  // The last bracket pair on the line is taken, and the brackets belong to the tag: [CN] is stored
  // with length 4. With its closing bracket included, [K] does not match the start of [K1].
  const char* open = std::strrchr(line, '[');
  const char* close = std::strrchr(line, ']');
  if (open == nullptr || close == nullptr || close < open) {
    fail(std::string(kImproperLine) + line);
  }
  auto set = std::make_unique<replace_set>();
  const size_t tag_length = static_cast<size_t>(close - open) + 1;
  if (tag_length >= sizeof set->tag) fail(std::string(kImproperLine) + line);
  std::memcpy(set->tag, open, tag_length);
  set->tag[tag_length] = '\0';
  set->tag_length = static_cast<int64_t>(tag_length);

  // The token reader consumes its buffer, so it works on a copy, and the error message can still
  // show the whole line.
  std::vector<char> rest(close + 1, close + std::strlen(close) + 1);
  char token[kTokenLength] = {};
  const bool has_format = daReadString(rest.data(), token);
  const char letter = has_format ? type_letter(token) : 0;
  // The zero letter must be tested first: checked_layout would take the terminator after a bare
  // "%" as a match for it and walk past the end of the format.
  if (letter == 0 || checked_layout(token, letter).empty() ||
      !copy_field(set->format, sizeof set->format, token)) {
    fail(std::string(kImproperLine) + line + kFormatHint);
  }
  set->value_type = letter == 'd' ? 0 : letter == 'f' ? 1 : 2;

  // Appending keeps the order of the file, on which the assignment of values by position depends.
  // Until release the node belongs to the unique_ptr, so the failures above free it.
  replace_set** end = &replace_list;
  while (*end != nullptr) end = &(*end)->next;
  *end = set.release();
}

void replace_io::ReadValueFile(const char* file_name) {
  gFILE file(this);
  if (!file.open(file_name, "r")) {
    fail(std::string("Error: unable to open the replacement value file ") + file_name);
  }
  std::vector<char> line(kLineLength);
  std::vector<char> chosen;
  // The index counts from 0: with value_line 2 three lines are read and the third is used. A file
  // with only two lines gives its second, and a negative index gives the first.
  for (int64_t read = 0; read <= std::max<int64_t>(value_line, 0); ++read) {
    if (!daGetLine_noreplace(line.data(), file)) break;
    chosen.assign(line.begin(), line.end());
  }
  if (!chosen.empty()) {
    try {
      SetupValuesInList(chosen.data());
    } catch (...) {
      file.close();
      throw;
    }
  }
  file.close();
  // Replacement is switched on even when the file held no line; the tags then keep the values they
  // had.
  replace_active = 1;
}

void replace_io::SetupValuesInList(char* line) {
  // Each reader takes its value off the front of the line, so the n-th value goes to the n-th tag.
  for (replace_set* set = replace_list; set != nullptr; set = set->next) {
    if (set->value_type == 1) {
      daReadDouble(line, set->real_value);
    } else if (set->value_type == 0) {
      daReadInt(line, set->int_value);
    } else if (set->value_type == 2) {
      char token[kTokenLength] = {};
      daReadString(line, token);
      if (!copy_field(set->text_value, sizeof set->text_value, token)) {
        fail(std::string("Error: replacement text value too long for tag ") + set->tag + "\n");
      }
    }
    set->used = false;
  }
  // New values start a new tally, together with the cleared used marks.
  replace_count = 0;
}

void replace_io::CalibReplace(const std::vector<double>& values) {
  size_t k = 0;
  for (replace_set* set = replace_list; set != nullptr && k < values.size(); set = set->next) {
    set->real_value = values[k++];
  }
  replace_active = 1;
}

void replace_io::CalibReplace_sce(const std::vector<double>& values) {
  // Element 0 is skipped: from {9, 0.5, 2} the first tag gets 0.5 and the second gets 2.
  size_t k = 1;
  for (replace_set* set = replace_list; set != nullptr && k < values.size(); set = set->next) {
    set->real_value = values[k++];
  }
  replace_active = 1;
}

std::string replace_io::FormatValue(const replace_set& set) const {
  const char letter = type_letter(set.format);
  const std::string layout = checked_layout(set.format, letter);
  if (layout.empty()) return {};
  // The value type was derived from the format's letter, so the argument chosen here fits the
  // conversion. With "%4.2lf" a value of 0.5 renders as "0.50".
  switch (set.value_type) {
    case 0:
      return c_format(c_runtime(layout), set.int_value);
    case 1:
      return c_format(c_runtime(layout), set.real_value);
    case 2:
      return c_format(c_runtime(layout), set.text_value);
    default:
      return {};
  }
}

bool replace_io::GetLine(char* buffer, gFILE& file) {
  if (!daGetLine_noreplace(buffer, file)) return false;
  // The buffer must hold kLineLength characters, because that is the capacity given to the
  // replacement.
  if (replace_active) ReplaceValues(buffer, kLineLength);
  return true;
}

bool replace_io::GetDataLine(char* buffer, gFILE& file, int64_t size) {
  if (!daGetDataLine_noreplace(buffer, file, size)) return false;
  if (replace_active) ReplaceValues(buffer, size);
  return true;
}

void replace_io::ReplaceValues(char* line, int64_t capacity) {
  // While replacement is active, every "[" the walk meets must start a listed tag; otherwise the
  // run fails. The length is kept up to date by ReplaceAt.
  int64_t length = static_cast<int64_t>(std::strlen(line));
  // The walk goes on after the replaced position, through the inserted text, so a text value
  // that holds a tag is replaced in turn; every step moves forward or shortens the line, so the
  // walk ends.
  for (int64_t position = 0; position < length;) {
    if (line[position] != '[') {
      ++position;
      continue;
    }
    const int64_t inserted = ReplaceAt(line, position, length, capacity);
    if (inserted < 0) {
      fail(std::string("Error: unable to match replace pair: \n") + line + "\n");
    }
    // An empty value leaves the text that followed the tag here, and it is not scanned yet.
    if (inserted > 0) ++position;
  }
}

bool replace_io::SearchAndReplace(char* line, int64_t position, int64_t& length, int64_t capacity) {
  // A value that renders as empty text gives 0 and still counts as a replacement.
  return ReplaceAt(line, position, length, capacity) >= 0;
}

int64_t replace_io::ReplaceAt(char* line, int64_t position, int64_t& length, int64_t capacity) {
  replace_set* set = replace_list;
  // The first match wins, so a later duplicate of a tag is never used. strncmp stops at the
  // terminator, so a tag cut off by the line end is not read beyond it.
  while (set != nullptr && std::strncmp(line + position, set->tag, set->tag_length) != 0) {
    set = set->next;
  }
  if (set == nullptr) return -1;
  const std::string value = FormatValue(*set);
  const int64_t after = position + set->tag_length;
  const int64_t new_length = length - set->tag_length + static_cast<int64_t>(value.size());
  // One character of the capacity is kept for the terminator. The test comes before any move, so a
  // line that would be too long is left unchanged.
  const int64_t limit = std::min<int64_t>(kMaxReplacedLine, capacity - 1);
  if (new_length > limit) {
    fail(std::string("Error: replaced line too long for tag ") + set->tag + "\n");
  }
  // The tail moves before the value is copied in, or a value longer than the tag would overwrite
  // it. In "CN [K] x" with value "0.50", the three bytes from position 6, terminator included,
  // move to 7, and the length goes from 8 to 9.
  std::memmove(line + position + value.size(), line + after, length - after + 1);
  std::memcpy(line + position, value.data(), value.size());
  length = new_length;
  ++replace_count;
  set->used = true;
  return static_cast<int64_t>(value.size());
}

void replace_io::PrintValuesInList(gFILE& file, int64_t quiet) {
  std::string to_file = "\nUsing replacement values:\n";
  std::string to_echo = to_file;
  for (const replace_set* set = replace_list; set != nullptr; set = set->next) {
    const std::string value = FormatValue(*set) + "\n";
    to_file += c_format("  %-14s = ", set->tag) + value;
    to_echo += c_format(" %-14s = ", set->tag) + value;
  }
  to_file += "\n";
  to_echo += "\n";
  write_text(file, to_file);
  // Quiet holds back only the echo; the file gets its text either way.
  if (quiet != 1) gprint(to_echo);
}

void replace_io::ReportTotalReplaced(gFILE& file, int64_t quiet) {
  std::string head = c_format("\nTotal times a value was replaced: %ld\n\n", replace_count);
  head += "\nWas replacement value used?:\n";
  std::string to_file = head;
  std::string to_echo = head;
  for (const replace_set* set = replace_list; set != nullptr; set = set->next) {
    const char* answer = set->used ? "Yes\n" : "No\n";
    to_file += c_format("  %-14s = ", set->tag) + answer;
    to_echo += c_format(" %-14s = ", set->tag) + answer;
  }
  to_file += "\n";
  to_echo += "\n";
  write_text(file, to_file);
  if (quiet != 1) gprint(to_echo);
  // Only the count starts again after a report. The used marks stay until values are next read
  // into the list.
  replace_count = 0;
}

void replace_io::WriteFileHeader(gFILE& file) {
  std::string text;
  for (const replace_set* set = replace_list; set != nullptr; set = set->next) {
    text += set->tag;
    // A tab follows the last tag too and no line end is written, so more columns can follow on the
    // same line.
    text += "\t";
  }
  write_text(file, text);
}

void replace_io::set_print_to_file(const char* file_name) {
  // A file that does not open raises no error and leaves the print mode as it was.
  if (print_file.file.open(file_name, "w")) print_mode = 1;
}

void replace_io::gprint(const std::string& text) {
  if (print_mode == 1) {
    write_text(print_file.file, text);
  } else if (print_mode == 2) {
    // Line ends become break tags and are not written themselves: "a\nb" comes out as "a<br/>b".
    std::string web;
    for (const char c : text) {
      if (c == '\n') {
        web += "<br/>";
      } else {
        web.push_back(c);
      }
    }
    std::fwrite(web.data(), 1, web.size(), stdout);
  }
}

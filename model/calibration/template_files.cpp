/*
 * Opens, scans and closes the template files, which mark parameters by names set between delimiter
 * characters. The three public functions are called in the order open, read, close and share the
 * handles in tpl.files, which use the same 1-based index as kcf.templates. Scanning stores the
 * delimiter offsets of each file and, for each tag, the index of its parameter.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "c_format.h"
#include "control_file.h"

namespace {

constexpr int64_t kMaxTemplateFiles = 25;
constexpr std::size_t kMaxDelimiters = 10000;
constexpr int kLineLimit = 14999;

// The cast to unsigned char is needed because the character functions are undefined for negative
// values other than EOF.
std::string with_case(std::string text, int (*convert)(int)) {
  for (char& c : text) c = static_cast<char>(convert(static_cast<unsigned char>(c)));
  return text;
}

// The first line, at most kLineLimit characters, with its line end consumed when it fits.
std::string header_line(std::FILE* f) {
  std::string line;
  for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
    line.push_back(static_cast<char>(c));
    if (static_cast<int>(line.size()) == kLineLimit) break;
  }
  return line;
}

// A name matches when it equals the tag in all lower or all upper case: tag "Kx1" finds "kx1" or
// "KX1". No match gives 0, an index no parameter uses.
int64_t tagged_parameter(const KALDControlFile& kcf, const std::string& tag) {
  const std::string lower = with_case(tag, std::tolower);
  const std::string upper = with_case(tag, std::toupper);
  const int64_t last = std::min<int64_t>(kcf.npar, static_cast<int64_t>(kcf.params.size()) - 1);
  for (int64_t i = 1; i <= last; ++i) {
    const std::string& name = kcf.params[i].parnme;
    if (name == lower || name == upper) return i;
  }
  return 0;
}

int16_t scan_template(const KALDControlFile& kcf, TemplateFileEntry& t, std::FILE* f) {
  std::rewind(f);
  const std::string header = header_line(f);
  // A header such as "ktf #" has its delimiter at index 4, hence the minimum of five characters.
  if (header.size() < 5 || (header.compare(0, 3, "ktf") != 0 && header.compare(0, 3, "jtf") != 0)) {
    c_printf("\n%s is not a valid KALD template file.\n\n", t.tempfle);
    return 1;
  }
  const char delimiter = header[4];
  t.delimiter_pos.clear();
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
    if (c != static_cast<unsigned char>(delimiter)) continue;
    if (t.delimiter_pos.size() == kMaxDelimiters) {
      c_printf("\n%s holds more than 10000 delimiters.\n\n", t.tempfle);
      return 1;
    }
    // ftell runs after the read, so the stored offset is one past the delimiter.
    t.delimiter_pos.push_back(std::ftell(f));
  }
  // Delimiters pair up in file order; an odd last one forms no tag.
  t.ntags = static_cast<int64_t>(t.delimiter_pos.size() / 2);
  t.tag_params.assign(t.ntags + 1, 0);
  for (int64_t k = 1; k <= t.ntags; ++k) {
    const long open = t.delimiter_pos[2 * k - 2];
    const long close = t.delimiter_pos[2 * k - 1];
    std::fseek(f, open, SEEK_SET);
    std::string name;
    // For delimiters at offsets 10 and 16 the stored values are 11 and 17, so the loop reads
    // offsets 11 to 15. Padding spaces are dropped before the lookup.
    for (long at = open; at < close - 1; ++at) {
      const int c = std::fgetc(f);
      if (c == EOF) break;
      if (c != ' ' && c != static_cast<unsigned char>(delimiter)) name.push_back(static_cast<char>(c));
    }
    t.tag_params[k] = tagged_parameter(kcf, name);
  }
  return 0;
}

}  // namespace

int16_t OpenKALDTemplateFiles(KALDControlFile& kcf, FileWrite2& tpl) {
  if (kcf.ntplfle > kMaxTemplateFiles) {
    std::puts("\nCurrently, slm_rvq does not support more than 25 template files.");
    std::puts(
        "Please modify and recompile the code to accomodate the unusually large number of "
        "template files.\n");
    return 1;
  }
  for (int64_t i = 1; i <= kcf.ntplfle; ++i) {
    // Binary mode makes ftell offsets plain byte counts, which the tag loop relies on. After a
    // failure the files already opened stay in tpl.files for CloseKALDTemplateFiles.
    tpl.files[i] = std::fopen(kcf.templates[i].tempfle.c_str(), "rb");
    if (tpl.files[i] == nullptr) {
      c_fprintf(stderr, "Cannot open %s \n", kcf.templates[i].tempfle);
      return 1;
    }
  }
  return 0;
}

int16_t ReadKALDTemplateFiles(KALDControlFile& kcf, FileWrite2& tpl) {
  for (int64_t i = 1; i <= kcf.ntplfle && i <= kMaxTemplateFiles; ++i) {
    if (tpl.files[i] == nullptr) return 1;
    if (scan_template(kcf, kcf.templates[i], tpl.files[i]) != 0) return 1;
  }
  return 0;
}

int16_t CloseKALDTemplateFiles(KALDControlFile& kcf, FileWrite2& tpl) {
  for (int64_t i = 1; i <= kcf.ntplfle && i <= kMaxTemplateFiles; ++i) {
    if (tpl.files[i] != nullptr) std::fclose(tpl.files[i]);
    // Clearing the handle lets a second call skip it.
    tpl.files[i] = nullptr;
  }
  return 0;
}

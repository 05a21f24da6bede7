// The permafrost soil table of the mapping table and its three companion files.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "soil_layers.h"
#include "soil_tables.h"
#include "token_readers.h"

namespace {

constexpr size_t kClassTextStart = 90;  // the class line's counts start at character 91
constexpr int kCompanionLine = 201;     // lines of at most 200 characters

// Stores the code and the text before throwing, and never returns, so callers can use the checked
// value straight after the test.
[[noreturn]] void refuse(err_struct& err, const std::string& text) {
  err.code = 400;
  err.message << text;
  throw 400;
}

// A companion file, read line by line from the start of each class's "ID <class>" block.
class companion_file {
 public:
  // A failed open throws from the constructor, so no object exists afterwards and the destructor
  // does not run; companion files opened earlier are closed as the stack unwinds.
  companion_file(const std::string& name, const char* missing, err_struct& err)
      : name_(name), file_(std::fopen(name.c_str(), "r")) {
    if (file_ == nullptr) refuse(err, missing);
  }
  ~companion_file() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // The object owns its FILE handle, and a copy would close the same handle a second time.
  companion_file(const companion_file&) = delete;
  companion_file& operator=(const companion_file&) = delete;

  // Moves past the "ID <c>" line of class c; false when the file ends first.
  bool find_class(long c) {
    char line[kCompanionLine];
    while (std::fgets(line, sizeof line, file_) != nullptr) {
      char word[kCompanionLine] = {};
      long id = 0;
      if (std::sscanf(line, "%200s %ld", word, &id) == 2 && std::strcmp(word, "ID") == 0 &&
          id == c) {
        return true;
      }
    }
    return false;
  }
  // The next line's first `count` numbers; false at the end of the file.
  bool numbers(double* out, int count) {
    char line[kCompanionLine];
    if (std::fgets(line, sizeof line, file_) == nullptr) return false;
    char* at = line;
    for (int k = 0; k < count; ++k) {
      char* end = nullptr;
      out[k] = std::strtod(at, &end);
      at = end;
    }
    return true;
  }

 private:
  std::string name_;
  FILE* file_;
};

}  // namespace

// Reads the header counts, the companion file names, the class and layer lines, and then the
// companion files, in that order, since each part sizes or names what the next one needs. Returns
// the number of classes.
int64_t read_permafrost_layered_soil_table(gFILE& file, permalayered& record, int64_t cell_count,
                                           replace_io* rio, err_struct& err) {
  const std::string table = file.name();
  std::string line(kLineLength, '\0');
  char word[kTokenLength] = {};
  const auto next_line = [&](const char* what) {
    if (rio == nullptr || !rio->GetLine(line.data(), file)) {
      refuse(err, c_format("\nError: the permafrost soil table in %s ends before its %s.\n",
                           table, what));
    }
  };
  int64_t counts[4] = {};
  const char* count_names[4] = {"class count", "layer count", "initial point count",
                                "node count"};
  for (int k = 0; k < 4; ++k) {
    next_line(count_names[k]);
    // The leading word is read but not compared with anything, so the four counts are told apart
    // by their order alone.
    daReadString(line.data(), word);
    daReadLong(line.data(), counts[k]);
    if (counts[k] < 1) {
      refuse(err, c_format("\nError: the permafrost soil table in %s gives a %s of %ld.\n",
                           table, count_names[k], static_cast<long>(counts[k])));
    }
  }
  const long classes = static_cast<long>(counts[0]);
  const long layers = static_cast<long>(counts[1]);
  const long points = static_cast<long>(counts[2]);
  const long nodes = static_cast<long>(counts[3]);
  std::string names[3];
  for (std::string& name : names) {
    next_line("companion file names");
    daReadString(line.data(), word);
    char value[kTokenLength] = {};
    daReadString(line.data(), value);
    daRemoveQuote(value);
    name = value;
  }
  next_line("title line");

  // The old tables are given up only after the counts and names have been read, so an error in the
  // header leaves the record as it was.
  record.release();
  for (double*** t : {&record.Thick, &record.Tfr, &record.Wvol, &record.Wunf, &record.Tfr2,
                      &record.Bclv, &record.Cclv, &record.Cond_th, &record.Cond_fr,
                      &record.Cvol}) {
    d2_alloc(classes, layers, t, "permafrost layer table");
  }
  d2_alloc(classes, points, &record.Dn_init, "Dn_init");
  d2_alloc(classes, points, &record.T_init, "T_init");
  d2_alloc(classes, nodes, &record.Depth, "Depth");
  d2_alloc(classes, nodes, &record.Dn_out, "Dn_out");
  l_alloc(&record.Dn_init_nums, classes, "Dn_init_nums");
  l_alloc(&record.Dn_nums, classes, "Dn_nums");
  l_alloc(&record.Dn_out_nums, classes, "Dn_out_nums");
  l_alloc(&record.Layer_nums, classes, "Layer_nums");
  d_alloc(&record.Q1, nodes + 1, "Q1");
  d_alloc(&record.P1, nodes + 1, "P1");
  l2_alloc(classes, static_cast<long>(cell_count) + 1, &record.cell_address, "cell_address");
  record.soil_count = classes;
  record.depth_count = nodes;

  for (long c = 1; c <= classes; ++c) {
    next_line("soil classes");
    // A line of 91 characters is the shortest accepted: the offset of 90 then still lands on its
    // last character and not on the terminator.
    if (std::strlen(line.c_str()) <= kClassTextStart) {
      refuse(err, c_format("\nError: the line of permafrost soil class %ld in %s is shorter "
                           "than the 91 characters that precede its counts.\n",
                           c, table));
    }
    char* text = line.data() + kClassTextStart;
    int64_t n[4] = {};
    for (int64_t& v : n) daReadLong(text, v);
    // The limits follow the order of the counts on the line and equal the allocated widths, which
    // keeps every later row index in bounds. A zero passes here, though
    // init_permafrost_temperatures refuses a class with fewer than two initial points once a
    // permafrost cell uses it.
    const long limits[4] = {layers, points, nodes, nodes};
    for (int k = 0; k < 4; ++k) {
      if (n[k] < 0 || n[k] > limits[k]) {
        refuse(err, c_format("\nError: permafrost soil class %ld in %s gives %ld %ss, outside "
                             "0 to %ld.\n",
                             c, table, static_cast<long>(n[k]),
                             k == 0 ? "layer" : k == 1 ? "initial point" : "node", limits[k]));
      }
    }
    record.Layer_nums[c] = n[0];
    record.Dn_init_nums[c] = n[1];
    record.Dn_nums[c] = n[2];
    record.Dn_out_nums[c] = n[3];
    for (long l = 1; l <= n[0]; ++l) {
      // The first layer follows the four counts on the class line itself, and each further layer
      // has its own line. A class with three layers thus takes three lines, and one with zero
      // layers takes one.
      if (l > 1) {
        next_line("layer lines");
        text = line.data();
      }
      // The order of this list is the column order of the file; moving an entry would put values
      // into the wrong property.
      for (double* t : {record.Thick[c], record.Tfr[c], record.Wvol[c], record.Wunf[c],
                         record.Tfr2[c], record.Bclv[c], record.Cclv[c], record.Cond_th[c],
                         record.Cond_fr[c], record.Cvol[c]}) {
        daReadDouble(text, t[l]);
      }
    }
  }

  // All three files are opened before any is read, so a missing one stops the start-up before a
  // profile is filled in.
  companion_file initial(names[0], "Permafrost initial temperature file not found.\n", err);
  companion_file depths(names[1], "Permafrost depth file not found.\n", err);
  // A missing output-node file ends the start-up like the other two.
  companion_file outputs(names[2], "Permafrost output node file not found.\n", err);
  for (long c = 1; c <= classes; ++c) {
    if (initial.find_class(c)) {
      for (long k = 1; k <= record.Dn_init_nums[c]; ++k) {
        double v[2] = {};
        // A file that ends inside a block ends the loop quietly: the points read so far stay, and
        // the class keeps its declared count.
        if (!initial.numbers(v, 2)) break;
        record.Dn_init[c][k] = v[0];
        record.T_init[c][k] = v[1];
      }
    }
    if (depths.find_class(c)) {
      for (long k = 1; k <= record.Dn_nums[c]; ++k) {
        if (!depths.numbers(&record.Depth[c][k], 1)) break;
      }
    }
    if (outputs.find_class(c)) {
      for (long k = 1; k <= record.Dn_out_nums[c]; ++k) {
        if (!outputs.numbers(&record.Dn_out[c][k], 1)) break;
      }
    }
  }
  return classes;
}

/*
 * Loads the observation covariance matrices that the group lines named. read_matrices finds the
 * groups with a matrix, sizes one slot for each in the parallel arrays `covgp`, `nobscov` and
 * `covar`, and then fills the slots from their files. read_matrix takes a whole file into memory,
 * so that its form can be judged before any value is used, and passes it to the matrix-file or the
 * bare-row reader. Both rely on read_rows, and the order of the matrix comes from the observation
 * count of the group, never from the file.
 */
#include "covariance_matrix_files.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fixed_text.h"
#include "method_sections.h"
#include "section_lines.h"
#include "text_utilities.h"

namespace kald {

namespace {

// The complete text of one file, with carriage returns removed. Keeping all lines allows a look at
// the end of the file before the reading starts at the top.
struct MatrixFile {
  std::vector<std::string> lines;
  std::string name;  // as messages show it
};

std::vector<std::string_view> values_of(std::string_view line) {
  std::vector<std::string_view> values;
  const LineItems items(line);
  for (int k = 1; k <= items.count(); ++k) values.push_back(items[k]);
  return values;
}

bool is_int(std::string_view item, std::int32_t& value) { return read_int_item(item, value); }

std::string left_adjusted_lower(std::string_view line) {
  std::size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
  std::string text(line.substr(first));
  for (char& c : text) c = lower_char(c);
  return text;
}

// Whether the file holds a matrix in the matrix-file form (a header line NROW NCOL ICODE and
// a "* row names" or similar block after the matrix) rather than bare rows.
bool is_matrix_file_form(const MatrixFile& file) {
  const std::string_view first = file.lines.front();
  if (is_blank(first)) return false;
  const std::vector<std::string_view> words = values_of(first);
  double real = 0.0;
  // A header has three numbers, so a fourth one marks a bare row: "4 4 1 0" is data.
  if (words.size() >= 4 && read_real_item(words[3], real)) return false;
  std::int32_t nrow = 0;
  std::int32_t ncol = 0;
  std::int32_t icode = 0;
  if (words.size() < 3 || !is_int(words[0], nrow) || !is_int(words[1], ncol) ||
      !is_int(words[2], icode) || nrow < 1 || ncol < 1 ||
      (icode != -1 && icode != 1 && icode != 2)) {
    return false;
  }
  for (std::size_t i = 1; i < file.lines.size(); ++i) {
    const std::string line = left_adjusted_lower(file.lines[i]);
    // "3 3 1" can be a header or the first row of a bare 3 by 3 matrix, so the first line starting
    // with "*" decides: it must mention "row" or "name".
    if (!line.starts_with("*")) continue;
    return line.find("row") != std::string::npos || line.find("name") != std::string::npos;
  }
  // With no such line in the file, a code of -1 or 1 is still taken as a header, while "3 3 2" is
  // read as a bare row.
  return icode != 2;
}

// `bad` means that an item needed for a row is not a number, `ended` that the lines ran out before
// the rows were complete.
enum class RowsRead { ok, bad, ended };

// Row after row from line `next` on: each row starts on a new line and takes values (blanks
// or commas between them) until it has `per_row`, over as many lines as it needs; what is left
// on its last line is dropped, and `surplus` tells whether a number was among it.
RowsRead read_rows(const MatrixFile& file, std::size_t& next, int rows, int per_row,
                   const std::function<void(int, int, double)>& put, bool* surplus = nullptr) {
  for (int i = 1; i <= rows; ++i) {
    int j = 0;
    while (j < per_row) {
      if (next >= file.lines.size()) return RowsRead::ended;
      // With `per_row` 3, the lines "1 2" and "3 4" give the row 1, 2, 3; the 4 is dropped and
      // counts as surplus, and the next row starts on the line after. A line without values adds
      // nothing and is passed over.
      const std::vector<std::string_view> values = values_of(file.lines[next++]);
      std::size_t k = 0;
      for (; k < values.size() && j < per_row; ++k) {
        double value = 0.0;
        if (!read_real_item(values[k], value)) return RowsRead::bad;
        put(i, ++j, value);
      }
      for (double value = 0.0; surplus != nullptr && k < values.size(); ++k) {
        // Only numbers count as surplus, so words after the last value of a row are tolerated.
        if (read_real_item(values[k], value)) *surplus = true;
      }
    }
  }
  return RowsRead::ok;
}

bool read_matrix_file_form(const MatrixFile& file, Square_dmatrix& matrix) {
  const std::vector<std::string_view> words = values_of(file.lines.front());
  std::int32_t nrow = 0;
  std::int32_t ncol = 0;
  std::int32_t icode = 0;
  // The results need no test because is_matrix_file_form has already read the same three words;
  // this function must not be called without that check.
  is_int(words[0], nrow);
  is_int(words[1], ncol);
  is_int(words[2], icode);
  const std::string prefix = "File " + file.name +
                             " appears to be in KALD or DORVEL matrix file "
                             "format. ";
  if (nrow != ncol) return refuse_with(prefix + "The matrix contained in it is not square.");
  const int n = matrix.order;
  if (nrow != n) {
    return refuse_with(prefix +
                       "The dimensions of the matrix contained in it are not the same as the "
                       "number of observations in the observation group to which it is "
                       "assigned.");
  }
  KaldMatrix<double>& values = matrix.values;
  std::size_t next = 1;
  RowsRead status = RowsRead::ok;
  // Code -1 means that only the diagonal is stored, one value to a line. For order 2 the lines "4"
  // and "9" give a matrix with 4 and 9 on the diagonal and 0 elsewhere, hence the zeros written
  // first.
  if (icode == -1) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) values(i, j) = 0.0;
    }
    status = read_rows(file, next, n, 1, [&](int i, int, double v) { values(i, i) = v; });
  } else {
    status = read_rows(file, next, n, n, [&](int i, int j, double v) { values(i, j) = v; });
  }
  const std::string kald_form = "File " + file.name + " appears to be in KALD matrix file format. ";
  if (status == RowsRead::bad) {
    return refuse_with(kald_form + "Error reading covariance matrix from this file.");
  }
  if (status == RowsRead::ended) {
    return refuse_with(kald_form + "Unexpected end encountered to this file. ");
  }
  return true;
}

bool read_plain_form(const MatrixFile& file, std::string_view group, Square_dmatrix& matrix) {
  const int n = matrix.order;
  KaldMatrix<double>& values = matrix.values;
  std::size_t next = 0;
  bool surplus = false;
  const RowsRead status = read_rows(
      file, next, n, n, [&](int i, int j, double v) { values(i, j) = v; }, &surplus);
  const std::string reading_error = "Error reading covariance matrix file " + file.name + ".";
  if (status == RowsRead::bad) return refuse_with(reading_error);
  // Tested before the surplus, so a matrix that is too small is reported as a file that ended. For
  // a group of 3, the rows "1 0" and "0 1" are used up by the first row and the second finds no
  // line.
  if (status == RowsRead::ended) {
    return refuse_with("Unexpected end encountered to covariance matrix file " + file.name + ".");
  }
  // Bare rows carry no dimensions: a row longer than the group would otherwise be cut to the
  // group's order without a word, and a larger matrix read as its top left corner.
  if (surplus) {
    return refuse_with("Covariance matrix file " + file.name +
                       " holds rows of more elements than the " + std::to_string(n) +
                       " observations of observation group \"" + std::string(group) +
                       "\" to which it is assigned.");
  }
  for (int i = 1; i <= n; ++i) {
    // The diagonal holds variances, so zero or less is refused; the other elements are not
    // examined.
    if (values(i, i) <= 0.0) {
      return refuse_with("File " + file.name + " contains an illegal covariance matrix.");
    }
  }
  // Row names after bare rows mean the file was meant as a matrix file.
  for (; next < file.lines.size(); ++next) {
    const std::string line = left_adjusted_lower(file.lines[next]);
    if (line.starts_with("*") && line.find("row") != std::string::npos) {
      return refuse_with(reading_error);
    }
  }
  return true;
}

bool read_matrix(const Text200& path, std::string_view group, Square_dmatrix& matrix) {
  MatrixFile file;
  Text200 quoted;
  addquote_(path.view(), quoted.span());
  file.name = quoted.str();
  std::ifstream in(path.str());
  if (!in) return refuse_with("Cannot open covariance matrix file " + file.name + ".");
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    file.lines.push_back(line);
  }
  // getline also stops at the normal end of the file; `bad` is true only when the reading itself
  // failed.
  if (in.bad()) return refuse_with("Error reading covariance matrix file " + file.name + ".");
  // The form check looks at the first line without testing that there is one, so an empty file has
  // to stop here.
  if (file.lines.empty()) {
    return refuse_with("Unexpected end encountered to covariance matrix file " + file.name + ".");
  }
  return is_matrix_file_form(file) ? read_matrix_file_form(file, matrix)
                                   : read_plain_form(file, group, matrix);
}

bool read_matrices(const CovarianceFileNames& covariance_files) {
  KaldData& d = kalddata;
  d.numcov = 0;
  for (int g = 1; g <= d.nobsgp; ++g) d.numcov += d.covind(g) != 0 ? 1 : 0;
  if (d.numcov != 0 && d.maxcompdim > 1) {
    return refuse_with(
        "Jacobian matrix compression cannot be activated if any observation covariance matrices "
        "are supplied.");
  }
  std::int32_t ifail = 0;
  check_senreuse_covariance(ifail);
  if (ifail != 0) return false;
  // At least one slot is allocated, so the arrays exist even when no group has a matrix.
  const int slots = std::max(1, d.numcov);
  if (!kald_allocate(d.covgp, 1, slots, 0) || !kald_allocate(d.nobscov, 1, slots, 0) ||
      !kald_allocate(d.covar, 1, slots)) {
    return false;
  }
  int k = 0;
  for (int g = 1; g <= d.nobsgp; ++g) {
    if (d.covind(g) == 0) continue;
    ++k;
    // Slots are packed in group order: if only groups 2 and 4 have a matrix, `covgp(1)` is 2 and
    // `covgp(2)` is 4.
    d.covgp(k) = g;
    int n = 0;
    for (int row = 1; row <= d.nxrow; ++row) n += d.nobgnm(row) == g ? 1 : 0;
    d.nobscov(k) = n;
    d.covar(k).order = n;
    // A group without rows keeps order 0 but gets 1 by 1 storage. Storage for the groups is
    // complete before the first file is opened.
    if (!kald_allocate(d.covar(k).values, std::max(1, n), std::max(1, n), 0.0)) return false;
  }
  for (k = 1; k <= d.numcov; ++k) {
    // A group without observations is passed over, and its file is not even opened.
    if (d.nobscov(k) == 0) continue;
    const std::size_t g = static_cast<std::size_t>(d.covgp(k));
    if (g > covariance_files.size()) return refuse_with(allocation_failure_message);
    // File names are indexed by group number from 0, not by slot: group 4 uses
    // `covariance_files[3]` even when it sits in slot 2.
    if (!read_matrix(covariance_files[g - 1], d.obgnme(d.covgp(k)).trimmed(), d.covar(k))) {
      return false;
    }
  }
  return true;
}

}  // namespace

void read_covariance_matrices(std::int32_t& ifail, const CovarianceFileNames& covariance_files) {
  ifail = read_matrices(covariance_files) ? 0 : 1;
}

}  // namespace kald

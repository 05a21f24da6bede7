#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "err_struct.h"
#include "g_file.h"
#include "input_layer.h"
#include "token_readers.h"

// One bracketed parameter tag of the parameter list and its current value.
struct replace_set {
  static constexpr int kTagSize = 32;     // 31 characters and the terminator
  static constexpr int kFormatSize = 16;  // 15 characters and the terminator
  static constexpr int kTextSize = 250;   // 249 characters and the terminator

  char tag[kTagSize] = {};
  int64_t tag_length = 0;
  char format[kFormatSize] = {};
  int64_t value_type = -1;  // -1 none, 0 integer, 1 real, 2 text
  double real_value = 0.0;
  int64_t int_value = 0;
  char text_value[kTextSize] = {};
  bool used = false;
  replace_set* next = nullptr;
};

class replace_io;

// Holder of the print file that the layer echoes its reports to.
class printfile {
 public:
  explicit printfile(replace_io* layer);
  ~printfile();
  printfile(const printfile&) = delete;
  printfile& operator=(const printfile&) = delete;

  gFILE file;
};

// The input-replacement and file-naming layer of one model run: replaces bracketed parameter
// tags in every line read through it and maps every file name that a gFILE opens.
class replace_io : public input_layer {
 public:
  // A replaced line never grows beyond this many characters (nor beyond the caller's buffer).
  static constexpr int64_t kMaxReplacedLine = 19999;
  static constexpr int kFolderSize = 1024;  // 1023 characters and the terminator
  // Name candidates of this length or more count as not opening.
  static constexpr size_t kMaxNameLength = 1024;

  replace_io();
  ~replace_io() override;
  replace_io(const replace_io&) = delete;
  replace_io& operator=(const replace_io&) = delete;

  // Fields in the layer's documented order.
  replace_set* replace_list = nullptr;
  int64_t replace_active = 0;
  int64_t value_line = 0;
  int64_t replace_count = 0;
  err_struct* err = nullptr;  // not owned
  int64_t batch_on = 0;
  int64_t batch_run = 0;
  char out_folder[kFolderSize] = {};
  int64_t out_folder_set = 0;
  char prj_folder[kFolderSize] = {};
  int64_t print_mode = 0;  // 0 none, 1 print file, 2 standard output as web text
  printfile print_file;

  // --- parameter tags and values ---
  void SetErrorPtr(err_struct* error) { err = error; }
  // Each of these appends its message to the error record and throws the integer 400 on
  // failure.
  void SetupParameterList(const char* file_name);
  void AddReplaceSet(const char* line);
  void DestroyReplaceSet();
  void SetLinenum(int64_t index) { value_line = index; }
  void ReadValueFile(const char* file_name);
  void SetupValuesInList(char* line);
  // The first tag takes values[0] (CalibReplace) or values[1] (CalibReplace_sce); tags beyond
  // the vector keep their values.
  void CalibReplace(const std::vector<double>& values);
  void CalibReplace_sce(const std::vector<double>& values);
  int64_t DoingReplace() const { return replace_active; }

  bool GetLine(char* buffer, gFILE& file) override;
  bool GetDataLine(char* buffer, gFILE& file, int64_t size) override;
  // Replaces every tag of the null-terminated line in place; the line never grows beyond
  // min(kMaxReplacedLine, capacity - 1) characters.
  void ReplaceValues(char* line, int64_t capacity = kMaxReplacedLine + 1);
  // Replaces the tag at `position`; false when no tag of the list starts there.
  bool SearchAndReplace(char* line, int64_t position, int64_t& length, int64_t capacity);

  void PrintValuesInList(gFILE& file, int64_t quiet);
  void ReportTotalReplaced(gFILE& file, int64_t quiet);
  void WriteFileHeader(gFILE& file);

  void set_print_to_file(const char* file_name);
  void set_print_to_web() { print_mode = 2; }
  // Writes an already formatted text to the echo destination (nothing in print mode 0).
  void gprint(const std::string& text);

  // The value of a tag as its format renders it.
  std::string FormatValue(const replace_set& set) const;

  // Token readers of the layer: they forward to the da* readers.
  bool ReadString(char* line, char* out) { return daReadString(line, out); }
  bool ReadFloat(char* line, double& value) { return daReadFloat(line, value); }
  bool ReadDouble(char* line, double& value) { return daReadDouble(line, value); }
  bool ReadInt(char* line, int64_t& value) { return daReadInt(line, value); }
  bool ReadLong(char* line, int64_t& value) { return daReadLong(line, value); }
  bool ReadDelimitedString(char* line, char* out) { return daReadDelimitedString(line, out); }
  void RemoveQuote(char* text) { daRemoveQuote(text); }
  void MakeLowercase(char* text) { daMakeLowercase(text); }
  int64_t InDelete(char* text, int64_t start, int64_t count) {
    return daInDelete(text, start, count);
  }
  void RemoveEoln(char* text) { daRemoveEoln(text); }

  // --- file names and folders ---
  void SetProjectFolder(const char* folder);
  void SetOutputFolder(const char* folder);
  void SetBatchMode(int64_t on) { batch_on = on; }
  void SetBatchNum(int64_t run) { batch_run = run; }

  void getGopenName(std::string& name, const char* mode, std::string& out, bool prefix) override;
  bool GetNewName(const std::string& project_folder, const std::string& output_folder,
                  const std::string& name, const char* mode, bool output, std::string& out);
  void FixOutputFolderIfNecessary(const std::string& output_folder,
                                  const std::string& project_folder, std::string& result);
  static bool DirectoryExists(const std::string& path);
  static bool FileCheck(const std::string& path, const char* mode);
  static void copyPath(const std::string& path, std::string& result);
  static bool isPathAbsolute(const std::string& path);
  static void appendPath(std::string& folder, const std::string& name);

 private:
  // Appends the text to the error record's message and throws the integer 400.
  [[noreturn]] void fail(const std::string& text);
  // SearchAndReplace that gives the length of the inserted value, or -1 when no tag matches.
  int64_t ReplaceAt(char* line, int64_t position, int64_t& length, int64_t capacity);
};

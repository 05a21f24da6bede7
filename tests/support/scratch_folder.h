#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// A fresh folder for one test, removed with everything in it at the end of the test.
class scratch_folder {
 public:
  scratch_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "suite_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~scratch_folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A scratch folder that is the working directory while it lives, for code that writes into
// the working directory.
class working_folder : public scratch_folder {
 public:
  working_folder() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path());
  }
  ~working_folder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  std::filesystem::path previous_;
};

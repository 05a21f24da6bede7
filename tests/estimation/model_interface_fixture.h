// A fresh working folder and a small case in `kalddata` for the model interface tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "kalddata.h"
#include "model_interface_state.h"
#include "run_manager_state.h"

namespace kald::testing {

struct parameter_spec {
  std::string name;
  double value = 1.0;
  std::int32_t itrans = 0;
  double scale = 1.0;
  double offset = 0.0;
};

class ModelInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/kald_iface_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    kald_data_reset();
    reset_model_interface_state();
    qorkald = QorKaldState{};
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    kald_data_reset();
    reset_model_interface_state();
    qorkald = QorKaldState{};
  }

  static void write_file(const std::string& name, std::initializer_list<std::string> lines) {
    std::ofstream out(name);
    for (const std::string& line : lines) out << line << '\n';
  }
  static std::vector<std::string> read_lines(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::string errmsg() { return kalddata.errmsg.str(); }
  static std::string errmsg_add() { return kalddata.errmsg_add.str(); }

  static void set_parameters(std::initializer_list<parameter_spec> parameters) {
    const int n = static_cast<int>(parameters.size());
    kalddata.npar = n;
    kalddata.apar.deallocate();
    kalddata.pval.deallocate();
    kalddata.itrans.deallocate();
    kalddata.scale.deallocate();
    kalddata.offset.deallocate();
    kalddata.apar.allocate(1, n);
    kalddata.pval.allocate(1, n);
    kalddata.itrans.allocate(1, n);
    kalddata.scale.allocate(1, n);
    kalddata.offset.allocate(1, n);
    int i = 0;
    for (const parameter_spec& p : parameters) {
      ++i;
      kalddata.apar(i) = p.name;
      kalddata.pval(i) = p.value;
      kalddata.itrans(i) = p.itrans;
      kalddata.scale(i) = p.scale;
      kalddata.offset(i) = p.offset;
    }
  }
  static void set_observations(std::initializer_list<std::string> names) {
    const int n = static_cast<int>(names.size());
    kalddata.nobs = n;
    kalddata.aobs.deallocate();
    kalddata.aobs.allocate(1, n);
    int i = 0;
    for (const std::string& name : names) kalddata.aobs(++i) = name;
  }
  // Pairs of (template, model input file).
  static void set_templates(std::initializer_list<std::pair<std::string, std::string>> files) {
    kalddata.ntplfle = static_cast<int>(files.size());
    kalddata.tempfle.deallocate();
    kalddata.infle.deallocate();
    kalddata.tempfle.allocate(1, kalddata.ntplfle);
    kalddata.infle.allocate(1, kalddata.ntplfle);
    int i = 0;
    for (const auto& [tpl, in] : files) {
      ++i;
      kalddata.tempfle(i) = tpl;
      kalddata.infle(i) = in;
    }
  }
  // Pairs of (instruction file, model output file).
  static void set_instructions(std::initializer_list<std::pair<std::string, std::string>> files) {
    kalddata.ninsfle = static_cast<int>(files.size());
    kalddata.insfle.deallocate();
    kalddata.outfle.deallocate();
    kalddata.insfle.allocate(1, kalddata.ninsfle);
    kalddata.outfle.allocate(1, kalddata.ninsfle);
    int i = 0;
    for (const auto& [ins, out] : files) {
      ++i;
      kalddata.insfle(i) = ins;
      kalddata.outfle(i) = out;
    }
  }

  std::filesystem::path folder_;

 private:
  std::filesystem::path previous_;
};

}  // namespace kald::testing

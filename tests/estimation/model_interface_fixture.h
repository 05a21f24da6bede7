// A fresh working folder and a small case in `kalddata` for the model interface tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "estimation_fixture.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "run_manager_state.h"

namespace kald::testing {

// `value` is the estimation's own number; the model sees value * scale + offset. In the tests
// `itrans` is 0 for an untransformed parameter, 1 for a log-transformed one and -1000000 for a
// fixed one, and "iw_" parameters are given a scale of -1e37.
struct parameter_spec {
  std::string name;
  double value = 1.0;
  std::int32_t itrans = 0;
  double scale = 1.0;
  double offset = 0.0;
};

// The setters write to the global `kalddata`, not to the fixture, and replace the lists they cover
// in full.
class ModelInterfaceTest : public WorkingFolderTest {
 protected:
  static std::string errmsg_add() { return kalddata.errmsg_add.str(); }

  static void set_parameters(std::initializer_list<parameter_spec> parameters) {
    const int n = static_cast<int>(parameters.size());
    kalddata.npar = n;
    // Released first, so a test can call this again with another number of parameters.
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
      // The arrays are allocated from 1, so the index moves on before it is used.
      ++i;
      kalddata.apar(i) = p.name;
      kalddata.pval(i) = p.value;
      kalddata.itrans(i) = p.itrans;
      kalddata.scale(i) = p.scale;
      kalddata.offset(i) = p.offset;
    }
  }
  // Sets the count and names only; values, weights and groups are left to the test.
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
    // The count and both arrays change together, so template i always goes with input file i.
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
    // Same pairing as for templates: instruction file i reads output file i.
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
};

}  // namespace kald::testing

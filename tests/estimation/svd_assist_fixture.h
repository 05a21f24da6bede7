// A working folder with the SVD-assist data empty before and after each test, and a small base
// case set by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "model_interface_fixture.h"
#include "svd_assist_data.h"

namespace kald::testing {

// The defaults describe an untransformed parameter of value 1 within 0.1 to 10, so a test names
// only the fields it cares about.
struct base_parameter_spec {
  std::string name;
  std::int32_t itrans = 0;
  double value = 1.0;
  double lower = 0.1;
  double upper = 10.0;
  double scale = 1.0;
  double offset = 0.0;
};

class SvdAssistTest : public ModelInterfaceTest {
 protected:
  void SetUp() override {
    ModelInterfaceTest::SetUp();
    // The arrays are released before the struct is reset. TearDown does the same and leaves the
    // base class for last.
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
  }
  void TearDown() override {
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    ModelInterfaceTest::TearDown();
  }

  // Fills the arrays from 1 to n in list order. Values are stored as given, whatever itrans says,
  // and sval starts equal to bpval. The sf entries stay at 1.0, as the spec has no field for them.
  static void set_base_parameters(std::initializer_list<base_parameter_spec> parameters) {
    SvdParmData& s = svd_parm_data;
    const int n = static_cast<int>(parameters.size());
    s.bnpar = n;
    s.bapar.allocate(1, n);
    s.bitrans.allocate(1, n);
    s.bpval.allocate(1, n);
    s.sval.allocate(1, n);
    s.blbound.allocate(1, n);
    s.bubound.allocate(1, n);
    s.bscale.allocate(1, n);
    s.boffset.allocate(1, n);
    s.sf.allocate(1, n, 1.0);
    int i = 0;
    for (const base_parameter_spec& p : parameters) {
      // Raised before use because the arrays start at 1.
      ++i;
      s.bapar(i) = p.name;
      s.bitrans(i) = p.itrans;
      s.bpval(i) = p.value;
      s.sval(i) = p.value;
      s.blbound(i) = p.lower;
      s.bubound(i) = p.upper;
      s.bscale(i) = p.scale;
      s.boffset(i) = p.offset;
    }
  }
};

}  // namespace kald::testing

// The exponential-decay case y = c e^(-k t), t = 0..5, that the restart tests of the estimation
// programs stop and resume: six iterations with serial lambdas, so that every run of it is
// repeatable, and a model that stops or kills the master once its call count reaches the number
// in ../trigger (triggered_model).
#pragma once

#include <filesystem>
#include <string>

#include "estimation_fixture.h"

namespace kald::testing {

// The control file with `group` as the observation-group line and `observations` as the six
// observation lines.
inline Lines decay_restart_control(const std::string& group, const Lines& observations) {
  Lines control = {"kcf",
                   "* control data",
                   "restart estimation",
                   "2 6 1 0 1",
                   "1 1 double point",
                   "10.0 2.0 0.3 0.03 10",
                   "5.0 5.0 0.001",
                   "0.1",
                   "6 0.0 3 30 0.0 3",
                   "1 1 1",
                   "* parameter groups",
                   "g1 relative 0.01 0.0 always_3 2.0 parabolic",
                   "* parameter data",
                   "c log factor 10.0 0.1 100.0 g1 1.0 0.0",
                   "k log factor 0.5 0.001 10.0 g1 1.0 0.0",
                   "* observation groups",
                   group,
                   "* observation data"};
  control.insert(control.end(), observations.begin(), observations.end());
  control.insert(control.end(), {"* model command line", "sh model.sh", "* model input/output",
                                 "in.tpl in.dat", "out.ins out.dat"});
  return control;
}

// The model's own work: the six outputs from c and k in in.dat.
inline const std::string decay_outputs =
    "awk '{ for (t = 0; t <= 5; t++) printf \"%.17g\\n\", $1 * exp(-$2 * t) }' in.dat > out.dat";

// The template and the instructions of the case in `dir`.
inline void write_decay_interface(const std::filesystem::path& dir) {
  write_lines((dir / "in.tpl").string(),
              {"ktf $", "$c                    $ $k                    $"});
  write_lines((dir / "out.ins").string(),
              {"kif @", "l1 !y0!", "l1 !y1!", "l1 !y2!", "l1 !y3!", "l1 !y4!", "l1 !y5!"});
}

}  // namespace kald::testing

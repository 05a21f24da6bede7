// Counts of the control file that cannot be met: refused before they size memory, and memory
// that cannot be had ends the reading with a message instead of the process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "control_reading_fixture.h"
#include "kalddata.h"
#include "run_manager_state.h"

namespace kald {
namespace {

using testing::ControlReadingTest;
using testing::Lines;
using testing::set_line;

struct count_case {
  const char* what;
  const char* line4;
  const char* message;
};

class ControlCountRefusal : public ControlReadingTest,
                            public ::testing::WithParamInterface<count_case> {};

TEST_P(ControlCountRefusal, RefusesAtOnceWithTheSectionsMessage) {
  const count_case& c = GetParam();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_case(set_line(4, c.line4)), 1);
  EXPECT_EQ(message(), c.message);
  // Nothing near the size of the count is allocated.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(kalddata.aobs.allocated() && kalddata.aobs.size() > 1000);
}

constexpr const char* file_ended = "Unexpected end encountered to file case.kld.";
constexpr const char* illegal_line4 =
    "Illegal entry on line 4 of file case.kld. Check with TIRSOK.";

const count_case count_cases[] = {
    {"observation_groups", "2 3 1 0 200000000", file_ended},
    {"observations", "2 100000000 1 0 1", file_ended},
    {"parameter_groups", "2 3 100000000 0 1", file_ended},
    {"parameters", "999999 3 1 0 1", file_ended},
    {"prior_information", "2 3 1 100000000 1",
     "Unexpected end encountered to file case.kld while reading prior information."},
    {"tabulated_prior_information", "2 3 1 -100000000 1",
     "Unexpected end encountered to file case.kld while reading prior information."},
    {"rows_beyond_32_bits", "2 3 1 2147483647 1", illegal_line4},
    {"most_negative_prior_count", "2 3 1 -2147483648 1", illegal_line4},
    {"observations_and_prior_beyond_32_bits", "2 2147483000 1 1000 1", illegal_line4},
};

INSTANTIATE_TEST_SUITE_P(Table, ControlCountRefusal, ::testing::ValuesIn(count_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// A slave never reads the prior information, so its count is not held against the file.
TEST_F(ControlReadingTest, SlaveAcceptsPriorCountBeyondTheFilesLines) {
  qorkald.qorslave = 1;
  EXPECT_EQ(read_case(set_line(4, "2 3 1 40 1")), 0) << message();
  EXPECT_EQ(kalddata.nxrow, 43);
}

// Observations from a file of their own are not bounded by the control file's lines.
TEST_F(ControlReadingTest, ObservationFileMayHoldMoreObservationsThanTheControlFileHasLines) {
  std::ofstream kof("obs.kof");
  kof << "kof\n";
  for (int i = 1; i <= 40; ++i) kof << "o" << i << " 1.0 1.0 obsgp\n";
  kof.close();
  const auto edit = [](Lines& lines) {
    lines[3] = "2 40 1 0 1";
    lines[17] = "* observation file";
    lines[18] = "obs.kof";
    lines.erase(lines.begin() + 19, lines.begin() + 21);
  };
  EXPECT_EQ(read_case(edit), 0) << message();
  EXPECT_EQ(kalddata.aobs(40).trimmed(), "o40");
}

// Memory that the counts ask for and the system refuses: the reading ends with the memory
// message. The reading runs in a freshly started process under an address-space limit just above
// what it holds: a forked copy of a process that has run other tests inherits their freed heap,
// which the reading could use without asking the system for more.
TEST_F(ControlReadingTest, AllocationThatFailsEndsWithTheMemoryMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
#else
  constexpr int groups = 300000;  // their covariance file names alone take 60 MB
  {
    // Written line by line, so that no copy of the file is left as free heap.
    const Lines lines = testing::reference_lines();
    std::ofstream out("case.kld");
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k == 3) {
        out << "2 3 1 0 " << groups << '\n';
        continue;
      }
      if (k == 17) {
        for (int g = 2; g <= groups; ++g) out << 'g' << g << '\n';
      }
      out << lines[k] << '\n';
    }
  }
  const auto read_under_limit = [this] {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (40u << 20);
    const rlimit address_space{limit, limit};
    setrlimit(RLIMIT_AS, &address_space);
    std::int32_t ifail = 0;
    read_kald_data_(ifail, 0, 0, 0, "case.kld");
    if (ifail == 1 && message() == allocation_failure_message) _exit(0);
    std::fprintf(stderr, "ifail %d: %s\n", static_cast<int>(ifail), message().c_str());
    _exit(3);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(read_under_limit(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace kald

// The run management file (case + ".rmf", the user's parallel settings and, for the file-based
// scheduler, the slave list) and the heading and settings of the run management record
// (case + ".rmr"). The master of the run manager reads only PARLAM and the slow-run factor; a
// driver without a run manager (`qorkald.qormaster` clear) reads the whole file and contacts
// the slaves through their directories.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fixed_text.h"
#include "kalddata.h"

namespace kald {

// Signal files in a slave's working directory.
inline constexpr std::string_view slave_ready_file = "kslave.rdy";
inline constexpr std::string_view results_ready_file = "observ.rdy";
inline constexpr std::string_view run_ready_file = "param.rdy";
inline constexpr std::string_view slave_finished_file = "kslave.fin";
inline constexpr std::string_view master_ready_file = "kald.rdy";

// One slave of the file-based run management, as the start-up and the scheduler keep it.
struct file_slave {
  FixedText<30> name;
  FixedText<80> directory;  // ends in "/"
  Text200 group;            // lower case; blank when the file gives none
  Text200 command{"Not yet known."};
  std::int32_t detected = 0;
  std::int32_t run_time = 1;  // expected seconds of a run, at least 1
  // Scheduler state: 0 idle, 99 running, 100 running a run given to another slave too, 150 held
  // back after a failed hand-over, -999 busy with a run of an earlier batch.
  std::int32_t status = 0;
  std::int32_t start_time = 0;
  std::int32_t current_run = 0;
  std::vector<Text200> input_files;
  std::vector<Text200> output_files;

  std::string path(std::string_view file) const;  // directory + file
};

// Writes the slave's "kald.rdy" holding `waitint` in 10 columns: 0, 1 when it cannot be created,
// 2 when it cannot be written.
int write_master_ready(const file_slave& slave);

// Reads the first line of the slave's "kslave.rdy" into its command line; false when the file
// cannot be read.
bool read_slave_ready(file_slave& slave);

// Reads the settings line of the run management file (`name_flag` 0 reads "k###.rmf").
void slavdat1_(int& ifail, std::int32_t& slaves, std::int32_t& filelist, std::span<char> cline,
               int name_flag, std::int32_t& parlam, std::int32_t& runrepeat, double& slow_fac);

// Opens the run management record `record_name` and writes its heading; file-based: first reads
// the slave lines and run times into `table`, tests the directories, and then waits for the
// slaves.
void slavdat2_(int& ifail, std::int32_t slaves, std::vector<file_slave>& table,
               std::span<char> cline, std::string_view record_name);

// File-based: reads each slave's model input and output file names from the open file.
void slavdat3_(int& ifail, std::int32_t slaves, std::int32_t ntplfle, std::int32_t ninsfle,
               std::vector<file_slave>& table, std::span<char> cline);

// File-based: the model file names of every slave by FILELIST (0 directory + control-file name,
// -1 the control-file name, else `slavdat3_`).
void build_slave_file_lists(int& ifail, std::int32_t filelist, std::vector<file_slave>& table,
                            std::span<char> cline);

// The slave table in the record.
void writslv1_(const std::vector<file_slave>& table);

// The settings in the record; closes the run management file.
void writslv2_(int& ifail, std::int32_t slaves, std::int32_t& parlam, std::int32_t runrepeat,
               const std::vector<file_slave>& table, std::span<char> cline, double slow_fac);

}  // namespace kald

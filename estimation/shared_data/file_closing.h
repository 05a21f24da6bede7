// Closing every file of the estimation programs that is still open, last thing in a run.
#pragma once

namespace kald {

// Closes, in a fixed order, each unit of `kalddata` that is open; the files are kept.
void kald_files_close_();

}  // namespace kald

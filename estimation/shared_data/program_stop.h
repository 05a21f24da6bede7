// Ending the process with a stop text: "STOP ", the text and a line end on the error stream.
#pragma once

#include <string_view>

namespace kald {

// Ends the process with status 1 (a stop text always reports a failure).
[[noreturn]] void stop_program(std::string_view text);

// Ends the process with status 1 after its message was written, flushing the screen first.
[[noreturn]] void end_program();

// Ends the process with `status`. A process still inside an MPI job aborts the whole job, so
// that no other rank waits for it.
[[noreturn]] void end_process(int status);

}  // namespace kald

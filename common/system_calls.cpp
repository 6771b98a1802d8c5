// The system calls that both programs share, each calling its platform's real function until a
// test replaces it.
#include "platform.h"

namespace common::platform {

system_call<decltype(real::read_file)> read_file{real::read_file};
system_call<decltype(real::read_file_at)> read_file_at{real::read_file_at};
system_call<decltype(real::write_file)> write_file{real::write_file};
system_call<decltype(real::close_file)> close_file{real::close_file};
system_call<decltype(real::write_console)> write_console{real::write_console};
system_call<decltype(real::write_error)> write_error{real::write_error};

}  // namespace common::platform

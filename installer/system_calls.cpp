// The installer's system calls, each calling its platform's real function until a test replaces
// it.
#include "vestrane_platform.h"

namespace vestrane::platform {

// decltype gives each wrapper its real function's exact type, so the signatures follow whichever
// platform file defines the real calls.
common::system_call<decltype(real::get_environment)> get_environment{real::get_environment};
common::system_call<decltype(real::find_entry)> find_entry{real::find_entry};
common::system_call<decltype(real::close_search)> close_search{real::close_search};
common::system_call<decltype(real::copy_replacing)> copy_replacing{real::copy_replacing};
common::system_call<decltype(real::let_broken_pipes_fail)> let_broken_pipes_fail{
    real::let_broken_pipes_fail};
// On POSIX, begin_keys sets the terminal raw and end_keys restores it; both do nothing on Windows.
common::system_call<decltype(real::begin_keys)> begin_keys{real::begin_keys};
common::system_call<decltype(real::end_keys)> end_keys{real::end_keys};
common::system_call<decltype(real::read_key_code)> read_key_code{real::read_key_code};
// Its real function is the one shared by every platform, in platform_stdlib.cpp.
common::system_call<decltype(real::run_command)> run_command{real::run_command};

}  // namespace vestrane::platform

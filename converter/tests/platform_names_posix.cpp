// Names of the names table on POSIX: the bytes as typed.
#include "platform_names.h"

namespace test {

std::optional<std::string> typed_name(const std::string& gbk_bytes) { return gbk_bytes; }

}  // namespace test

// Names of the names table on Windows: their GBK reading, in UTF-8.
#include "platform_names.h"

#include <climits>  // INT_MAX
#include <string>   // std::wstring

#include <windows.h>

#include "wide_names.h"

namespace test {

std::optional<std::string> typed_name(const std::string& gbk_bytes) {
  // An empty name is returned as it is, since a zero-length conversion gives no count to tell
  // apart from failure.
  if (gbk_bytes.empty()) return gbk_bytes;
  // The conversion takes an int length.
  if (gbk_bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int size = static_cast<int>(gbk_bytes.size());
  // With no buffer, this call only counts the UTF-16 units; MB_ERR_INVALID_CHARS makes bytes that
  // are not GBK fail, giving nullopt.
  const int wide_size =
      MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk_bytes.data(), size, nullptr, 0);
  if (wide_size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  // A second call fills the buffer; any other count is taken as failure.
  if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk_bytes.data(), size, wide.data(),
                          wide_size) != wide_size) {
    return std::nullopt;
  }
  return windows_runtime::to_utf8(wide);
}

}  // namespace test

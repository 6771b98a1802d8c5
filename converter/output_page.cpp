// What the page does alike on every platform.
#include "korvelin_platform.h"

namespace korvelin::platform {

bool output_page::fail(common::platform::error_code error) {
  error_ = error;
  if (file_ != invalid_handle) {
    (void)close_file(file_);
    file_ = invalid_handle;
  }
  return false;
}

std::string output_page::reason() const {
  return refusal_ != nullptr ? refusal_ : common::platform::error_text(error_);
}

}  // namespace korvelin::platform

// What the page does alike on every platform.
#include "korvelin_platform.h"

namespace korvelin::platform {

// Records the error for reason() and closes any new file, returning false so that callers can
// return its result.
bool output_page::fail(common::platform::error_code error) {
  error_ = error;
  if (file_ != invalid_handle) {
    (void)close_file(file_);
    file_ = invalid_handle;
  }
  return false;
}

std::string output_page::reason() const {
  // The converter's own refusal takes precedence over the system's error.
  return refusal_ != nullptr ? refusal_ : common::platform::error_text(error_);
}

bool output_page::discard() {
  // At most once, and only after open() registered the page.
  if (done_ || ending_ == nullptr) return false;
  done_ = true;
  const common::platform::endings_held held;
  bool emptied = false;
  // A named new file is removed only while it is still the one made.
  if (!temporary_.empty()) {
    common::platform::remove_if_same(temporary_.c_str(), identity_);
  } else if (in_place_ && regular_ && file_ != invalid_handle) {
    emptied = empty_in_place();
  }
  ending_->keep_file();
  return emptied;
}

}  // namespace korvelin::platform

// The HTML encoder for the page's rules, and the choice of scan.
#include "html.h"

#include "byte_scan.h"
#include "html_impl.h"

namespace korvelin {

bool has_scan(scan_impl impl) {
  switch (impl) {
#if KORVELIN_X86_VECTORS
    case scan_impl::ssse3:
      return scan::ssse3::available();
    case scan_impl::avx2:
      return scan::avx2::available();
    case scan_impl::avx512:
      return scan::avx512::available();
#endif
    case scan_impl::portable:
      return true;
    default:
      return false;
  }
}

scan_impl fastest_scan() {
  for (scan_impl impl : {scan_impl::avx512, scan_impl::avx2, scan_impl::ssse3}) {
    if (has_scan(impl)) return impl;
  }
  return scan_impl::portable;
}

template class basic_html_encoder<rules::html_rules>;

}  // namespace korvelin

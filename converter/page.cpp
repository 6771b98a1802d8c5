// The loop that reads the text, hands it to the HTML encoder and writes the page.
#include "page.h"

#include <cstddef>  // std::size_t

#include "utf16.h"

namespace korvelin {

bool write_page(input_stream& in, output_stream& out, scan_impl impl) {
  // The room the encoder gets at a time; the output buffer is written out when less is left.
  constexpr std::size_t room = std::size_t{16} * 1024;
  static_assert(room >= html_encoder::min_room && room <= output_stream::buffer_size);
  if (in.utf16()) out.write(utf8_mark);
  out.write(document_head);
  html_encoder encoder(impl);
  // A failed write ends the conversion: nothing after it could reach the page.
  while (!out.failed() && in.fill()) {
    const unsigned char* text = in.data();
    const unsigned char* const end = text + in.available();
    while (text != end) {
      unsigned char* const start = out.reserve(room);
      unsigned char* page = start;
      encoder.encode(text, end, page, start + room);
      out.commit(static_cast<std::size_t>(page - start));
    }
    in.skip(static_cast<std::size_t>(end - in.data()));
  }
  unsigned char* const start = out.reserve(1);
  out.commit(static_cast<std::size_t>(encoder.finish(start) - start));
  out.write(document_tail);
  in.close();
  return out.close();
}

}  // namespace korvelin

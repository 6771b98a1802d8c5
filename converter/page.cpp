// The loop that reads the text, hands it to the HTML encoder and writes the page.
#include "page.h"

#include <cstddef>  // std::size_t
#include <cstring>  // std::memcmp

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
  unsigned char* const start = out.reserve(html_encoder::min_room);
  out.commit(static_cast<std::size_t>(encoder.finish(start) - start));
  out.write(document_tail);
  in.close();
  return out.close();
}

namespace {

// Whether the text can go in pieces: a regular file, read at offsets, that does not begin with a
// UTF-16 mark. One whose start cannot be read goes through the stream, which reports the failure.
bool goes_in_pieces(platform::file_handle text, const common::platform::file_identity& identity) {
  if (!identity.regular) return false;
  unsigned char start[2] = {};
  const long got = platform::read_file_at(text, 0, start, sizeof start);
  if (got < 0) return false;
  return got < 2 ||
         (std::memcmp(start, utf16le_mark, 2) != 0 && std::memcmp(start, utf16be_mark, 2) != 0);
}

// Closes a handle when it goes out of scope, unless close() did.
class closing {
 public:
  explicit closing(platform::file_handle file) : file_(file) {}
  ~closing() { (void)close(); }
  closing(const closing&) = delete;
  closing& operator=(const closing&) = delete;
  bool close() {
    const bool closed = file_ == platform::invalid_handle || platform::close_file(file_);
    file_ = platform::invalid_handle;
    return closed;
  }

 private:
  platform::file_handle file_;
};

}  // namespace

page_outcome write_page(platform::file_handle text, platform::file_handle page, bool page_regular) {
  page_outcome outcome;
  if (const common::platform::file_identity identity = common::platform::identify(text);
      goes_in_pieces(text, identity)) {
    closing text_file(text);
    closing page_file(page);
    outcome = write_page_in_pieces(text, identity.size, page);
    (void)text_file.close();
    if (!page_file.close() && !outcome.read_failed && !outcome.write_failed) {
      outcome.write_failed = true;
      outcome.error = common::platform::last_error();
    }
    return outcome;
  }
  input_stream in(text);
  // A regular file is where writing costs real time (the system copies every byte into its
  // cache): there a second thread writes while the conversion goes on.
  output_stream out(page, page_regular ? output_stream::writing::in_background
                                       : output_stream::writing::in_foreground);
  const bool written = write_page(in, out);
  if (in.failed()) {
    outcome.read_failed = true;
    outcome.error = in.error();
  } else if (!written) {
    outcome.write_failed = true;
    outcome.error = out.error();
  }
  return outcome;
}

}  // namespace korvelin

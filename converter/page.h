// The page from the text: the loop that reads the text file, hands its bytes to the HTML encoder
// and writes what it makes between the page's head and tail.
#ifndef KORVELIN_PAGE_H
#define KORVELIN_PAGE_H

#include "html.h"
#include "korvelin_platform.h"
#include "pieces.h"
#include "reader.h"
#include "writer.h"

namespace korvelin {

// Writes the page for the text of `in` to `out`: the head (after the UTF-8 mark for a UTF-16
// text), the text through the HTML encoder with the scan `impl`, the tail. Then closes `in` and
// `out`. Returns false when writing or closing the page failed; the first failed write ends the
// reading of the text.
bool write_page(input_stream& in, output_stream& out, scan_impl impl = fastest_scan());

// Writes the page for the text file `text` to the file `page` and closes both. A regular file's
// text that is not UTF-16 goes in pieces (pieces.h), on as many threads as pay; any other, a pipe
// or a device or a UTF-16 text, through the streams, with a second thread writing a page that is
// a regular file (`page_regular`).
page_outcome write_page(platform::file_handle text, platform::file_handle page, bool page_regular);

}  // namespace korvelin

#endif

// The page from the text: the loop that reads the text file, hands its bytes to the HTML encoder
// and writes what it makes between the page's head and tail.
#ifndef KORVELIN_PAGE_H
#define KORVELIN_PAGE_H

#include "html.h"
#include "reader.h"
#include "writer.h"

namespace korvelin {

// Writes the page for the text of `in` to `out`: the head (after the UTF-8 mark for a UTF-16
// text), the text through the HTML encoder with the scan `impl`, the tail. Then closes `in` and
// `out`. Returns false when writing or closing the page failed; the first failed write ends the
// reading of the text.
bool write_page(input_stream& in, output_stream& out, scan_impl impl = fastest_scan());

}  // namespace korvelin

#endif

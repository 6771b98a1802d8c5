// The converter program as a function, so that tests can run it without a process of its own.
#ifndef KORVELIN_KORVELIN_H
#define KORVELIN_KORVELIN_H

#include "html.h"
#include "reader.h"
#include "writer.h"

namespace korvelin {

// The outcome of a run, and the process's exit status.
enum class status : int {
  converted = 0,  // the document was written in full
  refused = 1,    // refused with a message: no argument, a refused name, a file not opened
  io_failed = 2,  // reading the text, or writing or closing the HTML file, failed
};

// Runs the converter on the command line argc/argv and returns the status.
status korvelin_main(int argc, const char* const* argv);

// What a run that has run out of memory before it could begin says and returns: a failed write.
status out_of_memory();

// Writes the page for the text of `in` to `out`: the head (after the UTF-8 mark for a UTF-16
// text), the text through the HTML encoder, the tail. Then closes `in` and `out`. Returns false
// when writing or closing the page failed; the first failed write ends the reading of the text.
bool write_page(input_stream& in, output_stream& out, scan_impl impl = fastest_scan());

}  // namespace korvelin

#endif

// Turning the text into the HTML document.
#ifndef KORVELIN_HTML_H
#define KORVELIN_HTML_H

#include "reader.h"
#include "writer.h"

namespace korvelin {

// The document head and tail as they reach the file, every LF preceded by CR.
inline constexpr char document_head[] = "<html>\r\n<body>\r\n";
inline constexpr char document_tail[] = "\r\n</body>\r\n</html>\r\n";

// Writes the whole document for the text of `in` to `out`: the head, the translation of every
// character unit (LF to "<br>", & < > to entities, a run of N spaces to N - 1 "&nbsp;" and one
// space, every other byte and every double-byte character as it is), any pending run of spaces
// and the tail. Then closes `in` and `out`. Returns false when writing or closing the output
// failed; the whole input is read either way.
bool convert_to_html(input_stream& in, output_stream& out);

// The ways of finding the bytes that need work. convert_to_html takes the widest one the
// processor has; tests run each of them.
enum class scan_impl { portable, sse2, avx2 };

// True when the program can use `impl` on this processor (SSE2: every x86-64; AVX2: most x86-64
// made since 2013).
bool has_scan(scan_impl impl);

// The scan convert_to_html takes: AVX2, else SSE2, else the portable one.
scan_impl fastest_scan();

// convert_to_html with a chosen scan; one the processor lacks falls back to the portable scan.
bool convert_to_html(input_stream& in, output_stream& out, scan_impl impl);

}  // namespace korvelin

#endif

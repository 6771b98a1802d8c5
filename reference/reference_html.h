// The conversion written for clarity, not speed: read_unit() one unit at a time, the two states and
// the redispatch flag, exactly as the rules read. Whatever the product does to be fast must give
// the same bytes; tests and fuzzers compare against this.
#ifndef KORVELIN_REFERENCE_HTML_H
#define KORVELIN_REFERENCE_HTML_H

#include <string>  // std::string
#include <vector>  // std::vector

#include "reader.h"
#include "unit_reader.h"
#include "writer.h"

namespace korvelin::reference {

// Writes the whole document for `in` to `out` and closes both; returns false when writing or
// closing the output failed.
bool convert_to_html(input_stream& in, output_stream& out, const lead_byte_table& table);

// The document for the raw file bytes `text`, read with the given block size, as the file would
// hold it. Goes through a temporary file in `folder`.
std::string convert_bytes(const std::string& folder, const std::string& text,
                          const lead_byte_table& table, std::size_t block_size);

// The text-mode translation of a file's raw bytes, by the rules alone and with the whole text in
// hand: CR LF is one LF, any other CR stays, the first Ctrl-Z ends the text.
std::string translate_text(const std::string& raw);

// The character units of a translated text, paired from its start: a lead byte takes the byte
// that follows it when that byte is 0x40 or above; a lead byte before a lower byte, or the last
// byte, stands alone. Ends with end_of_input.
std::vector<unit> text_units(const std::string& text, const lead_byte_table& table);

// The document for the raw file bytes, made wholly in memory by the unit loop over text_units():
// no stream of the product's takes part.
std::string document(const std::string& raw, const lead_byte_table& table);

}  // namespace korvelin::reference

#endif

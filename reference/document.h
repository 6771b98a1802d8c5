// The page written for clarity, not speed: read_unit() one unit at a time, the two states and the
// redispatch flag, exactly as the rules read. Whatever the product does to be fast must give the
// same bytes; tests, fuzzers and the benchmark compare against this.
#ifndef KORVELIN_REFERENCE_DOCUMENT_H
#define KORVELIN_REFERENCE_DOCUMENT_H

#include <istream>  // std::istream
#include <map>      // std::map
#include <ostream>  // std::ostream
#include <string>   // std::string

#include "unit_reader.h"

namespace korvelin::reference {

// Bytes written as a text of their own, beyond '&', '<' and '>': for trying out one more escape.
using more_escapes = std::map<unit, std::string>;

// Writes the whole page, as the file holds it (every LF as CR LF), for the file's bytes in `file`,
// a stream that can seek. A file that begins with a UTF-16 mark is decoded into UTF-8 first, and
// its page begins with the UTF-8 mark.
void write_document(std::istream& file, std::ostream& page, const lead_byte_table& table,
                    const more_escapes& more = {});

// The page for a file's bytes.
std::string document(const std::string& raw, const lead_byte_table& table,
                     const more_escapes& more = {});

// The page for the bytes of a text taken as they are, whatever they begin with: the part of the
// HTML encoder.
std::string text_document(const std::string& text, const lead_byte_table& table,
                          const more_escapes& more = {});

}  // namespace korvelin::reference

#endif

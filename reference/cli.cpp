// The reference page of a text file, for the benchmark and the tests: its speed is one row of the
// benchmark's table, and its output is what korvelin's must equal.
//
//     korvelin_reference_cli [--no-lead-bytes] TEXT HTML
//
// The text is read with the lead bytes of code page 936, as korvelin reads it under the Chinese
// locale, or with none (--no-lead-bytes); the page is the same either way.
#include <cstdio>   // std::fputs, stderr
#include <cstring>  // std::strcmp
#include <fstream>  // std::ifstream, std::ofstream

#include "document.h"

int main(int argc, char** argv) {
  using namespace korvelin::reference;
  const bool lead_bytes = !(argc == 4 && std::strcmp(argv[1], "--no-lead-bytes") == 0);
  if (argc != (lead_bytes ? 3 : 4)) {
    (void)std::fputs("usage: korvelin_reference_cli [--no-lead-bytes] TEXT HTML\n", stderr);
    return 1;
  }
  std::ifstream text(argv[argc - 2], std::ios::binary);
  if (!text) {
    (void)std::fputs("cannot open the text\n", stderr);
    return 1;
  }
  std::ofstream page(argv[argc - 1], std::ios::binary | std::ios::trunc);
  if (!page) {
    (void)std::fputs("cannot open the HTML file\n", stderr);
    return 1;
  }
  write_document(text, page, lead_bytes ? gbk_table() : lead_byte_table{});
  page.close();
  return page ? 0 : 2;
}

// Prints the converter's constants that tests depend on, one "name value" line each.
#include <cstdio>  // std::printf

#include "reader.h"

int main() {
  (void)std::printf("read_block_size %zu\n", korvelin::default_block_size);
  return 0;
}

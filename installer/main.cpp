// vestrane: installs the package's HTML new-document template and starts the import of its
// registry script. Arguments are ignored, but for --help, -h, /? and --version as the first.
#include "vestrane.h"

int main(int argc, char** argv) {
  return vestrane::exit_status(vestrane::vestrane_main(argc, argv));
}

// vestrane: installs the package's HTML new-document template and starts the import of its
// registry script. Arguments are ignored.
#include "platform.h"
#include "vestrane.h"

int main() {
  vestrane::platform::SetBinaryConsole();
  return vestrane::vestrane_main();
}

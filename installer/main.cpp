// vestrane: installs the package's HTML new-document template and starts the import of its
// registry script. Arguments are ignored.
#include "vestrane.h"

int main() { return static_cast<int>(vestrane::vestrane_main()); }

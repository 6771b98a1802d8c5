// korvelin: converts NAME.txt into the HTML document NAME.htm beside it.
#include "korvelin.h"

int main(int argc, char** argv) { return static_cast<int>(korvelin::korvelin_main(argc, argv)); }

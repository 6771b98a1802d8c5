// korvelin: converts NAME.txt into the HTML document NAME.htm beside it.
#include <new>     // std::bad_alloc
#include <string>  // std::string
#include <vector>  // std::vector

#include "korvelin.h"
#include "korvelin_platform.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> arguments = korvelin::platform::command_line(argc, argv);
    // korvelin_main takes the names as an argv-style array of pointers into `arguments`, which
    // stays alive for the whole call.
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    // A closing null, as argv[argc] is.
    pointers.push_back(nullptr);
    return static_cast<int>(
        korvelin::korvelin_main(static_cast<int>(arguments.size()), pointers.data()));
  } catch (const std::bad_alloc&) {
    // A bad_alloc escaping the argument copy or the run ends with the out-of-memory status instead
    // of terminating.
    return static_cast<int>(korvelin::out_of_memory());
  }
}

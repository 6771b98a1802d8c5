// The converter program as a function, so that tests can run it without a process of its own.
#ifndef KORVELIN_KORVELIN_H
#define KORVELIN_KORVELIN_H

namespace korvelin {

// The outcome of a run, and the process's exit status.
enum class status : int {
  converted = 0,  // the document was written in full
  refused = 1,    // refused with a message: no argument, a refused name, a file not opened
  io_failed = 2,  // reading the text, or writing or closing the HTML file, failed
};

// Runs the converter on the command line argc/argv and returns the status.
status korvelin_main(int argc, const char* const* argv);

// What a run that has run out of memory before it could begin says and returns: a failed write.
status out_of_memory();

}  // namespace korvelin

#endif

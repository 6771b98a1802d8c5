// The converter program as a function, so that tests can run it without a process of its own.
#ifndef KORVELIN_KORVELIN_H
#define KORVELIN_KORVELIN_H

namespace korvelin {

// Exit statuses.
enum exit_status {
  exit_converted = 0,  // the document was written in full
  exit_refused = 1,    // refused with a message: no argument, a refused name, a file not opened
  exit_io_failed = 2,  // reading the text, or writing or closing the HTML file, failed
};

// Runs the converter on the command line argc/argv and returns the process exit status.
int korvelin_main(int argc, const char* const* argv);

}  // namespace korvelin

#endif

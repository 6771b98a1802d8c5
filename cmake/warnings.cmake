# The warnings every compiler we build with gives on the project's own code. They are errors only
# where a developer or CI builds (WARNINGS_AS_ERRORS, on in the presets dev, asan, windows and
# windows-x86, and in tools/test.d): a user's build, with the `programs` preset or a plain
# `cmake -S . -B build`, warns on a newer compiler's new warning but never fails on it.
option(WARNINGS_AS_ERRORS "Fail the build on any warning in the project's own code" OFF)

add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wcast-qual -Wformat=2 -Wundef -Wnon-virtual-dtor -Woverloaded-virtual)
if(WARNINGS_AS_ERRORS)
  target_compile_options(project_warnings INTERFACE -Werror)
endif()

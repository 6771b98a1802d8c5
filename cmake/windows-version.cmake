# The oldest Windows that the programs run on, as the toolchain file names it
# (WINDOWS_OLDEST_VERSION, e.g. 5.1 for Windows XP): the Windows headers declare nothing newer, so
# a call that needs a later Windows does not compile, and the PE header states it as the subsystem
# version, which Windows checks before it starts a program. windows/tick_count.cpp keeps out the
# one newer function that the C++ library's threads would import.
if(WIN32 AND DEFINED WINDOWS_OLDEST_VERSION)
  string(REPLACE "." ";" version_parts ${WINDOWS_OLDEST_VERSION})
  list(GET version_parts 0 major)
  list(GET version_parts 1 minor)
  math(EXPR winnt "(${major} << 8) | ${minor}" OUTPUT_FORMAT HEXADECIMAL)
  add_compile_definitions(_WIN32_WINNT=${winnt} WINVER=${winnt})
  add_link_options(
    LINKER:--major-subsystem-version,${major},--minor-subsystem-version,${minor}
    LINKER:--major-os-version,${major},--minor-os-version,${minor})
endif()

# Installs one manual page, run by `cmake --install` (and by cpack) through install(CODE) in
# packaging/CMakeLists.txt. The page was configured with the folder of the package files as the
# build's prefix gave it (BUILT_DATA_DIR); the installed page names that folder under the prefix
# of this installation instead, so that `cmake --install build --prefix DIR` gives
# DIR/share/korvelin-vestrane. It is then compressed as Debian's policy asks: gzip -9 without a
# name or time stamp. Set before include: PAGE, BUILT_DATA_DIR, DATA_DIR, MAN_DIR (either relative
# to the prefix or absolute), GZIP.
foreach(dir DATA_DIR MAN_DIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()

file(READ "${PAGE}" text)
string(REPLACE "${BUILT_DATA_DIR}" "${DATA_DIR}" text "${text}")
get_filename_component(name "${PAGE}" NAME)
set(installed "${PAGE}.installed")
file(WRITE "${installed}" "${text}")
execute_process(COMMAND "${GZIP}" -9nc "${installed}" OUTPUT_FILE "${installed}.gz"
  COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${MAN_DIR}" TYPE FILE FILES "${installed}.gz" RENAME "${name}.gz")

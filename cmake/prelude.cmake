# Refuses in-source builds: every build lives in its own folder under build/.
if(CMAKE_SOURCE_DIR STREQUAL CMAKE_BINARY_DIR)
  message(FATAL_ERROR "In-source builds are not supported; use a preset, e.g. cmake --preset dev")
endif()

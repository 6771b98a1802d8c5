# PEFILE_PYTHON: a python3 that can import pefile (Debian's python3-pefile), for the tests that read
# the Windows programs' resources. The first python3 on PATH may be another installation that
# lacks it (a virtual environment, pyenv), so each python3 found is asked in turn. When none has it,
# the first python3 runs the test anyway and fails it, naming the missing package.
function(python_imports_pefile result candidate)
  execute_process(COMMAND ${candidate} -c "import pefile" RESULT_VARIABLE status
    OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

find_program(PYTHON3_PEFILE NAMES python3 VALIDATOR python_imports_pefile NAMES_PER_DIR
  PATHS /usr/bin)
if(PYTHON3_PEFILE)
  set(PEFILE_PYTHON ${PYTHON3_PEFILE})
else()
  find_program(PYTHON3 python3 REQUIRED)
  set(PEFILE_PYTHON ${PYTHON3})
endif()

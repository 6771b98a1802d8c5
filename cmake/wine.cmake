# Windows programs built on Linux run their tests under Wine, each test in a private clone of a
# template prefix that one fixture makes per test run (tools/wine-prefix.sh). Programs added after
# this file is included get the clone-and-run wrapper as their emulator, so GoogleTest discovery and
# add_test() run them under Wine without further ado.
set(WINE_PREFIX_SCRIPT ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh)
set(WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine/template)

# The template is made at the start of a test run (by this fixture, or by GoogleTest's discovery,
# which comes first) and removed at its end.
add_test(NAME wine_prefix_setup COMMAND ${WINE_PREFIX_SCRIPT} setup ${WINE_TEMPLATE})
set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 180)
add_test(NAME wine_prefix_cleanup COMMAND ${CMAKE_COMMAND} -E rm -rf ${WINE_TEMPLATE})
set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix)

# Runs a command (WINE_RUN) or a Windows program (WINE_EXEC) in a fresh clone of the template.
set(WINE_RUN ${WINE_PREFIX_SCRIPT} run ${WINE_TEMPLATE})
set(WINE_EXEC ${WINE_PREFIX_SCRIPT} exec ${WINE_TEMPLATE})
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXEC})

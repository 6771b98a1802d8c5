# The two locale modes the tests run in: LOCPATH pointing at a private folder that holds a
# generated zh_CN.GBK (the Chinese locale available), or at an empty folder (it is not). A Windows
# build made on Linux needs them too: its programs are compared with native ones.
set(TEST_LOCALE_DIR ${CMAKE_BINARY_DIR}/locales/gbk)
set(TEST_NO_LOCALE_DIR ${CMAKE_BINARY_DIR}/locales/none)
if(BUILD_TESTING AND CMAKE_HOST_UNIX)
  file(MAKE_DIRECTORY ${TEST_NO_LOCALE_DIR})
  add_test(NAME gbk_locale_setup COMMAND sh ${PROJECT_SOURCE_DIR}/tools/gbk-locale.sh ${TEST_LOCALE_DIR})
  set_tests_properties(gbk_locale_setup PROPERTIES FIXTURES_SETUP gbk_locale)
endif()

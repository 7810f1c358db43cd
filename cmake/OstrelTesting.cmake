# Whether this build has tests. They are GoogleTest programs that run the
# built tools, so they need GoogleTest and tools this machine can run: a
# build without either still makes the tools, says why the tests are off,
# and leaves ctest with no tests (it then says "No tests were found").
# The Windows programs of a cross build are tested by the native build's
# suite, run through Wine (tests/wine_test.sh).
set(OSTREL_TESTS OFF)
if(NOT BUILD_TESTING)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  message(STATUS "Cross build for ${CMAKE_SYSTEM_NAME}: the tests are off here; "
                 "the native build's tests run these programs (tests/wine_test.sh)")
  return()
endif()
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  message(STATUS "GoogleTest not found (Debian: libgtest-dev): the tests are off; "
                 "the tools are built as usual")
  return()
endif()
set(OSTREL_TESTS ON)

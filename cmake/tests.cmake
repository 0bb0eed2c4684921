# Whether the tests are built (kv_build_tests), from KV_TESTS: ON requires
# googletest and stops the configuration, naming the packages, when it is
# missing; AUTO builds the tests only when googletest is found and says so
# when it is not; OFF never looks for it. The tests' own CMakeLists.txt
# relies on GTest having been found here.
string(TOUPPER "${KV_TESTS}" kv_tests_choice)
set(kv_build_tests OFF)
if(kv_tests_choice STREQUAL "ON" OR kv_tests_choice STREQUAL "AUTO")
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(kv_build_tests ON)
  elseif(kv_tests_choice STREQUAL "ON")
    message(FATAL_ERROR
      "the tests need googletest, which was not found. Install it (Debian: "
      "apt-get install googletest libgtest-dev, or scripts/deps.sh --tests), "
      "or configure with -DKV_TESTS=OFF to build without the tests.")
  else()
    message(STATUS "googletest not found: the tests are left out "
                   "(install googletest and libgtest-dev, or configure with -DKV_TESTS=ON to insist)")
  endif()
elseif(NOT kv_tests_choice STREQUAL "OFF")
  message(FATAL_ERROR "KV_TESTS is AUTO, ON or OFF, not '${KV_TESTS}'")
endif()

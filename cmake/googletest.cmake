# GoogleTest built from Debian's sources (package googletest) with the
# build's own compiler: the host's libgtest is built for x86-64 Linux, and a
# cross build needs one for its own target. Its CMake files define
# GTest::gtest and GTest::gtest_main.
set(DIFFWELD_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (package googletest)")
if(NOT EXISTS ${DIFFWELD_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${DIFFWELD_GTEST_SOURCE}: install the package googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${DIFFWELD_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

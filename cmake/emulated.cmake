# What a Linux build for another processor (cmake/aarch64-linux-gnu.cmake)
# adds for its tests: GoogleTest built for that processor, and the programs
# the whole-program tests start wrapped in a script that runs them under the
# build's emulator, since this machine's kernel cannot start them itself.
include(${CMAKE_CURRENT_LIST_DIR}/googletest.cmake)
foreach(program diffweld make_sample_grd door_run)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/run-${program}
       CONTENT "#!/bin/sh\nexec ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}> \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                        WORLD_EXECUTE)
endforeach()
set(DIFFWELD_TEST_TOOL ${CMAKE_BINARY_DIR}/run-diffweld)
set(DIFFWELD_TEST_SAMPLE_GENERATOR ${CMAKE_BINARY_DIR}/run-make_sample_grd)
set(DIFFWELD_TEST_DOOR_RUN ${CMAKE_BINARY_DIR}/run-door_run)

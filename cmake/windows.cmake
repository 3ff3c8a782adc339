# What a Windows build adds: the version resource and the application
# manifest, and a stripped release .exe; when cross-built, GoogleTest from
# Debian's sources built with the same compiler, and wine to run the tests.
set(DIFFWELD_MANIFEST ${CMAKE_BINARY_DIR}/diffweld.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/diffweld.manifest.in ${DIFFWELD_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/diffweld.rc.in ${CMAKE_BINARY_DIR}/diffweld.rc @ONLY)
target_sources(diffweld PRIVATE ${CMAKE_BINARY_DIR}/diffweld.rc)
# windres reads the manifest itself; the build sees no include of it.
set_source_files_properties(${CMAKE_BINARY_DIR}/diffweld.rc PROPERTIES OBJECT_DEPENDS ${DIFFWELD_MANIFEST})
# -municode: the entry point is wmain, which gets the arguments in UTF-16.
# No time stamp in the PE header: a release is the same bytes whenever it is
# built.
target_link_options(diffweld PRIVATE -municode -Wl,--no-insert-timestamp
                    $<$<CONFIG:Release,MinSizeRel>:-s>)

if(CMAKE_CROSSCOMPILING AND DIFFWELD_TESTS)
  # A private prefix: the tests must not depend on, or change, anyone's ~/.wine.
  set(DIFFWELD_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  # Paths built into the tests are host paths; wine shows the host's root as
  # drive Z:.
  set(DIFFWELD_TEST_PATH_PREFIX "Z:")

  include(${CMAKE_CURRENT_LIST_DIR}/googletest.cmake)
endif()

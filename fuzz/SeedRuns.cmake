# Each fuzz target's entry point run over its seeds, fuzz/seeds/NAME/, as an ordinary test:
# built by the build's own compiler with a small main (seed_run.cpp) in place of libFuzzer,
# with the sanitizers in the sanitizer build, so that a target which reports on one of its
# seeds fails the checks. Every target NAME.cpp here needs its seed directory.
set(FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)
file(GLOB FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${FUZZ_DIR}/*.cpp)
list(REMOVE_ITEM FUZZ_TARGET_SOURCES ${FUZZ_DIR}/seed_run.cpp)
foreach(source IN LISTS FUZZ_TARGET_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  add_executable(fuzz_seeds_${name} ${source} ${FUZZ_DIR}/seed_run.cpp)
  target_link_libraries(fuzz_seeds_${name} PRIVATE lumacore lumaexport)
  add_test(NAME fuzz_seeds_${name} COMMAND fuzz_seeds_${name} ${FUZZ_DIR}/seeds/${name})
endforeach()

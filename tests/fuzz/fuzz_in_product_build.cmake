# Included by tests/fuzz/CMakeLists.txt when the product's build adds this
# folder: builds the fuzzers with clang as a separate project (the product
# may be built with g++, which has no libFuzzer) and runs each one briefly
# as a ctest test labelled "fuzz".

# The fuzzers bring their own ASan + UBSan, so the sanitizer builds leave
# them out and one test run (release) fuzzes once.
if(QUARROW_SANITIZE STREQUAL "")
  set(fuzz_default ON)
else()
  set(fuzz_default OFF)
endif()
option(QUARROW_FUZZ "Build the parser fuzzers with clang and run them briefly as tests (label fuzz)" ${fuzz_default})
set(QUARROW_FUZZ_SECONDS 10 CACHE STRING "How long each fuzzer runs as a test, in seconds")
if(NOT QUARROW_FUZZ)
  return()
endif()

# clang++ must be able to link a libFuzzer program (libclang-rt-14-dev on
# Debian 12). A missing piece leaves the fuzzers out with a warning; under
# CI=true it stops the configuration, since CI must not pass without them.
find_program(QUARROW_CLANGXX NAMES clang++ clang++-14)
set(fuzz_problem "")
if(NOT QUARROW_CLANGXX)
  set(fuzz_problem "clang++ not found")
else()
  set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${QUARROW_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_VARIABLE probe_error)
  if(NOT probe_result EQUAL 0)
    set(fuzz_problem "${QUARROW_CLANGXX} cannot link a libFuzzer program (${probe_result}) ${probe_error}")
  endif()
endif()
if(fuzz_problem)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "The parser fuzzers cannot be built (${fuzz_problem}). CI=true needs them; "
                        "scripts/install-deps.sh installs clang and libclang-rt-14-dev.")
  endif()
  message(WARNING "Parser fuzzers left out (${fuzz_problem}); see scripts/debian-packages.txt")
  return()
endif()

include(ExternalProject)
set(fuzz_build_dir ${CMAKE_CURRENT_BINARY_DIR}/clang)
ExternalProject_Add(quarrow_fuzzers
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
  BINARY_DIR ${fuzz_build_dir}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${QUARROW_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  INSTALL_COMMAND ""
  # The sub-build tracks its own sources; asking it every time keeps the
  # fuzzers in step with the product code they include.
  BUILD_ALWAYS ON)

# Each run starts from the committed seeds plus what earlier runs in this
# build tree found; a crashing input is written next to the corpus and
# named in the test's output.
foreach(source IN LISTS fuzzer_sources)
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "_fuzzer$" "" corpus ${name})
  set(found_dir ${CMAKE_CURRENT_BINARY_DIR}/found/${corpus})
  file(MAKE_DIRECTORY ${found_dir} ${CMAKE_CURRENT_BINARY_DIR}/crashes)
  add_test(NAME fuzz_${corpus}
           COMMAND ${fuzz_build_dir}/${name} -max_total_time=${QUARROW_FUZZ_SECONDS} -timeout=10
                   -rss_limit_mb=2048 -print_final_stats=1
                   -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/crashes/${corpus}-
                   ${found_dir} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${corpus})
  math(EXPR fuzz_timeout "${QUARROW_FUZZ_SECONDS} * 3 + 30")
  # A fuzzer runs for a set time on one core: two slots each, so that
  # scripts/test.sh's twice-the-cores runs give it a whole core as before.
  set_tests_properties(fuzz_${corpus} PROPERTIES LABELS fuzz TIMEOUT ${fuzz_timeout} PROCESSORS 2)
endforeach()

# Helpers shared by every folder of the tree.

# Adds FOLDER (relative to the top) if it has a CMakeLists.txt, otherwise each of its
# sub-folders that has one, in name order.
function(vantle_add_folder folder)
  set(dir ${CMAKE_SOURCE_DIR}/${folder})
  if(EXISTS ${dir}/CMakeLists.txt)
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${folder})
    return()
  endif()
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${dir}/${child})
      vantle_add_folder(${folder}/${child})
    endif()
  endforeach()
endfunction()

# vantle_test(NAME [OWN_NETWORK [WITHOUT_ROUTE] | TWO_HOSTS] [THREADED] SOURCES src... LIBS lib...)
# One GoogleTest executable; its cases are listed to CTest one by one. With OWN_NETWORK
# every case runs in a fresh network namespace (tests/support/netns-run), so tests that
# open the unit's fixed ports never collide under ctest -j; WITHOUT_ROUTE leaves the
# namespace without a default route (tests/support/netns-run-without-route), where
# broadcasts to 255.255.255.255 fail as on a unit with no gateway. With TWO_HOSTS every case runs
# on one of two fresh hosts joined by a veth pair (tests/support/two-hosts-run), for two
# units that talk to each other over their fixed ports. THREADED marks a test whose
# code runs on several threads: its cases get the CTest label "threaded", and the
# executable is built by the target threaded_tests, which `make tsan` builds and runs
# under ThreadSanitizer.
function(vantle_test name)
  cmake_parse_arguments(T "OWN_NETWORK;WITHOUT_ROUTE;TWO_HOSTS;THREADED;SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(T_OWN_NETWORK AND T_WITHOUT_ROUTE)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/netns-run-without-route)
  elseif(T_OWN_NETWORK)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/netns-run)
  elseif(T_TWO_HOSTS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/two-hosts-run)
  endif()
  set(properties TIMEOUT 300)
  # Tests that load the whole host (floods as fast as a sender can) run alone: beside others
  # on a two-processor machine they would measure the others' load as well as the unit's.
  # They also wait for the unit to take the backlog a flood left: up to minutes on a slow host.
  if(T_SERIAL)
    set(properties TIMEOUT 900 RUN_SERIAL TRUE)
  endif()
  if(T_THREADED)
    list(APPEND properties LABELS threaded)
    if(NOT TARGET threaded_tests)
      add_custom_target(threaded_tests)
    endif()
    add_dependencies(threaded_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# vantle_fuzz(NAME SOURCE file LIBS lib... CORPUS dir)
# SOURCE defines LLVMFuzzerTestOneInput. The seed corpus in CORPUS always replays as
# a CTest test through a plain driver; with VANTLE_FUZZ the real libFuzzer binary is
# built as NAME_fuzzer.
function(vantle_fuzz name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  if(VANTLE_FUZZ)
    # fuzz/Quiet.cpp has libFuzzer discard the output of the code under test.
    add_executable(${name}_fuzzer ${F_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/Quiet.cpp)
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS} Threads::Threads)
  else()
    add_executable(${name}_replay ${F_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS} Threads::Threads)
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# vantle_bench(NAME SOURCES src... LIBS lib...)
function(vantle_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()

# vantle_netns_test(NAME [WITHOUT_ROUTE] SOURCES src... LIBS lib...)
# vantle_test(NAME OWN_NETWORK ...): the cases may open the unit's fixed ports.
function(vantle_netns_test name)
  cmake_parse_arguments(T "WITHOUT_ROUTE" "" "SOURCES;LIBS" ${ARGN})
  set(route)
  if(T_WITHOUT_ROUTE)
    set(route WITHOUT_ROUTE)
  endif()
  vantle_test(${name} OWN_NETWORK ${route} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
endfunction()

# vantle_model_test(NAME [OWN_NETWORK [WITHOUT_ROUTE] | TWO_HOSTS] SOURCES src... LIBS lib...)
# A test that boots the real `model` program (tests/support/ModelProcess.h): builds
# `model` first and tells the test where it and the flash image data/ are. With
# OWN_NETWORK the test and the `model` it starts share a network namespace of their own,
# so the test reaches the program's fixed ports (WITHOUT_ROUTE: as vantle_test). With TWO_HOSTS the test runs on one host
# and starts the program on the other (ModelProcess::startOnHost).
function(vantle_model_test name)
  cmake_parse_arguments(T "OWN_NETWORK;WITHOUT_ROUTE;TWO_HOSTS;SERIAL" "" "SOURCES;LIBS" ${ARGN})
  set(serial)
  if(T_SERIAL)
    set(serial SERIAL)
  endif()
  if(T_OWN_NETWORK)
    set(route)
    if(T_WITHOUT_ROUTE)
      set(route WITHOUT_ROUTE)
    endif()
    vantle_test(${name} OWN_NETWORK ${route} ${serial} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  elseif(T_TWO_HOSTS)
    vantle_test(${name} TWO_HOSTS ${serial} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  else()
    vantle_test(${name} ${serial} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  endif()
  add_dependencies(${name} model)
  target_compile_definitions(${name} PRIVATE
    VANTLE_MODEL_PATH="$<TARGET_FILE:model>"
    VANTLE_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
endfunction()

# vantle_framework_services(TARGET)
# TARGET registers framework services (Vorn::FrameworkServiceRegistration) in the source
# file that defines the function vantle_services_TARGET(). Every program linking TARGET
# keeps that file, so its services start with Vorn::startup() with no other set-up call.
function(vantle_framework_services target)
  target_link_options(${target} INTERFACE "LINKER:--undefined=vantle_services_${target}")
endfunction()

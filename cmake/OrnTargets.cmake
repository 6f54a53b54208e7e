# Shared compile settings and the small helpers every folder uses to declare its target.

option(ORN_WERROR "Treat compiler warnings as errors (the project's own CI and developer builds)" OFF)
option(ORN_VALIDATE "Deep invariant walks (task runtime, bundle loader counts, lifecycle lists) after every step" OFF)

add_library(orn_options INTERFACE)
target_compile_options(orn_options INTERFACE -Wall -Wextra)
# Off by default: a user's build must not fail because a newer or older compiler warns differently.
if(ORN_WERROR)
  target_compile_options(orn_options INTERFACE -Werror)
endif()
# GCC 12's -Wrestrict fires on libstdc++'s own inlined code for "text" + std::string at -O2 and
# above (a compiler bug, fixed in later releases), so in optimised builds it is mostly noise. A real
# overlapping copy is still caught: AddressSanitizer checks every memcpy in the sanitizer build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(orn_options INTERFACE -Wno-restrict)
endif()
# Code tests the definition with #if or #ifdef, so it is defined to 1 when on and left undefined when off.
if(ORN_VALIDATE)
  target_compile_definitions(orn_options INTERFACE ORN_VALIDATE=1)
endif()
option(ORN_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only, with ASan and UBSan)" OFF)
option(ORN_TSAN "Build with ThreadSanitizer" OFF)

if(ORN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ORN_FUZZ needs clang: configure a separate build folder with CC=clang CXX=clang++")
endif()
if(ORN_TSAN AND (ORN_SANITIZE OR ORN_FUZZ))
  message(FATAL_ERROR "ORN_TSAN cannot be combined with ORN_SANITIZE or ORN_FUZZ (one sanitizer runtime per build)")
endif()
if(ORN_SANITIZE OR ORN_FUZZ)
  target_compile_options(orn_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(orn_options INTERFACE -fsanitize=address,undefined)
endif()
if(ORN_FUZZ)
  # Coverage feedback in every library; only the fuzz targets link libFuzzer's main. Clang 14
  # cannot emit coroutines under coverage together with its indirect-call type check ("cannot
  # represent a difference across sections"); GCC's sanitizer build has no such check either.
  target_compile_options(orn_options INTERFACE -fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()
# The cheap internal checks (engine/core/Assert.h) follow NDEBUG, and are on in every sanitizer build
# whatever its build type.
if(ORN_SANITIZE OR ORN_FUZZ OR ORN_TSAN)
  target_compile_definitions(orn_options INTERFACE ORN_ASSERTS=1)
endif()
if(ORN_TSAN)
  target_compile_options(orn_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(orn_options INTERFACE -fsanitize=thread)
endif()

# orn_add_library(<target> SOURCES ... [DEPS ...])
# One library per folder; the folder's parent (the repository root) is the include root, so
# headers are included as "engine/core/Node.h" or "shell/tasks/CTask.h".
function(orn_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC orn_options ${ARG_DEPS})
endfunction()

# orn_add_test(<target> SOURCES ... [DEPS ...])
# LOCKS names resources the suite's tests take whole (a fixed port, say): ctest runs no two tests
# holding the same lock at once, across suites.
function(orn_add_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LOCKS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE orn_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(properties TIMEOUT 300)
  if(ARG_LOCKS)
    string(REPLACE ";" "," locks "${ARG_LOCKS}")
    list(APPEND properties RESOURCE_LOCK ${locks})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${PROJECT_BINARY_DIR} PROPERTIES ${properties})
endfunction()

# orn_add_bench(<target> SOURCES ... [DEPS ...])
function(orn_add_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE orn_options ${ARG_DEPS} orn_bench_support benchmark::benchmark)
endfunction()

# orn_add_folders(<folder>...): adds each listed folder (relative to the current source folder)
# that has a CMakeLists.txt, so a subsystem joins the build once it has one.
function(orn_add_folders)
  foreach(folder IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()

# orn_add_subfolders(): the same for every direct subfolder of the current source folder.
function(orn_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  set(folders)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child})
      list(APPEND folders ${child})
    endif()
  endforeach()
  orn_add_folders(${folders})
endfunction()

# orn_add_fuzzer(<name> SOURCES ... [DEPS ...])
# A libFuzzer target orn_fuzz_<name> seeded from corpus/<name>/. Inputs that once crashed it live in
# regressions/<name>/; the test fuzz.<name> replays both folders once, so a fixed fault stays fixed.
function(orn_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target orn_fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE orn_options ${ARG_DEPS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY ORN_FUZZERS ${name})
  set(folders ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name})
    list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${target} -runs=0 ${folders})
endfunction()

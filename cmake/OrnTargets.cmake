# Shared compile settings and the small helpers every folder uses to declare its target.

add_library(orn_options INTERFACE)
target_compile_options(orn_options INTERFACE -Wall -Wextra -Werror)
if(ORN_SANITIZE)
  target_compile_options(orn_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(orn_options INTERFACE -fsanitize=address,undefined)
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
function(orn_add_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE orn_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${PROJECT_BINARY_DIR} PROPERTIES TIMEOUT 300)
endfunction()

# orn_add_bench(<target> SOURCES ... [DEPS ...])
function(orn_add_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE orn_options ${ARG_DEPS} benchmark::benchmark)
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

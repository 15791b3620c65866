# Shared helpers: every library of ours is one folder of sources, built with
# our warnings (as errors with LOOPVIEW_WERROR, which ./scripts/test turns on;
# packagers' compilers and flags vary); third-party headers come in as system includes.
include(GNUInstallDirs)
add_library(lv_warnings INTERFACE)
target_compile_options(lv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference $<$<BOOL:${LOOPVIEW_WERROR}>:-Werror>)
# GCC 12 at -O3 reports overlapping memcpy inside libstdc++ for `"x" + std::string&&`
# (GCC bug 105329, fixed in 13); only Release builds of GCC 12 lose the warning.
target_compile_options(lv_warnings INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-restrict>)

# lv_library(<name> <folder> DEPS <targets...>)
function(lv_library name)
  cmake_parse_arguments(LV "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    # Never installed: an app sees the public API alone (cmake/sdk.cmake).
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${LV_DEPS} PRIVATE $<BUILD_INTERFACE:lv_warnings>)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${LV_DEPS})
  endif()
endfunction()

# lv_test(<name> <folder> DEPS <targets...> [LOCK <resource>]): one GoogleTest executable per folder.
function(lv_test name folder)
  cmake_parse_arguments(LV "" "LOCK" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${LV_DEPS} GTest::gtest GTest::gmock GTest::gtest_main lv_warnings)
  # GTK's compile flags name CPU features (-msse2), which clang will not
  # mix with a precompiled header made without them.
  if(lv_gtk IN_LIST LV_DEPS)
    lv_use_pch(${name} gtk)
  else()
    lv_use_pch(${name} tests)
  endif()
  # Parameterised cases are named by their table's name generator
  # (tests/support/CaseName.hpp), not by the bytes of their printed value.
  if(LV_LOCK)
    # Suites that start servers on the app's port range take turns.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${LV_LABELS}" RESOURCE_LOCK ${LV_LOCK})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${LV_LABELS}")
  endif()
endfunction()

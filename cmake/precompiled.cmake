# Precompiled headers: the standard, Boost, GTK/WebKit and GoogleTest headers
# that most of our sources include are parsed once per build instead of once
# per source (they are most of a source's compile time).
#
# A family is one precompiled header compiled in a small holder target with
# the same flags and macros as its users, who reuse it (REUSE_FROM); GCC and
# clang refuse a header made under other macros (NDEBUG, _REENTRANT from
# -pthread, Boost's link macros, the sanitizers), so each family's holder
# links what its users link. Every source of ours compiles with -pthread (see
# the top-level CMakeLists.txt) so that the families need not split on it.
#
# Only third-party and standard headers go in; not Asio's, whose code would be
# compiled into every source, and not <filesystem> in the platform family: it
# brings std::quoted, which argument-dependent lookup then prefers to a
# `quoted` of our own called without its namespace. A source that forgets an
# include still compiles with them; the GCC builds (the normal and the
# packager's) have none and catch it.
option(LOOPVIEW_PCH "Precompile the common third-party headers (clang builds)" ON)

# ccache hashes a precompiled header by its contents only when told it may
# (its "Precompiled headers" section); without this every source using one
# would be compiled afresh.
if(LOOPVIEW_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  foreach(lang C CXX)
    set(launcher "${CMAKE_${lang}_COMPILER_LAUNCHER}")
    if(launcher MATCHES "(^|/)ccache$")
      set(CMAKE_${lang}_COMPILER_LAUNCHER
          ${CMAKE_COMMAND} -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
          ${launcher})
    endif()
  endforeach()
endif()

set(lv_pch_std <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <thread> <utility> <vector>)
set(lv_pch_boost <boost/json/value.hpp> <boost/json/object.hpp> <boost/json/array.hpp> <boost/json/parse.hpp>
    <boost/json/serialize.hpp> <boost/url/url.hpp> <boost/url/parse.hpp>)

# lv_pch_family(<family> HEADERS <headers...> DEPS <targets...>)
#
# Clang builds only. GCC 12 warns from a precompiled header where it does not
# from the same headers included (-Warray-bounds inside std::string's
# operator+ once inlined into our code, and -Wnull-dereference inside Asio's,
# which AsioHeaders.hpp turns off: GCC keeps no diagnostic pragma in a
# precompiled header), so its builds parse the headers as they always did.
function(lv_pch_family family)
  cmake_parse_arguments(LV "" "" "HEADERS;DEPS" ${ARGN})
  if(NOT LOOPVIEW_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  set(source "${PROJECT_BINARY_DIR}/pch/${family}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Holds the precompiled headers of the ${family} family.\n")
  add_library(lv_pch_${family} STATIC "${source}")
  target_link_libraries(lv_pch_${family} PRIVATE ${LV_DEPS} lv_warnings)
  target_precompile_headers(lv_pch_${family} PRIVATE ${LV_HEADERS})
endfunction()

# lv_use_pch(<target> <family>): the target's sources start with the family's header.
function(lv_use_pch target family)
  if(LOOPVIEW_PCH AND TARGET lv_pch_${family})
    target_precompile_headers(${target} REUSE_FROM lv_pch_${family})
  endif()
endfunction()

# The SDK: `cmake --install` also puts loopview's public API (the headers of
# include/loopview/, namespace loopview), the whole platform as one static
# library and a CMake package under the prefix, so an app with its own page
# and plug-ins lives in a repository of its own:
#   find_package(loopview 2.0 REQUIRED)
#   loopview_add_app(notes BUNDLE bundle SOURCES NotesPlugin.cpp)
# The package exports one target, loopview::sdk: the process entry, the host,
# the services and every library below them, with the public headers and
# Boost.JSON as what an app compiles with. The platform's own libraries
# (lv_*) and headers stay private: nothing of them is exported or installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(lv_sdk_cmake "${CMAKE_INSTALL_LIBDIR}/cmake/loopview")

# _lv_sdk_closure(<target>): appends to lv_sdk_libraries the static lv_*
# libraries <target> links, directly or through others, and to lv_sdk_deps
# everything else they link (imported targets and plain libraries). Our
# compile-only helpers come as $<BUILD_INTERFACE:...> and are left out.
function(_lv_sdk_closure target)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  if(target IN_LIST lv_sdk_libraries)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    list(APPEND lv_sdk_libraries ${target})
    get_target_property(links ${target} LINK_LIBRARIES)
  else()
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  endif()
  foreach(item IN LISTS links)
    if(item MATCHES "^\\$<" OR item MATCHES "-NOTFOUND$")
      continue()
    endif()
    if(item MATCHES "^lv_" AND TARGET ${item})
      _lv_sdk_closure(${item})
    elseif(NOT item IN_LIST lv_sdk_deps)
      list(APPEND lv_sdk_deps ${item})
    endif()
  endforeach()
  set(lv_sdk_libraries ${lv_sdk_libraries} PARENT_SCOPE)
  set(lv_sdk_deps ${lv_sdk_deps} PARENT_SCOPE)
endfunction()

# lv_main is the process entry over the app's classes and this build's host
# (lv_gtk, or the headless lv_host); everything it links is the platform.
set(lv_sdk_libraries "")
set(lv_sdk_deps "")
_lv_sdk_closure(lv_main)
set(lv_sdk_objects "")
foreach(library IN LISTS lv_sdk_libraries)
  list(APPEND lv_sdk_objects $<TARGET_OBJECTS:${library}>)
endforeach()

# One archive of all their objects: the linker finds every definition in one
# place, whatever order the libraries would have needed. The process entry
# (main) is pulled from it like any other definition.
add_library(lv_sdk STATIC ${lv_sdk_objects})
set_target_properties(lv_sdk PROPERTIES LINKER_LANGUAGE CXX OUTPUT_NAME loopview EXPORT_NAME sdk)
target_compile_features(lv_sdk INTERFACE cxx_std_20)
target_include_directories(lv_sdk INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The public headers need Boost.JSON alone; the rest is the platform's and
# only links (an app's sources never see GTK's or GLib's flags).
foreach(dep IN LISTS lv_sdk_deps)
  if(dep STREQUAL "Boost::json")
    target_link_libraries(lv_sdk PUBLIC ${dep})
  else()
    target_link_libraries(lv_sdk PUBLIC $<LINK_ONLY:${dep}>)
  endif()
endforeach()
if(NOT "Boost::json" IN_LIST lv_sdk_deps)
  target_link_libraries(lv_sdk PUBLIC Boost::json)
endif()
add_library(loopview::sdk ALIAS lv_sdk)

install(TARGETS lv_sdk EXPORT loopviewTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/loopview COMPONENT dev)
install(EXPORT loopviewTargets NAMESPACE loopview:: DESTINATION ${lv_sdk_cmake} COMPONENT dev)
# The public API, as <loopview/...>.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/loopview DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
        FILES_MATCHING PATTERN "*.hpp")

# The app's configure step checks its bundle's configuration with this.
install(TARGETS loopview-check-config RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/loopview COMPONENT dev)
set(LV_SDK_CHECK_CONFIG "${CMAKE_INSTALL_LIBDIR}/loopview/loopview-check-config")

set(LV_SDK_GTK ${LOOPVIEW_GTK})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/loopviewConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/sdk/loopviewConfig.cmake INSTALL_DESTINATION ${lv_sdk_cmake}
                              PATH_VARS LV_SDK_CHECK_CONFIG)
# A major version is one plug-in API: an app asking for another one is
# refused, and told first why and where to read how to move it.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/sdk/basicConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
file(READ ${PROJECT_BINARY_DIR}/sdk/basicConfigVersion.cmake lv_sdk_version_rules)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/sdk/loopviewConfigVersion.cmake @ONLY CONTENT [[
if(NOT PACKAGE_FIND_VERSION STREQUAL "" AND NOT PACKAGE_FIND_VERSION_RANGE
   AND NOT PACKAGE_FIND_VERSION_MAJOR STREQUAL "@PROJECT_VERSION_MAJOR@")
  message(STATUS "loopview @PROJECT_VERSION@ in ${CMAKE_CURRENT_LIST_DIR} is not loopview ${PACKAGE_FIND_VERSION_MAJOR}: "
                 "each major version has its own plug-in API. An app of the first SDK moves to this one as loopview's "
                 "docs/plugins.md says (\"Moving an app from the first SDK\").")
endif()
@lv_sdk_version_rules@]])
# LoopviewApp.cmake finds the desktop entry and metadata templates beside itself.
install(FILES ${PROJECT_BINARY_DIR}/sdk/loopviewConfig.cmake ${PROJECT_BINARY_DIR}/sdk/loopviewConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/LoopviewApp.cmake
              ${PROJECT_SOURCE_DIR}/packaging/app.desktop.in ${PROJECT_SOURCE_DIR}/packaging/app.metainfo.xml.in
        DESTINATION ${lv_sdk_cmake} COMPONENT dev)

# loopview-new writes a new app from the templates it finds beside itself.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/sdk/loopview-new DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/scaffold/ DESTINATION ${CMAKE_INSTALL_DATADIR}/loopview-new COMPONENT dev)

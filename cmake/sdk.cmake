# The SDK: `cmake --install` also puts the platform's headers, every library
# of the program and a CMake package under the prefix, so an app with its own
# page and plug-ins lives in a repository of its own:
#   find_package(loopview REQUIRED)
#   loopview_add_app(notes BUNDLE bundle SOURCES NotesPlugin.cpp)
# Targets are exported as loopview::<name> (loopview::shell, loopview::main, ...).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(lv_sdk_include "${CMAKE_INSTALL_INCLUDEDIR}/loopview")
set(lv_sdk_cmake "${CMAKE_INSTALL_LIBDIR}/cmake/loopview")

# This build's host factory is either lv_gtk or the headless lv_host; apps
# link it as loopview::host.
if(LOOPVIEW_GTK)
  set(lv_sdk_host lv_gtk)
else()
  set(lv_sdk_host lv_host)
endif()
set(lv_sdk_targets lv_foundation lv_dispatch lv_http lv_ui lv_web lv_shell lv_services lv_webwindow lv_plugin lv_app lv_main
    ${lv_sdk_host})
foreach(target ${lv_sdk_targets})
  string(REGEX REPLACE "^lv_" "" name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
endforeach()
set_target_properties(${lv_sdk_host} PROPERTIES EXPORT_NAME host)

install(TARGETS ${lv_sdk_targets} EXPORT loopviewTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/loopview COMPONENT dev
        INCLUDES DESTINATION ${lv_sdk_include})
install(EXPORT loopviewTargets NAMESPACE loopview:: DESTINATION ${lv_sdk_cmake} COMPONENT dev)

# The public plug-in API, included as <loopview/Plugin.hpp>.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/loopview DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
# The headers a plug-in author writes against: the seams below the app (the
# host, the HTTP server and the app's own classes stay private).
foreach(folder foundation dispatch ui web shell services)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${folder} DESTINATION ${lv_sdk_include}/platform
          COMPONENT dev FILES_MATCHING PATTERN "*.hpp")
endforeach()

# The app's configure step checks its bundle's configuration with this.
install(TARGETS loopview-check-config RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/loopview COMPONENT dev)
set(LV_SDK_CHECK_CONFIG "${CMAKE_INSTALL_LIBDIR}/loopview/loopview-check-config")

set(LV_SDK_GTK ${LOOPVIEW_GTK})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/loopviewConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/sdk/loopviewConfig.cmake INSTALL_DESTINATION ${lv_sdk_cmake}
                              PATH_VARS LV_SDK_CHECK_CONFIG)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/sdk/loopviewConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
# LoopviewApp.cmake finds the desktop entry and metadata templates beside itself.
install(FILES ${PROJECT_BINARY_DIR}/sdk/loopviewConfig.cmake ${PROJECT_BINARY_DIR}/sdk/loopviewConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/LoopviewApp.cmake
              ${PROJECT_SOURCE_DIR}/packaging/app.desktop.in ${PROJECT_SOURCE_DIR}/packaging/app.metainfo.xml.in
        DESTINATION ${lv_sdk_cmake} COMPONENT dev)

# loopview-new writes a new app from the templates it finds beside itself.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/sdk/loopview-new DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/scaffold/ DESTINATION ${CMAKE_INSTALL_DATADIR}/loopview-new COMPONENT dev)

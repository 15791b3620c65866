# What `cmake --install` puts where, for one app: the executable, its bundle
# (the packaged resources), a desktop entry and AppStream metadata named after
# the app's id, and the icon in the hicolor theme. The app is described by the
# "app" section of the bundle's config.json, so one bundle folder is all an app
# needs; CPack turns the same tree into a Debian package.
include(GNUInstallDirs)

set(LOOPVIEW_BUNDLE "${PROJECT_SOURCE_DIR}/resources" CACHE PATH "The app's bundle folder (holds www/ and config.json) to install")
set(LOOPVIEW_EXECUTABLE "loopview" CACHE STRING "Name of the installed executable (and of the Debian package)")
set(LOOPVIEW_APP_LICENSE "LicenseRef-proprietary" CACHE STRING "SPDX licence of the app, for its AppStream metadata")
set(LOOPVIEW_PACKAGE_CONTACT "loopview maintainers <maintainers@loopview.invalid>" CACHE STRING "Debian package maintainer")

# The app section, with the defaults the shell uses when a member is missing.
set(LV_APP_ID "org.loopview.Loopview")
set(LV_APP_NAME "loopview")
set(LV_APP_SUMMARY "A web application in a window of its own")
set(LV_APP_ICON "")
set(LV_APP_VERSION "0")
set(lv_config "${LOOPVIEW_BUNDLE}/config.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lv_config}" "${LOOPVIEW_BUNDLE}/www/version.json")
if(EXISTS "${lv_config}")
  file(READ "${lv_config}" lv_json)
  foreach(pair "id;LV_APP_ID" "name;LV_APP_NAME" "summary;LV_APP_SUMMARY" "icon;LV_APP_ICON")
    list(GET pair 0 member)
    list(GET pair 1 variable)
    string(JSON value ERROR_VARIABLE lv_error GET "${lv_json}" app ${member})
    if(NOT lv_error AND NOT value STREQUAL "")
      set(${variable} "${value}")
    endif()
  endforeach()
endif()
if(EXISTS "${LOOPVIEW_BUNDLE}/www/version.json")
  file(READ "${LOOPVIEW_BUNDLE}/www/version.json" lv_json)
  string(JSON value ERROR_VARIABLE lv_error GET "${lv_json}" version)
  if(NOT lv_error AND value MATCHES "^[0-9][0-9A-Za-z.+~-]*$")
    set(LV_APP_VERSION "${value}")
  endif()
endif()
if(NOT LV_APP_ID MATCHES "^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "app id '${LV_APP_ID}' in ${lv_config} is not a reverse-DNS name such as org.example.Notes")
endif()

# The executable finds its bundle relative to itself, so the installed tree
# can be unpacked under any prefix.
set(lv_datadir "${CMAKE_INSTALL_DATADIR}/${LOOPVIEW_EXECUTABLE}")
file(RELATIVE_PATH lv_relative_bundle "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${lv_datadir}/resources")
target_compile_definitions(lv_foundation PRIVATE LOOPVIEW_INSTALLED_BUNDLE="${lv_relative_bundle}")

set_target_properties(loopview PROPERTIES OUTPUT_NAME ${LOOPVIEW_EXECUTABLE})
install(TARGETS loopview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY "${LOOPVIEW_BUNDLE}/" DESTINATION ${lv_datadir}/resources PATTERN "*.sh" EXCLUDE)

function(lv_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
set(LV_EXECUTABLE "${LOOPVIEW_EXECUTABLE}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/app.desktop.in ${PROJECT_BINARY_DIR}/packaging/${LV_APP_ID}.desktop @ONLY)
block()
  lv_xml_escape(LV_APP_NAME "${LV_APP_NAME}")
  lv_xml_escape(LV_APP_SUMMARY "${LV_APP_SUMMARY}")
  lv_xml_escape(LV_APP_LICENSE "${LOOPVIEW_APP_LICENSE}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/app.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/packaging/${LV_APP_ID}.metainfo.xml @ONLY)
endblock()
install(FILES ${PROJECT_BINARY_DIR}/packaging/${LV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${LV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon goes to hicolor under the app's id: an SVG as scalable, a square
# PNG in the folder of its size (read from the PNG header).
set(lv_icon "${LOOPVIEW_BUNDLE}/${LV_APP_ICON}")
if(LV_APP_ICON STREQUAL "")
elseif(NOT EXISTS "${lv_icon}")
  message(WARNING "app icon ${lv_icon} does not exist; installing without an icon")
elseif(lv_icon MATCHES "\\.svg$")
  install(FILES "${lv_icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${LV_APP_ID}.svg)
elseif(lv_icon MATCHES "\\.png$")
  file(READ "${lv_icon}" lv_header HEX OFFSET 16 LIMIT 8)
  string(SUBSTRING "${lv_header}" 0 8 lv_width)
  string(SUBSTRING "${lv_header}" 8 8 lv_height)
  math(EXPR lv_width "0x${lv_width}")
  math(EXPR lv_height "0x${lv_height}")
  if(NOT lv_width EQUAL lv_height)
    message(WARNING "app icon ${lv_icon} is ${lv_width}x${lv_height}; the icon theme wants a square one")
  endif()
  install(FILES "${lv_icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${lv_width}x${lv_width}/apps
          RENAME ${LV_APP_ID}.png)
else()
  message(WARNING "app icon ${lv_icon} is neither PNG nor SVG; installing without an icon")
endif()

include(${PROJECT_SOURCE_DIR}/packaging/cpack.cmake)

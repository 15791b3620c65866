# loopview_add_app(<target> BUNDLE <folder> [SOURCES <file>...])
#
# Makes the executable <target>: loopview's process entry and platform
# (loopview::sdk), with the app's own plug-in sources compiled in (each
# registers its classes with LOOPVIEW_PLUGIN, so no entry code is needed).
# BUNDLE is the app's bundle folder (www/, config.json, ...); it is copied
# beside the executable as `resources`, where the program looks by default,
# on every build.
#
# `cmake --install` puts the program in bin/<target>, its bundle in
# share/<target>/resources (the program finds it there relative to itself, so
# the tree can be unpacked anywhere), and the desktop entry, AppStream
# metadata and icon named after the app section's id. `cpack -G DEB` (or RPM)
# in the build folder packs that tree as the package <target>; CPACK_*
# variables the project sets itself win over these defaults.

# The "app" section of <bundle>/config.json and the content version of
# <bundle>/www/version.json, as LV_APP_ID, LV_APP_NAME, LV_APP_SUMMARY,
# LV_APP_ICON and LV_APP_VERSION in the caller's scope (the shell's defaults
# where a member is missing), and what the desktop entry declares of its
# "schemes" and "mimeTypes": LV_APP_MIME_TYPES (the MimeType line, empty when
# it names neither) and LV_APP_EXEC_FIELD (" %U" then). A configuration that
# does not parse stops the configure step: the app would otherwise run as
# another app; so does a scheme or a type the desktop could not take.
function(loopview_read_app_section bundle)
  set(LV_APP_ID "org.loopview.Loopview")
  set(LV_APP_NAME "loopview")
  set(LV_APP_SUMMARY "A web application in a window of its own")
  set(LV_APP_ICON "")
  set(LV_APP_VERSION "0")
  set(config "${bundle}/config.json")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${config}" "${bundle}/www/version.json")
  if(EXISTS "${config}" AND LOOPVIEW_CHECK_CONFIG)
    # CMake's own JSON reader takes what the shell refuses (a trailing comma),
    # so the shell's reader judges.
    execute_process(COMMAND "${LOOPVIEW_CHECK_CONFIG}" "${config}" RESULT_VARIABLE status ERROR_VARIABLE problem)
    if(NOT status EQUAL 0)
      string(STRIP "${problem}" problem)
      message(FATAL_ERROR "${problem}\nThe app would run as org.loopview.Loopview, with that app's data folder and "
                          "without the services this file names; fix the file.")
    endif()
  endif()
  if(EXISTS "${config}")
    file(READ "${config}" json)
    foreach(pair "id;LV_APP_ID" "name;LV_APP_NAME" "summary;LV_APP_SUMMARY" "icon;LV_APP_ICON")
      list(GET pair 0 member)
      list(GET pair 1 variable)
      string(JSON value ERROR_VARIABLE error GET "${json}" app ${member})
      if(NOT error AND NOT value STREQUAL "")
        set(${variable} "${value}")
      endif()
    endforeach()
  endif()
  set(mime_types "")
  if(EXISTS "${config}")
    foreach(pair "schemes;scheme" "mimeTypes;type")
      list(GET pair 0 member)
      list(GET pair 1 kind)
      string(JSON count ERROR_VARIABLE error LENGTH "${json}" app ${member})
      if(error)
        continue()
      endif()
      if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(index RANGE ${last})
          string(JSON value GET "${json}" app ${member} ${index})
          _loopview_desktop_type(type "${kind}" "${value}" "${config}")
          string(APPEND mime_types "${type};")
        endforeach()
      endif()
    endforeach()
  endif()
  set(LV_APP_MIME_TYPES "")
  set(LV_APP_EXEC_FIELD "")
  if(NOT mime_types STREQUAL "")
    set(LV_APP_MIME_TYPES "MimeType=${mime_types}")
    set(LV_APP_EXEC_FIELD " %U")
  endif()
  if(EXISTS "${bundle}/www/version.json")
    file(READ "${bundle}/www/version.json" json)
    string(JSON value ERROR_VARIABLE error GET "${json}" version)
    if(NOT error AND value MATCHES "^[0-9][0-9A-Za-z.+~-]*$")
      set(LV_APP_VERSION "${value}")
    endif()
  endif()
  if(NOT LV_APP_ID MATCHES "^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$")
    message(FATAL_ERROR "app id '${LV_APP_ID}' in ${config} is not a reverse-DNS name such as org.example.Notes")
  endif()
  foreach(variable LV_APP_ID LV_APP_NAME LV_APP_SUMMARY LV_APP_ICON LV_APP_VERSION LV_APP_MIME_TYPES LV_APP_EXEC_FIELD)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The desktop's name for one of the app section's schemes (x-scheme-handler/
# <scheme>) or file types, checked as the program checks them when it runs:
# a scheme as RFC 3986 writes one (a letter, then letters, digits, "+", "-"
# and "."; 64 at most) and not one of the web's own; a type as type/subtype.
function(_loopview_desktop_type out kind value config)
  if(kind STREQUAL "scheme")
    string(LENGTH "${value}" length)
    if(NOT value MATCHES "^[A-Za-z][A-Za-z0-9+.-]*$" OR length GREATER 64)
      message(FATAL_ERROR "scheme '${value}' in the app section of ${config} is not a URL scheme: a letter, then "
                          "letters, digits, '+', '-' or '.' (64 at most), without the ':'")
    endif()
    string(TOLOWER "${value}" value)
    if(value MATCHES "^(http|https|file|data|javascript|about|blob|ftp|ws|wss)$")
      message(FATAL_ERROR "scheme '${value}' in the app section of ${config} belongs to the web; an app may not "
                          "take it over")
    endif()
    set(${out} "x-scheme-handler/${value}" PARENT_SCOPE)
  else()
    if(NOT value MATCHES "^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*$")
      message(FATAL_ERROR "mimeTypes entry '${value}' in the app section of ${config} is not a media type such as "
                          "text/markdown")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
  endif()
endfunction()

function(_loopview_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# loopview_install_app(<target> BUNDLE <folder> NAME <executable> BINDIR <dir>
#                      DATADIR <dir> LICENSE <spdx> [COMPONENT <component>])
# The install rules of one app (see above); reads the app section, leaving
# LV_APP_* in the caller's scope.
function(loopview_install_app target)
  cmake_parse_arguments(LV "" "BUNDLE;NAME;BINDIR;DATADIR;LICENSE;COMPONENT" "" ${ARGN})
  if(NOT LV_COMPONENT)
    set(LV_COMPONENT "${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME}")
  endif()
  loopview_read_app_section("${LV_BUNDLE}")
  set(templates "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  if(NOT EXISTS "${templates}/app.desktop.in")
    set(templates "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../packaging")  # the source tree
  endif()

  install(TARGETS ${target} RUNTIME DESTINATION ${LV_BINDIR} COMPONENT ${LV_COMPONENT})
  install(DIRECTORY "${LV_BUNDLE}/" DESTINATION ${LV_DATADIR}/${LV_NAME}/resources COMPONENT ${LV_COMPONENT}
          PATTERN "*.sh" EXCLUDE)

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}-packaging")
  set(LV_EXECUTABLE "${LV_NAME}")
  configure_file("${templates}/app.desktop.in" "${out}/${LV_APP_ID}.desktop" @ONLY)
  block()
    _loopview_xml_escape(LV_APP_NAME "${LV_APP_NAME}")
    _loopview_xml_escape(LV_APP_SUMMARY "${LV_APP_SUMMARY}")
    _loopview_xml_escape(LV_APP_LICENSE "${LV_LICENSE}")
    configure_file("${templates}/app.metainfo.xml.in" "${out}/${LV_APP_ID}.metainfo.xml" @ONLY)
  endblock()
  install(FILES "${out}/${LV_APP_ID}.desktop" DESTINATION ${LV_DATADIR}/applications COMPONENT ${LV_COMPONENT})
  install(FILES "${out}/${LV_APP_ID}.metainfo.xml" DESTINATION ${LV_DATADIR}/metainfo COMPONENT ${LV_COMPONENT})

  # The icon goes to hicolor under the app's id: an SVG as scalable, a square
  # PNG in the folder of its size (read from the PNG header).
  set(icon "${LV_BUNDLE}/${LV_APP_ICON}")
  if(LV_APP_ICON STREQUAL "")
  elseif(NOT EXISTS "${icon}")
    message(WARNING "app icon ${icon} does not exist; installing without an icon")
  elseif(icon MATCHES "\\.svg$")
    install(FILES "${icon}" DESTINATION ${LV_DATADIR}/icons/hicolor/scalable/apps RENAME ${LV_APP_ID}.svg
            COMPONENT ${LV_COMPONENT})
  elseif(icon MATCHES "\\.png$")
    file(READ "${icon}" header HEX OFFSET 16 LIMIT 8)
    string(SUBSTRING "${header}" 0 8 width)
    string(SUBSTRING "${header}" 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT width EQUAL height)
      message(WARNING "app icon ${icon} is ${width}x${height}; the icon theme wants a square one")
    endif()
    install(FILES "${icon}" DESTINATION ${LV_DATADIR}/icons/hicolor/${width}x${width}/apps RENAME ${LV_APP_ID}.png
            COMPONENT ${LV_COMPONENT})
  else()
    message(WARNING "app icon ${icon} is neither PNG nor SVG; installing without an icon")
  endif()
  foreach(variable LV_APP_ID LV_APP_NAME LV_APP_SUMMARY LV_APP_ICON LV_APP_VERSION)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(loopview_add_app target)
  cmake_parse_arguments(LV "" "BUNDLE" "SOURCES" ${ARGN})
  if(NOT LV_BUNDLE)
    message(FATAL_ERROR "loopview_add_app(${target}): BUNDLE <folder> is required")
  endif()
  get_filename_component(bundle "${LV_BUNDLE}" ABSOLUTE)
  if(NOT EXISTS "${bundle}/www")
    message(FATAL_ERROR "loopview_add_app(${target}): ${bundle} has no www/ folder")
  endif()
  # The entry (main) comes from loopview::sdk; an executable needs one source of its own.
  set(entry "${CMAKE_CURRENT_BINARY_DIR}/${target}-entry.cpp")
  if(NOT EXISTS "${entry}")
    file(WRITE "${entry}" "// The process entry is loopview's (loopview::sdk).\n")
  endif()
  # The plug-ins' sources are the executable's own, so each of their objects
  # is linked and its LOOPVIEW_PLUGIN registration runs.
  add_executable(${target} "${entry}" ${LV_SOURCES})
  target_compile_features(${target} PRIVATE cxx_std_20)
  target_link_libraries(${target} PRIVATE loopview::sdk)
  file(GLOB_RECURSE bundle_files CONFIGURE_DEPENDS "${bundle}/*")
  add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}-bundle.stamp"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "$<TARGET_FILE_DIR:${target}>/resources"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${bundle}" "$<TARGET_FILE_DIR:${target}>/resources"
    COMMAND ${CMAKE_COMMAND} -E touch "${CMAKE_CURRENT_BINARY_DIR}/${target}-bundle.stamp"
    DEPENDS ${bundle_files}
    COMMENT "Copying the bundle of ${target}")
  add_custom_target(${target}-bundle ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/${target}-bundle.stamp")
  add_dependencies(${target} ${target}-bundle)

  # The installed program looks for share/<its name>/resources beside its
  # bin folder (the SDK's platform library is built with that rule).
  if(NOT DEFINED LOOPVIEW_APP_LICENSE)
    set(LOOPVIEW_APP_LICENSE "LicenseRef-proprietary")
  endif()
  loopview_install_app(${target} BUNDLE "${bundle}" NAME ${target} BINDIR bin DATADIR share
                       LICENSE "${LOOPVIEW_APP_LICENSE}")
  # The first app of a project is its package; CPack is set up once the
  # top-level CMakeLists is read, so the project's own CPACK_* settings count.
  get_property(packaged GLOBAL PROPERTY LOOPVIEW_PACKAGED_APP)
  if(NOT packaged)
    set_property(GLOBAL PROPERTY LOOPVIEW_PACKAGED_APP ${target})
    foreach(variable LV_APP_ID LV_APP_SUMMARY LV_APP_VERSION)
      set_property(GLOBAL PROPERTY LOOPVIEW_PACKAGED_${variable} "${${variable}}")
    endforeach()
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _loopview_app_package)
  endif()
endfunction()

macro(_loopview_app_package)
  # A macro: CPack reads the CPACK_* variables of the directory's scope.
  get_property(_lv_name GLOBAL PROPERTY LOOPVIEW_PACKAGED_APP)
  get_property(_lv_summary GLOBAL PROPERTY LOOPVIEW_PACKAGED_LV_APP_SUMMARY)
  get_property(_lv_version GLOBAL PROPERTY LOOPVIEW_PACKAGED_LV_APP_VERSION)
  if(NOT DEFINED CPACK_PACKAGE_NAME)
    set(CPACK_PACKAGE_NAME "${_lv_name}")
  endif()
  if(NOT DEFINED CPACK_PACKAGE_VERSION)
    set(CPACK_PACKAGE_VERSION "${_lv_version}")
  endif()
  if(NOT DEFINED CPACK_PACKAGE_DESCRIPTION_SUMMARY)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${_lv_summary}")
  endif()
  if(NOT DEFINED CPACK_PACKAGE_CONTACT)
    set(CPACK_PACKAGE_CONTACT "${_lv_name} maintainers <maintainers@${_lv_name}.invalid>")
  endif()
  if(NOT DEFINED CPACK_GENERATOR)
    set(CPACK_GENERATOR DEB)
  endif()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  # Dependencies: the shared libraries the program links (the SDK's own
  # libraries are static, in the program).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(NOT DEFINED CPACK_DEBIAN_PACKAGE_SECTION)
    set(CPACK_DEBIAN_PACKAGE_SECTION web)
  endif()
  if(NOT DEFINED CPACK_DEBIAN_PACKAGE_RECOMMENDS)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav")
  endif()
  # RPM finds the same from the ELF file (its automatic requires).
  set(CPACK_RPM_PACKAGE_AUTOREQ ON)
  include(CPack)
endmacro()

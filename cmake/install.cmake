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

# The executable finds its bundle relative to itself, so the installed tree
# can be unpacked under any prefix: <bin>/<name> looks in <data>/<name>/resources,
# named after the running executable, so an app built with the SDK (whose
# platform library this is) finds its own bundle.
file(RELATIVE_PATH lv_relative_data "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_DATADIR}")
target_compile_definitions(lv_foundation PRIVATE LOOPVIEW_INSTALLED_DATA="${lv_relative_data}")

include(${PROJECT_SOURCE_DIR}/cmake/LoopviewApp.cmake)
set_target_properties(loopview PROPERTIES OUTPUT_NAME ${LOOPVIEW_EXECUTABLE})
loopview_install_app(loopview BUNDLE "${LOOPVIEW_BUNDLE}" NAME ${LOOPVIEW_EXECUTABLE}
                     BINDIR ${CMAKE_INSTALL_BINDIR} DATADIR ${CMAKE_INSTALL_DATADIR}
                     LICENSE "${LOOPVIEW_APP_LICENSE}" COMPONENT runtime)

include(${PROJECT_SOURCE_DIR}/packaging/cpack.cmake)

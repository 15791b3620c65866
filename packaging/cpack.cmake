# `cpack -G DEB` in the build folder: Debian packages of the installed tree,
# one per component: the program with its bundle (`loopview`), and the SDK
# (`loopview-dev`: headers, static libraries, the CMake package). An app
# packaged from this tree with its own LOOPVIEW_BUNDLE gets the program alone.
# The program's dependencies come from the shared libraries it links
# (dpkg-shlibdeps); the GStreamer plug-ins that play a page's media are
# recommended, not required (H.264 in <video> needs libav).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${LOOPVIEW_EXECUTABLE}")
if(LOOPVIEW_BUNDLE STREQUAL "${PROJECT_SOURCE_DIR}/resources")
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_COMPONENTS_ALL runtime dev)
else()
  set(CPACK_PACKAGE_VERSION "${LV_APP_VERSION}")
  set(CPACK_COMPONENTS_ALL runtime)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${LV_APP_SUMMARY}")
set(CPACK_PACKAGE_CONTACT "${LOOPVIEW_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${LOOPVIEW_EXECUTABLE}")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "${LV_APP_SUMMARY}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav")

# The SDK's libraries are static: an app built with it needs the compiler,
# CMake and the development packages its libraries were linked against.
set(CPACK_DEBIAN_DEV_PACKAGE_NAME "${LOOPVIEW_EXECUTABLE}-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DESCRIPTION "Headers, static libraries, CMake package and the loopview-new scaffold to build an app with its own plug-ins")
set(lv_dev_depends cmake g++ pkg-config libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev libglib2.0-dev
    libsoup-3.0-dev libarchive-dev libgdk-pixbuf-2.0-dev python3)
if(LOOPVIEW_GTK)
  list(APPEND lv_dev_depends libgtk-4-dev libwebkitgtk-6.0-dev libsqlite3-dev)
endif()
list(JOIN lv_dev_depends ", " CPACK_DEBIAN_DEV_PACKAGE_DEPENDS)
include(CPack)

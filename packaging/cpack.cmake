# `cpack -G DEB` in the build folder: a Debian package of the installed tree.
# Its dependencies come from the shared libraries the executable links
# (dpkg-shlibdeps); the GStreamer plug-ins that play a page's media are
# recommended, not required (H.264 in <video> needs libav).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${LOOPVIEW_EXECUTABLE}")
set(CPACK_PACKAGE_VERSION "${LV_APP_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${LV_APP_SUMMARY}")
set(CPACK_PACKAGE_CONTACT "${LOOPVIEW_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav")
include(CPack)

# `cpack -G DEB` from a build: a .deb of the install layout under /usr, its library
# dependencies found by dpkg-shlibdeps (dpkg-dev), the rest named here.
set(CPACK_PACKAGE_NAME quillbeam)
set(CPACK_PACKAGE_VENDOR "The Quillbeam developers")
set(CPACK_PACKAGE_CONTACT "The Quillbeam developers <hello@quillbeam.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A live notch at the top of each screen")
set(CPACK_PACKAGE_DESCRIPTION "Quillbeam turns a band at the top centre of each screen into a small black notch that
peeks to announce track, volume and power changes and opens into a row of widgets or a tray for files.")
# "-beta" would read as a Debian revision; "~beta" sorts before the release, as it should.
string(REPLACE "-" "~" QB_PACKAGE_VERSION "${QB_RELEASE_VERSION}")
set(CPACK_PACKAGE_VERSION "${QB_PACKAGE_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillbeam.com/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program reads or runs rather than links: the media bridge's perl, fonts, models,
# Qt's and GStreamer's plugins, and event sounds through the sound server.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "perl, fonts-inter, fonts-dejavu-core, fonts-material-design-icons-iconfont, \
libdlib-data, tesseract-ocr-eng, pocketsphinx-en-us, qt6-image-formats-plugins, gstreamer1.0-plugins-good, \
libcanberra-pulse, sound-theme-freedesktop, gsettings-desktop-schemas")
include(CPack)

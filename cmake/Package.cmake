# `cpack -G DEB` from a build: a .deb of the install layout under /usr, stripped, with the PAM
# service in /etc/pam.d (a conffile); its library dependencies found by dpkg-shlibdeps
# (dpkg-dev), the rest named here. `lintian` finds no error in it.
set(CPACK_PACKAGE_NAME quillbeam)
set(CPACK_PACKAGE_VENDOR "The Quillbeam developers")
set(CPACK_PACKAGE_CONTACT "The Quillbeam developers <hello@quillbeam.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live notch at the top of each screen")
# Package tools show the description lines as they are: each within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Quillbeam turns a band at the top centre of each screen into a small black
notch that peeks to announce track, volume and power changes and opens into a
row of widgets or a tray for files.")
set(CPACK_PACKAGE_VERSION "${QB_PACKAGE_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillbeam.com/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the program reads or runs rather than links: the media bridge's perl, fonts, models,
# Qt's and GStreamer's plugins, and event sounds through the sound server. Qt loads the
# decoder of every picture format the program reads as a plugin: GIF, ICO and JPEG come with
# libqt6gui6 (linked, so dpkg-shlibdeps names it), WebP and TIFF with qt6-image-formats-plugins,
# SVG pictures and SVG icons with libqt6svg6.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "perl, fonts-inter, fonts-dejavu-core, fonts-material-design-icons-iconfont, \
libdlib-data, tesseract-ocr-eng, pocketsphinx-en-us, libqt6svg6, qt6-image-formats-plugins, \
gstreamer1.0-plugins-good, libcanberra-pulse, sound-theme-freedesktop, gsettings-desktop-schemas")
# PAM reads its services from /etc/pam.d only: the package puts the service there and owns it
# as a conffile, so purging the package removes it.
set(QB_PACKAGE_PAM_SCRIPT ${CMAKE_BINARY_DIR}/cpack/pam-service.cmake)
file(CONFIGURE OUTPUT ${QB_PACKAGE_PAM_SCRIPT} CONTENT [[
# Run by CPack on the staged package: the PAM service where PAM reads it.
file(GLOB_RECURSE services "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/quillbeam-resources/pam/quillbeam")
list(LENGTH services found)
if(NOT found EQUAL 1)
    message(FATAL_ERROR "package: no single PAM service among the staged files (${services})")
endif()
get_filename_component(usr "${services}/../../../.." ABSOLUTE)
get_filename_component(root "${usr}/.." ABSOLUTE)
file(MAKE_DIRECTORY "${root}/etc/pam.d")
file(COPY_FILE "${services}" "${root}/etc/pam.d/quillbeam")
]] @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${QB_PACKAGE_PAM_SCRIPT})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/cpack/conffiles CONTENT "/etc/pam.d/quillbeam\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/cpack/conffiles)
include(CPack)

# `cpack -G DEB` in a build tree makes seltr_<version>_<arch>.deb, installed
# under /usr. scripts/package.sh builds it from a Release tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME seltr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IRC client for Japanese users")
set(CPACK_PACKAGE_DESCRIPTION
    "Seltra is a desktop IRC client for Japanese users: one server, channels,\n\
private talks, DCC file transfer and chat, logs and notifications.\n\
Japanese text goes over the wire as 7-bit JIS; lines from others are read\n\
as UTF-8 or JIS, whichever each line is.")

set(SELTR_PACKAGE_MAINTAINER "Seltra developers <developers@seltra.invalid>"
    CACHE STRING "The Maintainer field of the .deb")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SELTR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries the program links come from dpkg-shlibdeps. What it
# cannot see is listed here:
# - Qt loads its platform plug-ins (xcb, wayland) at run time; libqt6gui6
#   only recommends them, and without one the program cannot open a window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# - A Japanese font, without which kanji show as boxes; the trusted
#   certificates GnuTLS checks ircs: servers against.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk, ca-certificates")
# - Qt's native Wayland platform; without it Seltra runs through XWayland.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")

include(CPack)

# The Debian package tazu, made by CPack's DEB generator from the install rules:
#   cpack --config build/CPackConfig.cmake -B DIR    (or ./run.sh --package)
# Its run-time dependencies are computed from the binaries by dpkg-shlibdeps.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tazu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora Soft")
set(CPACK_PACKAGE_CONTACT "Velmora Soft <tazu@velmora.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.velmora.example/tazu")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Arabic text for programs that neither join nor order it")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_TAZU_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripStaged.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins, so out of dpkg-shlibdeps's sight: Qt's SVG icon engine and image format,
# which draw every icon of the window. The computed dependencies are added to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# Fonts to convert with (DejaVu Sans reaches every joined form), Qt's own texts in Arabic,
# and xdg-open for the manual and the links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "gucharmap | kcharselect | gnome-characters, fonts-noto-core, fonts-kacst-one")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)

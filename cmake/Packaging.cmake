# The Debian package (cpack -G DEB, or scripts/package): everything `cmake --install` installs,
# under /usr whatever prefix the build was configured with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skarnel)
set(CPACK_PACKAGE_VENDOR "The Skarnel developers")
set(CPACK_PACKAGE_CONTACT "The Skarnel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the pre-rendered map of a game world")
set(CPACK_PACKAGE_DESCRIPTION
    "Skarnel shows the map of a game world at seven zoom levels, marks its places and zooms to the place you pick. An invented sample world is included.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Installing into the staging folder with the real prefix lets the desktop entry name the paths
# the package puts its files at.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from dpkg-shlibdeps; the Wayland platform plugin is loaded at run time and is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)

# The Debian package (cpack -G DEB, or scripts/package): everything `cmake --install` installs,
# under /usr whatever prefix the build was configured with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skarnel)
set(CPACK_PACKAGE_VENDOR "The Skarnel developers")
# The same address as resources/debian/changelog and copyright name.
set(CPACK_PACKAGE_CONTACT "The Skarnel developers <maintainers@skarnel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the pre-rendered map of a game world")
# Debian's description lines stay under 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Skarnel shows the map of a game world at seven zoom levels, marks its places\n"
       "with a box and their name, and zooms one level at a time to the place you\n"
       "pick from its list. It can also open on a named place, and write the map of\n"
       "any zoom level with its markers to a PNG, JPEG or BMP file without a display.\n"
       "An invented sample world is included, with a menu entry that opens it.")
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
# Libraries from dpkg-shlibdeps; the Wayland platform plugin is loaded at run time and is named here,
# and so is the map library a published site copies (--publish), which the package does not carry.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, libjs-leaflet")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)

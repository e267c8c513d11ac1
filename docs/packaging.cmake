# The Debian package built by `make package` (CPack's DEB generator). Its dependencies are worked out from
# the programs' shared libraries by dpkg-shlibdeps, so installing the .deb with apt-get brings in the rest.

set(WOBBLEJAR_MAINTAINER "Wobblejar developers <wobblejar@example.org>"
    CACHE STRING "Maintainer of the Debian package, as: Name <address>")

# Installed directories get 0755 whatever the umask of the person building.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wobblejar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${WOBBLEJAR_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "soft glowing blobs in 320x200, 256 colours")
# One line of the extended description a line here; Debian's tools want them short.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "A small real-time animation of soft, glowing blobs that sink down a"
       "320 x 200 picture in 256 colours, swell into one another where they"
       "overlap and are reborn above the top edge. SPACE steps through eight"
       "screens, p loads a new palette. It runs in a desktop window or in any"
       "terminal, and wobblejar-record records it into PNG and GIF files"
       "without a screen. wobblejar-saver runs it as a screensaver module,"
       "changing screens and palettes by itself.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

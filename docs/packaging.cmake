# The Debian packages built by `make package` (CPack's DEB generator), two from the one build:
#   wobblejar         the window and terminal program, the screensaver, their pages, entries, icons, metainfo
#   wobblejar-record  the recorder and its page: the one program that needs FFmpeg's libraries, giflib, libspng
#                     and libwebp, so that installing the animation alone brings in no video encoder.
# Each package's dependencies are worked out by dpkg-shlibdeps from its own programs' shared libraries, so
# installing a .deb with apt-get brings in just what its programs load.
# Install rules name their component: main (the default) or record.

set(WOBBLEJAR_MAINTAINER "Wobblejar developers <wobblejar@example.org>"
    CACHE STRING "Maintainer of the Debian packages, as: Name <address>")
set(WOBBLEJAR_HOMEPAGE "https://example.org/wobblejar" CACHE STRING "The project's home page")

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME main)
# Installed directories get 0755 whatever the umask of the person building.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main record)
set(CPACK_PACKAGE_NAME wobblejar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${WOBBLEJAR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${WOBBLEJAR_HOMEPAGE})
# Each package's summary is the first line of its own description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
# One line of the extended description a line here; Debian's tools want them short.
string(JOIN "\n" CPACK_DEBIAN_MAIN_DESCRIPTION
       "soft glowing blobs in 320x200, 256 colours"
       "A small real-time animation of soft, glowing blobs that sink down a"
       "320 x 200 picture in 256 colours, swell into one another where they"
       "overlap and are reborn above the top edge. SPACE steps through eight"
       "screens, p loads a new palette. It runs in a desktop window or in any"
       "terminal. wobblejar-saver runs it as a screensaver module, changing"
       "screens and palettes by itself."
       "."
       "The recorder, which writes the animation into picture, animation and"
       "video files without a screen, is in the package wobblejar-record.")
string(JOIN "\n" CPACK_DEBIAN_RECORD_DESCRIPTION
       "records the wobblejar animation into picture and video files"
       "wobblejar-record runs the animation of wobblejar, soft glowing blobs in a"
       "320 x 200 picture of 256 colours, without a screen and as fast as the"
       "machine allows, typing the keys it is given, and writes what the picture"
       "showed into still pictures, animations or videos."
       "Seeded runs are repeatable, so the same command line always records the"
       "same pictures.")
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME wobblejar)
set(CPACK_DEBIAN_RECORD_PACKAGE_NAME wobblejar-record)
set(CPACK_DEBIAN_MAIN_PACKAGE_SUGGESTS wobblejar-record)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip-programs.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# `cpack -G DEB` in the build tree makes a Debian package of what the install
# rules put under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zeva project <zeva@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive inverter of real matrices")
set(CPACK_PACKAGE_DESCRIPTION
  "zeva reads a matrix from a text file or from the keyboard, shows it and shows its inverse, \
or the exact diagnostics that say why there is none. The package also holds the dense-matrix \
library the program is built on, with its headers, a CMake package and a pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zeva project <zeva@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian policy wants manual pages compressed with gzip -9.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man.cmake)
include(CPack)

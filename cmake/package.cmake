# `cpack -G DEB` in a build configured for the prefix /usr (the package
# preset) makes two Debian packages, split as Debian splits a library: zeva,
# the program and its manual page, and libzeva-dev, the static library, its
# headers, the CMake package and zeva.pc in the multiarch library folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's synopsis is the first line of its own description; CPack
# prepends a common summary unless that summary is its own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_CONTACT "zeva maintainers <maintainers@zeva.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zeva maintainers <maintainers@zeva.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME zeva)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "interactive inverter of real matrices
zeva reads a matrix from a text file or from the keyboard, shows it, and
shows its inverse or the exact diagnostics that say why there is none.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzeva-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libstdc++-12-dev | libstdc++-dev, libgmp-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "dense-matrix library of zeva (development files)
The static library that the zeva program is built on: element access, row
operations, products, stepped form and rank, the determinant, the inverse,
and readers and writers of a matrix text format. This package holds the
library, its headers, a CMake package and a pkg-config file.")

# Manual pages and changelogs compressed with gzip -9n, and the binaries
# stripped of what a package must not carry, before packing.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/prepare_package.cmake)
include(CPack)

# What `cmake --install` puts under the prefix, in two components: the
# program with its manual page, and the library's development files (the
# library, its public headers, a CMake package with imported target
# zeva::zeva, which finds GMP for it, and zeva.pc for pkg-config). Each also
# gets the license and the changelog under share/doc, as a Debian package
# has them.
include(CMakePackageConfigHelpers)

install(TARGETS zeva RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES man/zeva.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

# The public headers are the library's file set, zeva/... under include, the
# one folder a consumer's include path then needs.
install(TARGETS zevalib EXPORT zevaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zeva)
install(EXPORT zevaTargets NAMESPACE zeva:: DESTINATION ${config_dir} COMPONENT development)
configure_package_config_file(cmake/zevaConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zevaConfig.cmake
  INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zevaConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zevaConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zevaConfigVersion.cmake
  cmake/FindGMP.cmake DESTINATION ${config_dir} COMPONENT development)

# The .pc file finds the prefix from its own place, so that it stays right
# whatever prefix the install is given.
file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/zeva.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zeva.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeva.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# The changelog is packed with gzip -9n when a package is made.
foreach(component_package program:zeva development:libzeva-dev)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES cmake/debian/copyright cmake/debian/changelog
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

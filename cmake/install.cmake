# What `cmake --install` puts under the prefix: the program and its manual
# page, the library with its headers, and the files that find it (a CMake
# package with imported target zeva::zeva, and zeva.pc for pkg-config).
include(CMakePackageConfigHelpers)

install(TARGETS zeva RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/zeva.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The public headers are the library's file set, under include/zeva.
install(TARGETS zevalib EXPORT zevaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zeva)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zeva)
install(EXPORT zevaTargets NAMESPACE zeva:: DESTINATION ${config_dir})
configure_package_config_file(cmake/zevaConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zevaConfig.cmake
  INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zevaConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zevaConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zevaConfigVersion.cmake
  DESTINATION ${config_dir})

# The .pc file finds the prefix from its own place, so that it stays right
# whatever prefix the install is given.
file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/zeva.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zeva.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeva.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

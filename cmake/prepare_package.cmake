# Run by CPack on its staging tree before it packs it: what Debian's helpers
# do to a package's files.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "failed: ${ARGN}")
  endif()
endfunction()

# Manual pages and changelogs compressed with gzip -9n.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/changelog")
foreach(file ${pages} ${changelogs})
  run(gzip -9n -f "${file}")
endforeach()

# The static library without debugging information and build notes, as
# dh_strip leaves one; the program without its compiler notes.
file(GLOB_RECURSE archives "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a")
foreach(archive ${archives})
  run(strip --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives
    "${archive}")
endforeach()
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/bin/*")
foreach(program ${programs})
  run(strip --remove-section=.comment --remove-section=.note "${program}")
endforeach()

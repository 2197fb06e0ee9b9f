# The layers of the library and the program, lowest first, and the ones
# below each that its sources and headers may include: a layer never
# includes one above it. Run as cmake -DROOT=<tree> -P layers_check.cmake:
# every #include of src/<layer>/ and include/zeva/<layer>/ is checked, and
# the public headers (include/zeva) may include only public headers.
cmake_minimum_required(VERSION 3.25)
set(layers platform kernels matrix textio verdict elimination exact formats editor session)
set(below_platform "")
set(below_kernels platform)
set(below_matrix platform)
set(below_textio platform matrix)
set(below_verdict platform kernels)
set(below_elimination platform kernels matrix verdict)
set(below_exact platform kernels matrix verdict elimination)
set(below_formats platform matrix textio)
set(below_editor platform)
set(below_session platform kernels matrix textio verdict elimination exact formats editor)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

# The layer a header belongs to: its first folder under zeva/ or src/;
# <zeva/messages.h>, the messages' handler, is the platform's, and
# <zeva/zeva.h>, every public header at once, is for the library's users.
function(layer_of header result)
  set(layer "")
  if(header MATCHES "^zeva/messages\\.h$")
    set(layer platform)
  elseif(header MATCHES "^zeva/zeva\\.h$")
    set(layer users)
  elseif(header MATCHES "^(zeva/)?([a-z_]+)/")
    list(FIND layers "${CMAKE_MATCH_2}" at)
    if(at GREATER -1)
      set(layer "${CMAKE_MATCH_2}")
    endif()
  endif()
  set(${result} "${layer}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources "${ROOT}/src/${layer}/*.cpp" "${ROOT}/src/${layer}/*.h"
    "${ROOT}/include/zeva/${layer}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
      layer_of("${header}" included)
      file(RELATIVE_PATH shown "${ROOT}" "${source}")
      if(source MATCHES "/include/zeva/" AND (line MATCHES "\"" OR (NOT included STREQUAL "" AND NOT header MATCHES "^zeva/")))
        list(APPEND faults "${shown}: a public header includes ${header}, which is not public")
      elseif(included STREQUAL "" OR included STREQUAL layer)
        continue()
      elseif(NOT included IN_LIST below_${layer})
        list(APPEND faults "${shown}: the ${layer} layer includes ${header}, of the ${included} layer")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  foreach(fault IN LISTS faults)
    message(NOTICE "${fault}")
  endforeach()
  message(FATAL_ERROR "includes against the layers")
endif()

# The hardening every build of the program and the library gets (off with
# -DZEVA_HARDENING=OFF): buffer-overflow checks on the C library's calls,
# stack protectors, and a read-only relocation table bound at start-up.
option(ZEVA_HARDENING "Build with _FORTIFY_SOURCE, stack protectors and full RELRO" ON)

function(zeva_harden target)
  if(NOT ZEVA_HARDENING)
    return()
  endif()
  # _FORTIFY_SOURCE needs an optimised build.
  target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endif()
endfunction()

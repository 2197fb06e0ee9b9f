# The options of every target whose results are compared bit for bit: the
# warnings, and every floating operation in the order the code writes it (no
# fused multiply-add, no reassociation, whatever the target CPU).
option(ZEVA_WERROR "Treat the compiler's warnings as errors" OFF)
function(zeva_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -ffp-contract=off
    $<$<BOOL:${ZEVA_WERROR}>:-Werror>)
endfunction()

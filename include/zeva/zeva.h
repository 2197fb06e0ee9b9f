// The zeva matrix library, whole: the matrix value and its element access,
// row operations and sub-matrices, whole-matrix arithmetic, the console and
// file primitives with the matrix readers and writers, stepped form and rank,
// permutations and the determinant, and the inverse. Matrices are plain
// row-major blocks of doubles passed as (pointer, rows, columns), elements
// numbered from 1; matrix/matrix.h states the conventions every operation
// follows (what a failure returns, what null means, release with std::free).
#pragma once

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/inverse.h>
#include <zeva/elimination/stepped.h>
#include <zeva/matrix/arithmetic.h>
#include <zeva/matrix/matrix.h>
#include <zeva/matrix/rows.h>
#include <zeva/messages.h>
#include <zeva/textio/console.h>
#include <zeva/textio/matrix_text.h>

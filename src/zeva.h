// The zeva matrix library, whole. Matrices are plain row-major blocks of
// doubles passed as (pointer, rows, columns), elements numbered from 1; see
// matrix/matrix.h for the conventions every operation follows.
#pragma once

#include "elimination/determinant.h"
#include "elimination/gate.h"
#include "elimination/inverse.h"
#include "elimination/stepped.h"
#include "matrix/arithmetic.h"
#include "matrix/matrix.h"
#include "matrix/rows.h"
#include "platform/heap.h"
#include "platform/scan.h"
#include "textio/console.h"
#include "textio/matrix_text.h"

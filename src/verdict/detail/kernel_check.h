// The check that proves a determinant zero: a kernel vector modulo a prime
// whose entries are fractions of small height, made an integer vector y by
// rational reconstruction, with A·y = 0 exactly.
#pragma once

#include "verdict/detail/fields.h"
#include "verdict/detail/integer_rows.h"

namespace zeva::detail {

// Whether the kernel vector of the view modulo the field's prime (in its
// form) is one of small rationals whose integer multiple, written into
// `vector` (n entries), the view annihilates exactly. For Modular and
// SmallField.
template <class Field>
bool kernel_annihilates(const View& a, const Field& field, const typename Field::residue* kernel,
                        i64* vector);

}  // namespace zeva::detail

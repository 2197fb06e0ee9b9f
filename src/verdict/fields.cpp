#include "verdict/detail/fields.h"

namespace zeva::detail {

bool is_prime(u64 n) {
  if (n % 2 == 0) return n == 2;
  const Modular field(n);
  u64 d = n - 1;
  int s = 0;
  for (; d % 2 == 0; d /= 2) ++s;
  const u64 minus_one = field.to_form(n - 1);
  for (const u64 base : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    u64 x = field.power(field.to_form(base), d);
    if (x == field.one() || x == minus_one) continue;
    bool composite = true;
    for (int r = 1; r < s && composite; ++r) {
      x = field.mul(x, x);
      composite = x != minus_one;
    }
    if (composite) return false;
  }
  return true;
}

// The next prime below the odd prime `bound`: the primes taken go down from
// the largest below 2^62, and every one exceeds 2^61.
u64 prime_below(u64 bound) {
  u64 candidate = bound - 2;
  while (!is_prime(candidate)) candidate -= 2;
  return candidate;
}

}  // namespace zeva::detail

// Whether what the program wrote reached standard output.
#pragma once

namespace zeva {

// Flushes standard output. When that or an earlier write failed, writes
// "zeva: write error: " and the reason on standard error and gives false.
bool output_written();

}  // namespace zeva

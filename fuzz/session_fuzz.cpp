// The whole dialogue, the bytes as standard input, with a few matrix files
// that the input can name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "session/session.h"
#include "support/dialogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const files[] = {"a", "2 2 1 2 3 4",      "b", "3 3 0 0 1 0 1 0 1 0 0",
                                      "c", "2 3 1 3 4 -1 3 2", "d", "1 1 0",
                                      "e", "2 2 nan 1 inf 1",  "f", "4 4 1 2"};
  fuzz::set_up(files, 12);
  fuzz::feed_stdin(data, size);
  (void)zeva::run_session();
  const std::string output = fuzz::take_output();
  // Every dialogue starts with the banner and ends with a prompt.
  const std::string& prompt = test::dialogue::prompt;
  if (output.rfind(test::dialogue::banner, 0) != 0 || output.size() < prompt.size() ||
      output.compare(output.size() - prompt.size(), prompt.size(), prompt) != 0)
    std::abort();
  return 0;
}

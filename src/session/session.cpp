#include "session/session.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <zeva/elimination/inverse.h>
#include <zeva/messages.h>
#include <zeva/textio/matrix_text.h>
#include "elimination/detail/inverse.h"
#include "elimination/detail/pivoted_inverse.h"
#include "formats/formats.h"
#include "platform/detail/heap.h"
#include "platform/detail/quote.h"
#include "platform/detail/report.h"
#include "platform/detail/scan.h"
#include "platform/detail/tunables.h"
#include "session/output.h"
#include "session/progress.h"
#include "session/warning.h"

namespace zeva {
namespace {

constexpr const char* kHelpText =
    "\nHELP:\n/e-exit\n/h-help\n/k-input matrix from keyboard\nInput matrix from file (default):\n"
    "Your file can have any format, but first and second numbers are dim of matrix and other "
    "numbers are matrix.\nFor example: your file c:/mymatrix.txt have 2 3 1 3 4 -1 3 2 .\n"
    "It's matrix 2x3:\n 1 3 4\n-1 3 2\n";

// After a file the dialogue could not read whose name chooses another
// format in the file mode: a line on standard error that says where that
// format is read.
void hint_other_format(const char* name) {
  const matrix_format format = format_of_path(name);
  if (format == matrix_format::kZeva || access(name, R_OK) != 0) return;
  (void)std::fflush(stdout);
  const std::string quoted = quote_name(name);
  (void)std::fprintf(stderr, "zeva: %s: the dialogue reads matrix files only; 'zeva %s' reads it as %s\n",
                     quoted.c_str(), quoted.c_str(),
                     format == matrix_format::kMarket ? "MatrixMarket"
                     : format == matrix_format::kCsv  ? "CSV"
                                                      : "TSV");
}

// Shows the matrix (null included), then its inverse (the exact one's with
// `exact`), and releases both. matrix_zeva's inverse of a 1x1 matrix is the
// matrix's own block, released once. The condition number of the inverse,
// for the warning (0 without an inverse).
double show_and_invert(double* matr, int n, int m, bool exact) {
  detail::write_text("\nYour matrix is");
  output_matrix_to_screen(matr, n, m);
  detail::write_text("\n\n");
  // The exact inverse may show a progress line: the matrix reaches the
  // terminal first, and what follows stays held back until a line end (by
  // the line editor, or by the stream's line buffer), so the progress line
  // has a line of its own.
  if (exact) (void)std::fflush(stdout);
  detail::write_text("matrix^-1=");
  detail::inverse_outcome outcome;
  double* inverse = nullptr;
  if (exact) {
    // The library's messages wait until the progress line is gone, whose
    // line they would share.
    std::string messages;
    set_message_handler([](const char* text, void* into) { static_cast<std::string*>(into)->append(text); },
                        &messages);
    with_progress("zeva: ", STDERR_FILENO, std::chrono::milliseconds(detail::kProgressDelayMilliseconds),
                  [&] { inverse = matrix_zeva_exact(matr, n, m); });
    set_message_handler(nullptr, nullptr);
    detail::write_text(messages.c_str());
  } else {
    inverse = detail::inverse_with_outcome(matr, n, m, &outcome);
  }
  output_matrix_to_screen(inverse, n, m);
  double condition = 0.0;
  if (inverse != nullptr && exact)
    condition = beyond_range(inverse, n) ? kBeyondRange : detail::condition_from(matr, inverse, n);
  else if (inverse != nullptr)
    condition = outcome.condition;
  if (inverse != matr) detail::heap_release(inverse);
  detail::heap_release(matr);
  return condition;
}

}  // namespace

session_end run_session(prompt_listener listener, bool exact) {
  const auto tell = [listener](bool file_name_prompt) {
    if (listener != nullptr) listener(file_name_prompt);
  };
  detail::write_text("\nMATRIX ZEVA ver 1.1 by Kestrin\n");
  char word[128];
  int n = 0;
  int m = 0;
  double condition = 0.0;
  for (;;) {
    // The warning after the line end that ends the inverse's last row: at a
    // terminal the line editor holds back what follows the last line end,
    // and the warning would come before that row.
    detail::write_text("\n");
    warn_if_inaccurate(condition, "zeva: ", exact ? inverse_kind::kExact : inverse_kind::kRounded);
    condition = 0.0;
    detail::write_text(kFileNamePrompt);
    // No one reads the dialogue any more: stop rather than run on.
    if (!output_written()) return session_end::kOutputFailed;
    tell(true);
    int length = 0;
    errno = 0;
    const int read = detail::scan_word(detail::stdin_reader(), word, 127, &length);
    const int read_error = errno;
    tell(false);
    if (read == detail::kScanEnd && std::ferror(stdin) != 0) {
      (void)std::fflush(stdout);
      (void)std::fprintf(stderr, "zeva: standard input cannot be read: %s\n",
                         error_text(read_error != 0 ? read_error : EIO).c_str());
      return session_end::kInputFailed;
    }
    if (read == detail::kScanEnd) return session_end::kEndOfInput;
    if (std::strcmp(word, "/h") == 0) {
      detail::write_text(kHelpText);
    } else if (std::strcmp(word, "/e") == 0) {
      return session_end::kExit;
    } else {
      // The reader fills in n and m, so it runs before they are passed on.
      // A name that holds a NUL character names no file, as the empty name
      // names none.
      const char* name = std::strlen(word) == static_cast<std::size_t>(length) ? word : "";
      const bool keyboard = std::strcmp(word, "/k") == 0;
      double* matr = keyboard ? input_matrix_from_keyboard(&n, &m) : input_matrix_from_file(&n, &m, name);
      const bool unread = matr == nullptr && !keyboard;
      condition = show_and_invert(matr, n, m, exact);
      if (unread) hint_other_format(name);
    }
  }
}

}  // namespace zeva

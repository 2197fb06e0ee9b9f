// Where the library's failure messages go. By default every message (the
// print_error texts, every "Error in ..." and "!Error in ..." message, the
// memory messages) is written to standard output, as the operation that
// fails meets it. A program that has other uses for its standard output
// hands them to a handler of its own instead.
#pragma once

namespace zeva {

using message_handler = void (*)(const char* text, void* context);

// From now on each message is handed whole to handler(text, context),
// exactly as it would have been written (its leading line end included, no
// line end added), instead of being written; set_message_handler(nullptr,
// nullptr) brings standard output back. One setting for the process: it may
// be changed while other threads call operations, and each message goes to
// exactly one handler, the one set when the message was made. It returns
// once no call of the handlers set before is running in another thread, so
// that their contexts may then be freed; a handler may call the library
// (set_message_handler too, but not from two threads' handlers at once,
// which would each wait for the other). What the
// library writes as output (the screen form of a matrix, the prompts of the
// keyboard reads, print_perest's permutation) still goes to standard output.
// The error flag of console.h is set as before.
void set_message_handler(message_handler handler, void* context);

}  // namespace zeva

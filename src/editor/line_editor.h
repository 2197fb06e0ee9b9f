// Line editing at a terminal: cursor keys, Home/End, the Emacs keys, history
// of the file names typed at the prompt (kept across runs) and Tab
// completion of file names, through libedit.
//
// The dialogue's reads see exactly the typed line and its line end, as they
// would see it from the terminal itself. The prompts are the program's own
// texts, written as ever; the editor shows the one it reads a line for, so
// that it can redraw the line correctly (after Ctrl-L, or when it wraps).
#pragma once

namespace zeva {

// While it lives, the lines of standard input come from the editor, when
// both standard input and standard output are terminals; otherwise it does
// nothing at all.
class LineEditing {
 public:
  LineEditing();
  ~LineEditing();
  LineEditing(const LineEditing&) = delete;
  LineEditing& operator=(const LineEditing&) = delete;

  // What the dialogue reads next: the word at the file-name prompt, whose
  // lines go to the history and complete file names, or anything else.
  static void at_file_name_prompt(bool file_name_prompt);
};

}  // namespace zeva

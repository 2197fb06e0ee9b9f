// What the shared object offers the program.
#pragma once

// Reads the matrix file at `path`, checks what every public header of the
// library says about it, and prints its inverse. 0 when every check held.
int invert_file(const char* path);

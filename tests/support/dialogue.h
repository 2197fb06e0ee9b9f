// The program's own texts, spelled out once for every test that expects
// them (never read back from the program's sources).
#pragma once

#include <string>

namespace test::dialogue {

inline const std::string banner = "\nMATRIX ZEVA ver 1.1 by Kestrin\n";
inline const std::string prompt = "\nInput file name with matrix (/h - help) >";
inline const std::string help =
    "\nHELP:\n/e-exit\n/h-help\n/k-input matrix from keyboard\nInput matrix from file (default):\n"
    "Your file can have any format, but first and second numbers are dim of matrix and other numbers "
    "are matrix.\nFor example: your file c:/mymatrix.txt have 2 3 1 3 4 -1 3 2 .\nIt's matrix 2x3:\n"
    " 1 3 4\n-1 3 2\n";
inline const std::string null_screen = "\nError in output_matrix_to_screen: pointer matr=0";
inline const std::string singular = "\nError in matrix_zeva: detMatr=0 (matrix is vyrogdennaya)";
// What follows a reader that returned null.
inline const std::string after_null = "\nYour matrix is" + null_screen +
                                      "\n\nmatrix^-1=" + "\nError in matrix_zeva: pointer matr=0" +
                                      null_screen;
inline const std::string missing = "\nError: incorrect file name (file not found)" + after_null;
inline const std::string keyboard_counts = "\nInput dim-strok: \nInput dim-stolbcov: ";

}  // namespace test::dialogue

// The document viewer's keys as --help lists them, the same in every
// build but for how D prints, which each system names.
#pragma once

#include <string>

namespace viewer_program {

// "Keys:" and one line a key, each ended by a new line; `print` says where
// D prints ("lp, else lpr").
inline std::string DocumentKeysHelp(const std::string& print) {
  return "Keys:\n"
         "  Up, Down      one line up or down\n"
         "  PgUp, PgDn    one page: the number of text rows less one\n"
         "  Home, End     the first line and column 0; the last screenful\n"
         "  Left, Right   the window 8 columns sideways, from column 0 to 176\n"
         "  S             search: type the text at the prompt and press Enter\n"
         "  W, Space      continue the search\n"
         "  I             the contents list: Enter jumps, Esc goes back\n"
         "  F1 to F10     chapter 1 to 9, F10 chapter 0\n"
         "  D             print the document " +
         print +
         "\n"
         "  T, Alt-T      write the text to the file named in the status row (code\n"
         "                page 437, CR LF); Alt-T keeps the markup\n"
         "  M             start the menu program ZIRKOMAT and come back\n"
         "  Esc           end; the last screen stays\n"
         "Letter keys act the same with Shift, Ctrl or Alt. A failure rings the bell.\n";
}

}  // namespace viewer_program

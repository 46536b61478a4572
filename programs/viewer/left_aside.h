// What a shown text left aside, told after the viewer has ended: the same
// notes in every build, each main writing them its own way (after the
// program's name and the text's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viewer_program {

struct LeftAside {
  uint32_t unknown = 0;         // characters shown as "¿"
  uint32_t lines_cut = 0;       // lines longer than the viewer holds
  uint32_t lines_left_out = 0;  // lines past the 65,535th of a text read whole
  std::string rest_unread;      // why reading stopped before the end, if it did
};

inline std::vector<std::string> LeftAsideNotes(const LeftAside& left) {
  std::vector<std::string> notes;
  if (left.unknown > 0) {
    notes.push_back(std::to_string(left.unknown) +
                    (left.unknown == 1 ? " character that code page 437 cannot show was"
                                       : " characters that code page 437 cannot show were") +
                    " shown as \"\u00BF\"");
  }
  if (left.lines_cut > 0) {
    notes.push_back(std::to_string(left.lines_cut) +
                    (left.lines_cut == 1 ? " line was" : " lines were") +
                    " longer than the viewer holds and cut short");
  }
  if (left.lines_left_out > 0) {
    notes.push_back("the viewer shows 65535 lines; the last " +
                    std::to_string(left.lines_left_out) + " were left out");
  }
  if (!left.rest_unread.empty()) notes.push_back(left.rest_unread + "; the rest was not read");
  return notes;
}

}  // namespace viewer_program

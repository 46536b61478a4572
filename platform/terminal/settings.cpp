/*
 * Turns environment strings into a Settings value in two stages, a reader that fetches the
 * variables and a parser that only compares the strings it is given.
 */
#include "platform/terminal/settings.h"

#include <cstdlib>
#include <cstring>

namespace terminal {

Settings ParseSettings(const char* highlight, const char* mouse, const char* palette,
                       const char* colorterm) {
  Settings s;
  // The match is exact and case-sensitive, so "Reverse" keeps the default.
  if (highlight != nullptr && std::strcmp(highlight, "reverse") == 0)
    s.highlight = Highlight::kReverse;
  if (highlight != nullptr && std::strcmp(highlight, "bright") == 0)
    s.highlight = Highlight::kBright;
  s.wheel = mouse != nullptr && std::strcmp(mouse, "wheel") == 0;
  s.theme_colours = palette != nullptr && std::strcmp(palette, "terminal") == 0;
  // The null test must come first, since strcmp on a null pointer is undefined.
  s.direct_colour = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                             std::strcmp(colorterm, "24bit") == 0);
  return s;
}

Settings SettingsFromEnvironment() {
  return ParseSettings(std::getenv("ZIRKOMAT_HIGHLIGHT"), std::getenv("ZIRKOMAT_MOUSE"),
                       std::getenv("ZIRKOMAT_PALETTE"), std::getenv("COLORTERM"));
}

}  // namespace terminal

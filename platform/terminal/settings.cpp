#include "platform/terminal/settings.h"

#include <cstdlib>
#include <cstring>

namespace terminal {

Settings ParseSettings(const char* highlight, const char* mouse) {
  Settings s;
  if (highlight != nullptr && std::strcmp(highlight, "reverse") == 0)
    s.highlight = Highlight::kReverse;
  if (highlight != nullptr && std::strcmp(highlight, "bright") == 0)
    s.highlight = Highlight::kBright;
  s.wheel = mouse != nullptr && std::strcmp(mouse, "wheel") == 0;
  return s;
}

Settings SettingsFromEnvironment() {
  return ParseSettings(std::getenv("ZIRKOMAT_HIGHLIGHT"), std::getenv("ZIRKOMAT_MOUSE"));
}

}  // namespace terminal

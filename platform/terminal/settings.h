// The presentation settings a user may opt into, read from the environment
// here and nowhere else. Without them the terminal shows what the PC would.
//
//   ZIRKOMAT_HIGHLIGHT=reverse  attribute bit 7 (the search's match, and any
//                               attribute of 0x80 or more) as reverse video
//   ZIRKOMAT_HIGHLIGHT=bright   attribute bit 7 as a bright background, also
//                               where the document has blinking on (reverse
//                               video on a terminal of fewer than 16 colours)
//   ZIRKOMAT_MOUSE=wheel        the mouse wheel scrolls, three lines a notch,
//                               as Up and Down; the terminal reports the mouse
//                               while the program runs, every other report is
//                               dropped whole
// Any other value is the default.
#pragma once

namespace terminal {

enum class Highlight {
  kAsTheAdapter,  // bit 7 blinks, or is a bright background, as the blink setting says
  kReverse,
  kBright,
};

struct Settings {
  Highlight highlight = Highlight::kAsTheAdapter;
  bool wheel = false;
};

// The settings from the two variables' values (null when unset).
Settings ParseSettings(const char* highlight, const char* mouse);

// The settings from this process's environment.
Settings SettingsFromEnvironment();

}  // namespace terminal

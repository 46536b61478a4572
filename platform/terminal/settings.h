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
//   ZIRKOMAT_PALETTE=terminal   the PC colours as the terminal's own 8 or 16
//                               theme colours, not as the VGA's RGB values
// Any other value is the default.
//
// Also read here: COLORTERM, which a terminal sets to truecolor or 24bit
// when it takes direct (RGB) colour that its terminfo entry may not say.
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
  bool theme_colours = false;  // ZIRKOMAT_PALETTE=terminal
  bool direct_colour = false;  // COLORTERM=truecolor or 24bit
};

// The settings from the variables' values (null when unset).
Settings ParseSettings(const char* highlight, const char* mouse, const char* palette = nullptr,
                       const char* colorterm = nullptr);

// The settings from this process's environment.
Settings SettingsFromEnvironment();

}  // namespace terminal

// What every program's --version prints, as GNU programs print it: the
// name with the toolbox's version, the copyright, and the licence (the MIT
// licence of LICENSE) in one line. TOOLBOX_VERSION is the project's
// version, defined by the build.
#pragma once

#include <string>
#include <string_view>

namespace toolbox {

inline constexpr std::string_view kCopyright = "Copyright (C) 2026 the Zirkomat toolbox developers";
inline constexpr std::string_view kLicense =
    "License MIT: <https://opensource.org/licenses/MIT>. There is NO WARRANTY.";

// "NAME (Zirkomat toolbox) VERSION", the copyright and the licence, each
// line ended by "\n".
inline std::string VersionText(std::string_view program) {
  std::string text(program);
  text += " (Zirkomat toolbox) " TOOLBOX_VERSION "\n";
  text += kCopyright;
  text += "\n";
  text += kLicense;
  text += "\n";
  return text;
}

}  // namespace toolbox

/*
 * Compares, matches and checks file names by scanning their characters, and keeps no state between
 * calls. Letter case is dropped in Fold alone, on which the comparison, the wildcard match and the
 * device test rest. The 8.3 check returns the first fault it meets, so the order of its tests
 * decides which one is reported.
 */
#include "platform/pc/dos_names.h"

#include <array>
#include <utility>

namespace pc {

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// One part (base or extension) of a wildcard match.
bool MatchPart(std::string_view pattern, std::string_view part) {
  size_t j = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (j < part.size()) ++j;
      continue;
    }
    if (j >= part.size() || Fold(p) != Fold(part[j])) return false;
    ++j;
  }
  // A pattern that has run out must have used up the whole part, so an empty one matches only an
  // empty part.
  return j == part.size();
}

std::pair<std::string_view, std::string_view> SplitExtension(std::string_view s) {
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

}  // namespace

bool DosNameEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool DosWildMatch(std::string_view pattern, std::string_view name) {
  if (!HasWildcard(pattern)) return DosNameEqual(pattern, name);
  auto [pbase, pext] = SplitExtension(pattern);
  auto [nbase, next] = SplitExtension(name);
  return MatchPart(pbase, nbase) && MatchPart(pext, next);
}

bool IsDosDeviceName(std::string_view name) {
  // "con .txt" is cut to "con " and then to "con", which is a device.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 5> kFixed = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (std::string_view d : kFixed) {
    if (DosNameEqual(base, d)) return true;
  }
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    std::string_view stem = base.substr(0, 3);
    return DosNameEqual(stem, "COM") || DosNameEqual(stem, "LPT");
  }
  return false;
}

DosNameCheck CheckDosFileName(std::string_view name) {
  auto name_character = [](char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
  };
  if (name.empty()) return {DosNameFault::kEmpty, 0};
  for (size_t i = 0; i < name.size(); ++i) {
    // Dots pass here; their number and place are judged below.
    if (name[i] != '.' && !name_character(name[i])) return {DosNameFault::kCharacter, i};
  }
  if (name[0] == '~') return {DosNameFault::kFirstCharacter, 0};
  const size_t dot = name.find('.');
  const size_t base = dot == std::string_view::npos ? name.size() : dot;
  if (base == 0 || base > 8) return {DosNameFault::kBase, 0};
  if (dot != std::string_view::npos) {
    const size_t ext = name.size() - dot - 1;
    // In "A.B.C" the text after the first dot is 3 long and would pass by length, so a second dot
    // is looked for as well.
    if (ext == 0 || ext > 3 || name.find('.', dot + 1) != std::string_view::npos) {
      return {DosNameFault::kExtension, 0};
    }
  }
  return {};
}

bool IsDosFileName(std::string_view name) {
  return CheckDosFileName(name).fault == DosNameFault::kNone;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == ".") return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    // Where char is signed, bytes of 0x80 and more would be negative and fall below 0x20 without
    // the cast.
    if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' ||
        c == '?') {
      return false;
    }
  }
  return !IsDosDeviceName(name);
}

}  // namespace pc

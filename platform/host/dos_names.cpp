/*
 * Translates DOS file names and paths to host ones and tests names against DOS naming rules.
 * ResolveDosPath walks a path folder by folder, asking FindEntryNoCase for the host spelling of
 * each part, and reports failure in the result's error field. Name comparisons share one ASCII
 * case folding, which wildcard matching and the device name test also use. Nothing is kept between
 * calls, so each lookup sees the folder as it is at that moment.
 */
#include "platform/host/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <vector>

#include "platform/pc/dos.h"

namespace host {

namespace {

// Folds ASCII letters only, whatever the locale; bytes from 80h up must match exactly.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One part (base or extension) of a wildcard match.
bool MatchPart(std::string_view pattern, std::string_view part) {
  size_t j = 0;
  for (char p : pattern) {
    // A star takes the rest of the part, and pattern characters after it are not looked at: "A*B"
    // matches "AXC".
    if (p == '*') return true;
    if (p == '?') {
      if (j < part.size()) ++j;
      continue;
    }
    if (j >= part.size() || Fold(p) != Fold(part[j])) return false;
    ++j;
  }
  return j == part.size();
}

// Splits at the last dot. Without a dot the extension is empty, so "*.*" also matches "README",
// while "*" matches only names with an empty extension.
std::pair<std::string_view, std::string_view> SplitExtension(std::string_view s) {
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

}  // namespace

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

bool DosNameEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

std::optional<std::string> FindEntryNoCase(const std::string& dir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  struct stat st;
  std::string exact = JoinPath(dir, name);
  // The exact spelling wins over other cases. lstat does not follow links, so a dangling link
  // still counts as an entry.
  if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const struct dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // readdir gives no fixed order, so the bytewise smallest match is taken: "readme" finds
    // "README" before "Readme". The name is copied because the next readdir may overwrite it.
    if (DosNameEqual(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  ::closedir(d);
  return best;
}

HostPath ResolveDosPath(std::string_view dos_path) {
  HostPath out;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (Fold(rest[0]) != 'C') {
      out.error = pc::kDosPathNotFound;
      return out;
    }
    // "C:FOO" without a separator stays relative to the current directory.
    rest.remove_prefix(2);
  }
  std::string dir;  // the current directory while empty
  if (!rest.empty() && IsSeparator(rest.front())) dir = "/";

  std::vector<std::string_view> parts;
  size_t start = 0;
  // Running one step past the end pushes the final part too, so parts is never empty: "\A\B.TXT"
  // gives "", "A" and "B.TXT".
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string_view last = parts.back();
  parts.pop_back();
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      // Dot parts stay in the path for the host to resolve, not cancelled as text.
      dir = JoinPath(dir, part);
      continue;
    }
    if (HasWildcard(part)) {
      out.error = pc::kDosPathNotFound;
      return out;
    }
    std::optional<std::string> entry = FindEntryNoCase(dir, part);
    std::string next = JoinPath(dir, entry ? *entry : std::string(part));
    if (!entry || !IsDirectory(next)) {
      out.error = pc::kDosPathNotFound;
      return out;
    }
    dir = std::move(next);
  }
  // An empty path or one ending in a separator names no file.
  if (last.empty()) {
    out.error = pc::kDosPathNotFound;
    return out;
  }
  std::optional<std::string> entry;
  // A missing last part is no error: it keeps its typed spelling, as a wildcard does.
  if (last != "." && last != ".." && !HasWildcard(last)) entry = FindEntryNoCase(dir, last);
  out.name = entry ? *entry : std::string(last);
  out.dir = dir.empty() ? "." : dir;
  out.path = JoinPath(dir, out.name);
  return out;
}

bool DosWildMatch(std::string_view pattern, std::string_view name) {
  if (!HasWildcard(pattern)) return DosNameEqual(pattern, name);
  auto [pbase, pext] = SplitExtension(pattern);
  auto [nbase, next] = SplitExtension(name);
  return MatchPart(pbase, nbase) && MatchPart(pext, next);
}

bool IsDosDeviceName(std::string_view name) {
  // Cutting at the first dot makes "con.tar.gz" a device name too.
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
    if (name[i] != '.' && !name_character(name[i])) return {DosNameFault::kCharacter, i};
  }
  if (name[0] == '~') return {DosNameFault::kFirstCharacter, 0};
  const size_t dot = name.find('.');
  const size_t base = dot == std::string_view::npos ? name.size() : dot;
  if (base == 0 || base > 8) return {DosNameFault::kBase, 0};
  if (dot != std::string_view::npos) {
    const size_t ext = name.size() - dot - 1;
    // The search for a second dot is needed beside the length test: in "A.B.C" the extension
    // counts as three characters, "B.C".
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
  // Refuses two dots in a row anywhere, so "A..B" fails as well.
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    // Without the cast, bytes from 80h up would be negative where char is signed and pass for
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' ||
        c == '?') {
      return false;
    }
  }
  return !IsDosDeviceName(name);
}

}  // namespace host

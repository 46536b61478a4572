/*
 * Turns a DOS path into a host path by walking its components from left to right and looking each
 * one up in the directory reached so far. ResolveDosPath drives the walk, FindEntryNoCase searches
 * one directory and JoinPath builds each longer path. An empty directory string means the current
 * directory and becomes "." only where it is opened or reported. No state is kept between calls.
 */
#include "platform/host/dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "platform/pc/dos.h"

namespace host {

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// stat follows symbolic links, so a link to a directory counts as a directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

std::optional<std::string> FindEntryNoCase(const std::string& dir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  struct stat st;
  std::string exact = JoinPath(dir, name);
  // lstat does not follow links, so a dangling link still counts as an entry.
  if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const struct dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // Keeping the smallest match makes the choice independent of readdir's order: for "readme",
    // "README" wins over "Readme". The entry is copied because the next readdir may overwrite its
    // buffer.
    if (pc::DosNameEqual(entry, name) && (!best || entry < *best)) best = std::string(entry);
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
    // "C:foo" goes on as "foo", "C:\foo" as "\foo".
    rest.remove_prefix(2);
  }
  std::string dir;  // the current directory while empty
  if (!rest.empty() && IsSeparator(rest.front())) dir = "/";

  std::vector<std::string_view> parts;
  size_t start = 0;
  // Running one step past the end also stores the final component, so parts is never empty: "a\b\"
  // gives "a", "b" and "".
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
  if (last.empty()) {
    out.error = pc::kDosPathNotFound;
    return out;
  }
  std::optional<std::string> entry;
  if (last != "." && last != ".." && !HasWildcard(last)) entry = FindEntryNoCase(dir, last);
  out.name = entry ? *entry : std::string(last);
  out.dir = dir.empty() ? "." : dir;
  // Joined with dir, not out.dir: a bare "foo" stays "foo" instead of becoming "./foo".
  out.path = JoinPath(dir, out.name);
  return out;
}

}  // namespace host

// The table unit from the command line, for the tests that hold it against
// other programs' readers and writers (oracle_test.py):
//   oracle_tool write FILE   creates FILE from the lines on standard input
//   oracle_tool read FILE    prints FILE's fields and records in those lines
// Lines: "F NAME TYP SIZE NK" for each field, in order, then "R FLAG =HEX..."
// for each record: FLAG "*" deleted or "-", one "=HEX" per field, the
// value's bytes (DbGet's, or DbPut's) in hexadecimal. Any failure ends the
// tool with its code on standard error and exit code 1.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dbase/dbase.h"

namespace {

[[noreturn]] void Fail(const std::string& what, int code) {
  std::fprintf(stderr, "oracle_tool: %s: code %d\n", what.c_str(), code);
  std::exit(1);
}

std::string Hex(std::string_view s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& s) {
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
  }
  return out;
}

int Write(const char* file) {
  dbase::DbStruktur d{};
  std::vector<std::pair<bool, std::vector<std::string>>> records;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "F") {
      std::string name, typ;
      int size = 0, nk = 0;
      in >> name >> typ >> size >> nk;
      if (d.Felder == dbase::MaxFelder) Fail("too many fields", 0);
      dbase::DbFeld& f = d.Feld[++d.Felder];
      f.Name = name;
      f.Typ = typ[0];
      f.Size = static_cast<uint8_t>(size);
      f.NK = static_cast<uint8_t>(nk);
    } else if (kind == "R") {
      std::string flag, value;
      in >> flag;
      records.emplace_back(flag == "*", std::vector<std::string>{});
      while (in >> value) records.back().second.push_back(Unhex(value.substr(1)));
    }
  }
  dbase::DbPointer p = &d;
  if (int code = dbase::DbCreate(p, file)) Fail("DbCreate", code);
  for (const auto& [deleted, values] : records) {
    dbase::DbBlank(p);
    for (size_t i = 0; i < values.size(); ++i) {
      if (int code = dbase::DbPut(p, static_cast<int>(i) + 1, values[i])) Fail("DbPut", code);
    }
    if (int code = dbase::DbAppend(p)) Fail("DbAppend", code);
    if (deleted) {
      if (int code = dbase::DbDelete(p, d.Recs)) Fail("DbDelete", code);
    }
  }
  dbase::DbClose(p);
  if (int code = host::rt::IOResult()) Fail("DbClose", code);
  return 0;
}

int Read(const char* file) {
  dbase::DbStruktur d{};
  dbase::DbPointer p = &d;
  if (int code = dbase::DbOpen(p, file, host::rt::kOpenRead)) Fail("DbOpen", code);
  for (int i = 1; i <= d.Felder; ++i) {
    const dbase::DbFeld& f = d.Feld[i];
    std::printf("F %s %c %d %d\n", std::string(f.Name.View()).c_str(), f.Typ, f.Size, f.NK);
  }
  dbase::Str255 wert;
  for (int32_t n = 1; n <= dbase::DbRecCount(p); ++n) {
    if (int code = dbase::DbRead(p, n)) Fail("DbRead", code);
    std::printf("R %s", dbase::DbDeleted(p) ? "*" : "-");
    for (int i = 1; i <= d.Felder; ++i) {
      if (int code = dbase::DbGet(p, i, wert)) Fail("DbGet", code);
      std::printf(" =%s", Hex(wert.View()).c_str());
    }
    std::printf("\n");
  }
  dbase::DbClose(p);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
  std::fprintf(stderr, "usage: oracle_tool write|read FILE\n");
  return 2;
}

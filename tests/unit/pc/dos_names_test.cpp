/*
 * Checks the DOS name rules with tables: wildcard matching, equality without regard to ASCII case,
 * device names against plain names, and the strict eight-dot-three check. Each test walks its own
 * rows and names the one that fails, so a new rule usually means a new row. The functions are
 * called directly, and no state passes from one row to the next.
 */
#include "platform/pc/dos_names.h"

#include <gtest/gtest.h>

namespace {

TEST(DosWildMatchTest, MatchesAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // Base and extension match apart, so "*.*" takes README although it has no dot.
  const Case cases[] = {
      {"ADRESSE.DBF", "adresse.dbf", true},  // no wildcard: whole name, any case
      {"ADRESSE.DBF", "ADRESSE.DB", false},
      {"*.DBF", "adresse.dbf", true},
      {"*.DBF", "adresse.dbt", false},
      {"*.*", "ADRESSE.DBF", true},
      {"*.*", "README", true},
      {"*.*", ".profile", true},
      {"*", "README", true},
      {"*", "ADRESSE.DBF", false},        // "*" is the base only: no extension
      {"A*E.DBF", "ANYTHING.DBF", true},  // behind "*" the part is not compared
      {"ADRESSE.DB?", "ADRESSE.DBF", true},
      {"ADRESSE.DB?", "ADRESSE.DB", true},   // "?" may match nothing at the end
      {"ADRESSE.D?F", "ADRESSE.DF", false},  // but not in the middle
      {"?DRESSE.DBF", "XDRESSE.DBF", true},
      {"ADRESSE.???", "ADRESSE.DBFX", false},
      {"A?", "ABC", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::DosWildMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

// Only the ASCII letters fold: other bytes compare as they are.
TEST(DosNamesTest, NamesEqualButForAsciiCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // '@' (0x40) and '`' (0x60) differ by 0x20 just as 'A' and 'a' do, so a fold that flips that bit
  // without a range check fails the last two rows.
  const Case cases[] = {
      {"HANDBUCH.TXT", "handbuch.txt", true},
      {"Zirkomat", "ZIRKOMAT", true},
      {"A.TXT", "A.TXT ", false},
      {"", "", true},
      {"\x84", "\x8E", false},          // code page 437 a and A umlaut
      {"\xC3\xA4", "\xC3\x84", false},  // UTF-8 a and A umlaut
      {"@[`{", "`{@[", false},          // the bytes next to the letters
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::DosNameEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(DosNamesTest, DeviceAndPlainNames) {
  struct Case {
    const char* name;
    bool device;
    bool plain;
  };
  // Device and plain are not opposites: the empty name, paths and wildcards are neither. A port's
  // number is a single digit from 1 to 9, so COM0 and COM10 are ordinary names.
  const Case cases[] = {
      {"HANDBUCH.TXT", false, true},
      {"handbuch.txt", false, true},
      {"CON", true, false},
      {"con.txt", true, false},
      {"Nul", true, false},
      {"PRN.", true, false},
      {"AUX.DAT", true, false},
      {"COM1", true, false},
      {"com9.log", true, false},
      {"LPT1.DOC", true, false},
      {"lpt9", true, false},
      {"CLOCK$", true, false},
      {"clock$.x", true, false},
      {"CON .TXT", true, false},  // blanks behind the base do not count
      {"COM0", false, true},
      {"COM10", false, true},
      {"CONSOLE.TXT", false, true},
      {"LPT", false, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"a..b", false, false},
      {"../x.txt", false, false},
      {"sub/x.txt", false, false},
      {"sub\\x.txt", false, false},
      {"C:x.txt", false, false},
      {"*.txt", false, false},
      {"x?.txt", false, false},
      {"tab\tname", false, false},
      {".profile", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::IsDosDeviceName(c.name), c.device) << '"' << c.name << '"';
    EXPECT_EQ(pc::IsPlainFileName(c.name), c.plain) << '"' << c.name << '"';
  }
  // The length 3 carries the NUL into the view; the bare literal would end at "a" and pass as
  // plain.
  EXPECT_FALSE(pc::IsPlainFileName(std::string_view("a\0b", 3)));
}

TEST(DosNamesTest, OnlyEightDotThreeNamesAreDosFileNames) {
  using F = pc::DosNameFault;
  // The dot is optional, but once there it needs one to three characters behind it and no second
  // dot: README passes, "A." and "A.B.C" do not. '~' is refused in first place only, so
  // PROGRA~1.EXE passes.
  const struct {
    std::string name;
    F fault;
    // Zero-based index of the offending byte, compared for kCharacter rows alone; the 0 in other
    // rows claims nothing.
    size_t at;
  } cases[] = {
      {"HANDBUCH.TXT", F::kNone, 0},     {"a.b", F::kNone, 0},
      {"README", F::kNone, 0},           {"PROGRA~1.EXE", F::kNone, 0},
      {"!#$%&'()-", F::kBase, 0},  // nine characters
      {"@^_`{}~.1", F::kNone, 0},        {"", F::kEmpty, 0},
      {".bashrc", F::kBase, 0},          {"~", F::kFirstCharacter, 0},
      {"~X.TXT", F::kFirstCharacter, 0}, {"A B", F::kCharacter, 1},
      {"A.TXTX", F::kExtension, 0},      {"A.", F::kExtension, 0},
      {"A.B.C", F::kExtension, 0},       {"NEUNZEHN9.TXT", F::kBase, 0},
      {"A\x7F", F::kCharacter, 1},       {"\x84RGER.TXT", F::kCharacter, 0},
      {"TAB\t.TXT", F::kCharacter, 3},   {"A/B", F::kCharacter, 1},
      {"A*.TXT", F::kCharacter, 1},      {"A+B", F::kCharacter, 1},
  };
  for (const auto& c : cases) {
    const pc::DosNameCheck check = pc::CheckDosFileName(c.name);
    EXPECT_EQ(check.fault, c.fault) << '"' << c.name << '"';
    if (c.fault == F::kCharacter) {
      EXPECT_EQ(check.at, c.at) << '"' << c.name << '"';
    }
    // The short form must agree with the detailed check on every row.
    EXPECT_EQ(pc::IsDosFileName(c.name), c.fault == F::kNone) << '"' << c.name << '"';
  }
}

}  // namespace

/*
 * Checks the file lookup by name against a folder with ordinary, read-only, hidden and long-named
 * files and two directories. The folder is filled once, then one table of names and expected
 * answers is run through FileExist.
 */
#include "dbase/disk.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

class FileExistTest : public test::TempDirTest {};

TEST_F(FileExistTest, Cases) {
  // Exactly the 79 characters that count, so the same name with XYZ appended is cut back to this
  // file and found.
  const std::string long_name(79, 'L');
  test::WriteFile("ADRESSE.DBF", {});
  test::WriteFile("kunden.dbf", test::BytesOf("x"));
  test::WriteFile("NURLESEN.DBF", {}, 0444);
  test::WriteFile(".versteckt", {});
  test::WriteFile(long_name, {});
  test::MakeDir("ORDNER.DBF");
  test::MakeDir("Sub");
  test::WriteFile("Sub/Innen.dbf", {});

  struct Case {
    std::string name;
    bool exists;
  };
  const Case cases[] = {
      {"ADRESSE.DBF", true},
      {"adresse.dbf", true},  // any case
      {"KUNDEN.DBF", true},
      {"NURLESEN.DBF", true},  // read-only
      {".VERSTECKT", true},    // hidden
      {"ORDNER.DBF", false},   // a directory is no file
      {"FEHLT.DBF", false},
      {"*.DBF", false},  // wildcards never count, though files match
      {"ADRESSE.DB?", false},
      {"?DRESSE.DBF", false},
      {"SUB\\INNEN.DBF", true},
      {"sub/innen.dbf", true},
      {"FEHLT\\INNEN.DBF", false},
      {long_name, true},
      {long_name + "XYZ", true},  // only the first 79 characters count
      {"", false},
  };
  // The quotes keep the empty name visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(disk::FileExist(c.name), c.exists) << '"' << c.name << '"';
}

}  // namespace

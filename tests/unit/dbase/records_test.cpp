// The table unit's records: opening a table, reading, writing, appending
// and deleting records, the fields' values by type, what a damaged file
// gets, and the code page helper.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dbase/codepage.h"
#include "dbase/dbase.h"
#include "tests/support/test_support.h"

namespace {

namespace rt = host::rt;
using dbase::DbPointer;
using dbase::DbStruktur;
using test::Bytes;
using test::ReadFile;

// The name is a std::string here because the random test builds its names at run time.
struct FeldAngabe {
  std::string name;
  char typ;
  uint8_t size;
  uint8_t nk;
};

// Holds one descriptor that all helpers work on. Each test may create, close and reopen tables
// with it, but has to close one before the next Create or Open, since both overwrite the
// descriptor.
class RecordsTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::memset(&d_, 0xA5, sizeof d_);
  }
  void TearDown() override {
    // A table left open is closed first, so the two checks that follow catch blocks and files that
    // DbClose itself failed to release.
    if (rt::IsOpen(d_.Datei)) dbase::DbClose(&d_);
    EXPECT_EQ(rt::LiveBlocks(), 0u);
    EXPECT_EQ(rt::OpenFiles(), 0);
    TempDirTest::TearDown();
  }

  // Creates name with the fields, open.
  void Create(const std::vector<FeldAngabe>& felder, const std::string& name = "T.DBF") {
    // The filler wipes file and buffer pointer too; with a table still open, both would be lost
    // and the checks in TearDown would fail.
    std::memset(&d_, 0xA5, sizeof d_);
    d_.Felder = static_cast<uint16_t>(felder.size());
    for (size_t i = 0; i < felder.size(); ++i) {
      dbase::DbFeld& f = d_.Feld[static_cast<int>(i) + 1];
      f.Name = felder[i].name;
      f.Typ = felder[i].typ;
      f.Size = felder[i].size;
      f.NK = felder[i].nk;
    }
    DbPointer p = &d_;
    // A failed ASSERT leaves this helper but not the calling test, which then runs on.
    ASSERT_EQ(dbase::DbCreate(p, name), 0);
  }

  int16_t Open(const std::string& name = "T.DBF", uint8_t zugriff = rt::kOpenRead) {
    // A different filler from the one in Create, so whatever the test finds afterwards must come
    // from the file and not from the descriptor that wrote it.
    std::memset(&d_, 0x5A, sizeof d_);
    DbPointer p = &d_;
    return dbase::DbOpen(p, name, zugriff);
  }

  // Appends one record of the values, field by field.
  void Append(const std::vector<std::string>& werte, bool geloescht = false) {
    // Clears the buffer of the record before, so fields for which no value is given end up blank.
    dbase::DbBlank(&d_);
    for (size_t i = 0; i < werte.size(); ++i) {
      ASSERT_EQ(dbase::DbPut(&d_, static_cast<int>(i) + 1, werte[i]), 0) << werte[i];
    }
    ASSERT_EQ(dbase::DbAppend(&d_), 0);
    if (geloescht) {
      // A record is appended undeleted and marked afterwards; Recs is then the number of the
      // record just added.
      ASSERT_EQ(dbase::DbDelete(&d_, d_.Recs), 0);
    }
  }

  std::string Get(int nr) {
    dbase::Str255 wert;
    EXPECT_EQ(dbase::DbGet(&d_, nr, wert), 0);
    return std::string(wert.View());
  }

  // The bytes of field nr in the record buffer.
  std::string Raw(int nr) {
    // Byte 0 of the buffer is the deletion flag and Off counts from behind it, hence the + 1. The
    // value is returned at full width with its padding, unlike that of Get.
    const dbase::DbFeld& f = d_.Feld[nr];
    return std::string(reinterpret_cast<const char*>(d_.Buff) + 1 + f.Off, f.Size);
  }

  void SetDateForTest(uint16_t year, uint8_t month, uint8_t day) {
    rt::SetDateSource([=] { return rt::Date{year, month, day}; });
  }

  DbStruktur d_;
};

// Offsets are 0, 20, 28 and 36, and the record is 38 bytes long with its flag.
const std::vector<FeldAngabe> kAdresse = {
    {"NAME", 'C', 20, 0}, {"BETRAG", 'N', 8, 2}, {"SEIT", 'D', 8, 0}, {"AKTIV", 'L', 1, 0}};

// Each type's rule, from the value given to the bytes in the record and the
// value read back.
TEST_F(RecordsTest, ValuesByType) {
  struct Case {
    FeldAngabe feld;
    const char* wert;
    int16_t result;     // of DbPut
    const char* bytes;  // the field afterwards; the field is "#...#" before
    const char* back;   // DbGet afterwards
  };
  // Numbers are rounded in decimal, with halves going away from zero: 1.005 gives 1.01, which
  // binary floating point would miss, and -0.004 gives 0.00 without a sign. A result too wide is
  // refused, not cut: 99999.995 would become 100000.00, nine characters for a field of eight. Text
  // is cut instead. Blank input empties a field of any type.
  const Case cases[] = {
      {{"C", 'C', 5, 0}, "abc", 0, "abc  ", "abc"},
      {{"C", 'C', 5, 0}, "  x", 0, "  x  ", "  x"},
      {{"C", 'C', 5, 0}, "abcdefg", 0, "abcde", "abcde"},
      {{"C", 'C', 5, 0}, "", 0, "     ", ""},
      {{"C", 'C', 5, 0}, "\x81\xe1\x94", 0, "\x81\xe1\x94  ", "\x81\xe1\x94"},
      {{"N", 'N', 8, 2}, "12.5", 0, "   12.50", "12.50"},
      {{"N", 'N', 8, 2}, " +7 ", 0, "    7.00", "7.00"},
      {{"N", 'N', 8, 2}, "-3", 0, "   -3.00", "-3.00"},
      {{"N", 'N', 8, 2}, ".5", 0, "    0.50", "0.50"},
      {{"N", 'N', 8, 2}, "1.005", 0, "    1.01", "1.01"},
      {{"N", 'N', 8, 2}, "-1.005", 0, "   -1.01", "-1.01"},
      {{"N", 'N', 8, 2}, "9.995", 0, "   10.00", "10.00"},
      {{"N", 'N', 8, 2}, "-0.004", 0, "    0.00", "0.00"},
      {{"N", 'N', 8, 2}, "00012.3", 0, "   12.30", "12.30"},
      {{"N", 'N', 8, 2}, "99999.99", 0, "99999.99", "99999.99"},
      {{"N", 'N', 8, 2}, "99999.995", dbase::DbFalscherWert, "########", "########"},
      {{"N", 'N', 8, 2}, "-9999.99", 0, "-9999.99", "-9999.99"},
      {{"N", 'N', 8, 2}, "-10000", dbase::DbFalscherWert, "########", "########"},
      {{"N", 'N', 8, 2}, "abc", dbase::DbFalscherWert, "########", "########"},
      {{"N", 'N', 8, 2}, "1e5", dbase::DbFalscherWert, "########", "########"},
      {{"N", 'N', 8, 2}, ".", dbase::DbFalscherWert, "########", "########"},
      {{"N", 'N', 8, 2}, "1.2.3", dbase::DbFalscherWert, "########", "########"},
      {{"N", 'N', 8, 2}, "- 1", dbase::DbFalscherWert, "########", "########"},
      {{"N", 'N', 8, 2}, "   ", 0, "        ", ""},
      {{"N", 'N', 4, 0}, "0042", 0, "  42", "42"},
      {{"N", 'N', 4, 0}, "2.5", 0, "   3", "3"},
      {{"N", 'N', 4, 0}, "-2.5", 0, "  -3", "-3"},
      {{"N", 'N', 4, 0}, "-999", 0, "-999", "-999"},
      {{"N", 'N', 4, 0}, "12345", dbase::DbFalscherWert, "####", "####"},
      {{"N", 'N', 4, 0}, "0", 0, "   0", "0"},
      {{"D", 'D', 8, 0}, "20240229", 0, "20240229", "20240229"},
      {{"D", 'D', 8, 0}, "20000229", 0, "20000229", "20000229"},
      {{"D", 'D', 8, 0}, "19000229", dbase::DbFalscherWert, "########", "########"},
      {{"D", 'D', 8, 0}, "20230229", dbase::DbFalscherWert, "########", "########"},
      {{"D", 'D', 8, 0}, "20241301", dbase::DbFalscherWert, "########", "########"},
      {{"D", 'D', 8, 0}, "2024-2-9", dbase::DbFalscherWert, "########", "########"},
      {{"D", 'D', 8, 0}, "", 0, "        ", ""},
      {{"L", 'L', 1, 0}, "t", 0, "T", "T"},
      {{"L", 'L', 1, 0}, "Y", 0, "T", "T"},
      {{"L", 'L', 1, 0}, "n", 0, "F", "F"},
      {{"L", 'L', 1, 0}, "F", 0, "F", "F"},
      {{"L", 'L', 1, 0}, "?", 0, "?", "?"},
      {{"L", 'L', 1, 0}, "", 0, " ", ""},
      {{"L", 'L', 1, 0}, "x", dbase::DbFalscherWert, "#", "#"},
      {{"L", 'L', 1, 0}, "TT", dbase::DbFalscherWert, "#", "#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.feld.typ) + " \"" + c.wert + "\"");
    // The narrow fields on either side show a write that leaves its own field.
    Create({{"VOR", 'C', 2, 0}, c.feld, {"NACH", 'C', 2, 0}});
    // The marks tell a refused value from a blank one: a refused DbPut must leave the field as it
    // was and not clear it.
    std::memset(d_.Buff, '#', d_.RSize);
    EXPECT_EQ(dbase::DbPut(&d_, 2, c.wert), c.result);
    EXPECT_EQ(Raw(2), c.bytes);
    EXPECT_EQ(Raw(1), "##");
    EXPECT_EQ(Raw(3), "##");
    // DbGet does not check what it finds, so after a refused value the marks come back as they
    // stand.
    EXPECT_EQ(Get(2), c.back);
    dbase::DbClose(&d_);
  }
}

// Reading a foreign writer's bytes: an L field of Y or N, a numeric with
// leading zeros, 0 bytes behind a character value.
TEST_F(RecordsTest, GetTakesWhatOtherWritersLeave) {
  Create({{"C", 'C', 4, 0}, {"N", 'N', 5, 0}, {"L", 'L', 1, 0}});
  // Eleven bytes, just as long as the record: the blank flag, "ab" with two 0 bytes, "  007" and
  // "y". The array's own terminator is not copied.
  const char bytes[] = " ab\0\0  007y";
  std::memcpy(d_.Buff, bytes, d_.RSize);
  EXPECT_EQ(Get(1), "ab");
  EXPECT_EQ(Get(2), "007");
  EXPECT_EQ(Get(3), "T");
}

TEST_F(RecordsTest, AppendedRecordsReadBackAfterReopening) {
  SetDateForTest(2031, 7, 9);
  Create(kAdresse);
  Append({"Müller", "12.5", "20240229", "T"});
  // The second record is deleted after its append; it keeps its place and its number, and is still
  // counted.
  Append({"Schmidt", "-3", "", "F"}, true);
  Append({"", "", "19991231", "?"});
  EXPECT_EQ(dbase::DbRecCount(&d_), 3);
  dbase::DbClose(&d_);
  EXPECT_EQ(rt::IOResult(), 0);

  const auto file = ReadFile("T.DBF");
  ASSERT_TRUE(file);
  // The header is 161 bytes and a record 38, so three records and the end marker make 276.
  const size_t header = 32 * 4 + 33, record = 1 + 20 + 8 + 8 + 1;
  ASSERT_EQ(file->size(), header + 3 * record + 1);
  EXPECT_EQ((*file)[1], 131);  // the close's date
  EXPECT_EQ((*file)[2], 7);
  EXPECT_EQ((*file)[3], 9);
  EXPECT_EQ((*file)[4], 3);  // the count
  EXPECT_EQ(file->back(), 0x1A);
  // Offset 199, the flag of the second record.
  EXPECT_EQ((*file)[header + record], '*');
  const std::string first(file->begin() + header, file->begin() + header + record);
  // The text goes in as the bytes given, without conversion: the umlaut takes two in UTF-8, so the
  // name is 7 bytes long and 13 blanks fill it up to 20.
  EXPECT_EQ(first, std::string(" Müller") + std::string(13, ' ') + "   12.5020240229T");

  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(d_.Felder, 4);
  EXPECT_EQ(d_.Feld[2].Typ, 'N');
  EXPECT_EQ(d_.Feld[2].NK, 2);
  // 20 for NAME and 8 for BETRAG. The file holds no offsets that the test checks; opening has to
  // arrive at the same values as creating did.
  EXPECT_EQ(d_.Feld[3].Off, 28);
  EXPECT_EQ(d_.RSize, record);
  EXPECT_EQ(d_.HdSize, header + 1);
  EXPECT_EQ(d_.J, 131);
  EXPECT_EQ(dbase::DbRecCount(&d_), 3);
  // A field is found in any case but only by its whole name; 0 means there is none.
  EXPECT_EQ(dbase::DbFeldNr(&d_, "betrag"), 2);
  EXPECT_EQ(dbase::DbFeldNr(&d_, "BETRA"), 0);
  const std::vector<std::vector<std::string>> want = {
      {"Müller", "12.50", "20240229", "T"},
      {"Schmidt", "-3.00", "", "F"},
      {"", "", "19991231", "?"},
  };
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(dbase::DbRead(&d_, n), 0);
    EXPECT_EQ(d_.FPos, n);
    EXPECT_EQ(dbase::DbDeleted(&d_), n == 2);
    for (int f = 1; f <= 4; ++f) EXPECT_EQ(Get(f), want[n - 1][f - 1]) << n << "/" << f;
  }
  dbase::DbClose(&d_);
  EXPECT_EQ(ReadFile("T.DBF"), file) << "a read-only table is left as it was";
}

// Mixes changes to the record in the buffer with changes to other records, to show that DbDelete
// and DbRecall reach the file by number and touch the buffer only for the current record.
TEST_F(RecordsTest, WriteDeleteAndRecallChangeOnlyTheirRecord) {
  Create(kAdresse);
  Append({"A", "1", "", "T"});
  Append({"B", "2", "", "T"});
  Append({"C", "3", "", "T"});
  dbase::DbClose(&d_);
  SetDateForTest(2030, 1, 2);
  ASSERT_EQ(Open("T.DBF", rt::kOpenReadWrite), 0);
  ASSERT_EQ(dbase::DbRead(&d_, 2), 0);
  ASSERT_EQ(dbase::DbPut(&d_, 1, "Bneu"), 0);
  // DbPut changed the buffer alone; this is the step that brings the new name into the file.
  ASSERT_EQ(dbase::DbWrite(&d_, 2), 0);
  ASSERT_EQ(dbase::DbDelete(&d_, 2), 0);
  EXPECT_TRUE(dbase::DbDeleted(&d_)) << "the current record's flag follows";
  ASSERT_EQ(dbase::DbDelete(&d_, 3), 0);
  ASSERT_EQ(dbase::DbRecall(&d_, 3), 0);
  ASSERT_EQ(dbase::DbDelete(&d_, 1), 0);
  // The recall of record 3 in between would have cleared this flag if it had worked on the buffer
  // regardless of the number.
  EXPECT_TRUE(dbase::DbDeleted(&d_)) << "record 2 is still in the buffer";
  dbase::DbClose(&d_);

  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(d_.J, 130);
  EXPECT_EQ(d_.M, 1);
  EXPECT_EQ(d_.T, 2);
  const char* names[] = {"A", "Bneu", "C"};
  const bool deleted[] = {true, true, false};
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(dbase::DbRead(&d_, n), 0);
    EXPECT_EQ(Get(1), names[n - 1]);
    EXPECT_EQ(Get(2), std::to_string(n) + ".00");
    EXPECT_EQ(dbase::DbDeleted(&d_), deleted[n - 1]);
  }
}

TEST_F(RecordsTest, AppendAfterReopeningContinuesTheTable) {
  Create({{"N", 'C', 3, 0}});
  Append({"eins"});
  dbase::DbClose(&d_);
  ASSERT_EQ(Open("T.DBF", rt::kOpenReadWrite), 0);
  Append({"zwei"});
  EXPECT_EQ(d_.FPos, 2);
  dbase::DbClose(&d_);
  // Two records of 4 bytes and a single end marker, 74 bytes in all: the second append has to
  // overwrite the old marker, or it would stand between the records.
  EXPECT_EQ(ReadFile("T.DBF")->size(), 32u + 32 + 1 + 2 * 4 + 1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(dbase::DbRecCount(&d_), 2);
  ASSERT_EQ(dbase::DbRead(&d_, 2), 0);
  // "zwei" is cut to the 3 characters of the field.
  EXPECT_EQ(Get(1), "zwe");
}

TEST_F(RecordsTest, ReadOnlyTableRefusesEveryWrite) {
  Create(kAdresse);
  Append({"A", "1", "", "T"});
  dbase::DbClose(&d_);
  const auto before = ReadFile("T.DBF");
  ASSERT_EQ(Open(), 0);
  // The access chosen at the open decides: all four calls give 5 before they change the count or
  // set Modi, so the close has nothing to write either.
  EXPECT_EQ(dbase::DbAppend(&d_), 5);
  EXPECT_EQ(dbase::DbWrite(&d_, 1), 5);
  EXPECT_EQ(dbase::DbDelete(&d_, 1), 5);
  EXPECT_EQ(dbase::DbRecall(&d_, 1), 5);
  EXPECT_EQ(dbase::DbRecCount(&d_), 1);
  EXPECT_FALSE(d_.Modi);
  dbase::DbClose(&d_);
  EXPECT_EQ(ReadFile("T.DBF"), before);
  // A file its owner may not write opens for reading only.
  test::Chmod("T.DBF", 0444);
  // The refused open leaves the descriptor closed, so the next one may use it at once.
  EXPECT_EQ(Open("T.DBF", rt::kOpenReadWrite), 5);
  EXPECT_EQ(Open("T.DBF", rt::kOpenRead), 0);
}

TEST_F(RecordsTest, NumbersOutOfRange) {
  Create(kAdresse);
  Append({"A", "1", "", "T"});
  // 2 is the first number behind the single record. The largest number times 38 bytes no longer
  // fits in 32 bits, so a record number has to be checked before its position is worked out.
  for (int32_t n : {0, -1, 2, INT32_MAX}) {
    EXPECT_EQ(dbase::DbRead(&d_, n), dbase::DbKeinSatz) << n;
    EXPECT_EQ(dbase::DbWrite(&d_, n), dbase::DbKeinSatz) << n;
    EXPECT_EQ(dbase::DbDelete(&d_, n), dbase::DbKeinSatz) << n;
  }
  dbase::Str255 wert;
  // 5 is one past the table's four fields, 51 one past the descriptor's array.
  for (int f : {0, -1, 5, 51}) {
    EXPECT_EQ(dbase::DbGet(&d_, f, wert), dbase::DbKeinFeld) << f;
    EXPECT_EQ(dbase::DbPut(&d_, f, "x"), dbase::DbKeinFeld) << f;
  }
  // A field the caller moved or widened past the record buffer.
  d_.Feld[1].Size = 200;
  EXPECT_EQ(dbase::DbPut(&d_, 1, std::string(200, 'x')), dbase::DbKeinFeld);
  d_.Feld[1].Size = 20;
  d_.Feld[4].Off = 100;
  EXPECT_EQ(dbase::DbGet(&d_, 4, wert), dbase::DbKeinFeld);
  // Back to the true offset, 20 + 8 + 8, so that the date's size is the one thing wrong in the
  // next check.
  d_.Feld[4].Off = 36;
  d_.Feld[3].Size = 4;  // a date must be 8
  EXPECT_EQ(dbase::DbPut(&d_, 3, "20240101"), dbase::DbFalscherWert);
  dbase::DbClose(&d_);
  // Every routine on a table that is not open.
  EXPECT_EQ(dbase::DbRead(&d_, 1), rt::kFileNotOpen);
  EXPECT_EQ(dbase::DbAppend(&d_), rt::kFileNotOpen);
  EXPECT_EQ(dbase::DbGet(&d_, 1, wert), rt::kFileNotOpen);
  EXPECT_EQ(dbase::DbPut(&d_, 1, "x"), rt::kFileNotOpen);
  // DbRecCount has no way to return a code and answers 0 for a closed table.
  EXPECT_EQ(dbase::DbRecCount(&d_), 0);
}

// A read that fails or stops short is reported, never a partial record.
TEST_F(RecordsTest, FailedReadLeavesABlankBuffer) {
  Create({{"N", 'C', 10, 0}});
  Append({"erster"});
  Append({"zweiter"});
  dbase::DbClose(&d_);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(dbase::DbRead(&d_, 1), 0);
  // Reads are counted from UseFaults on, so the good read of record 1 is not among them. The first
  // counted one delivers 4 of 11 bytes, the second fails with 152, the third works.
  faults_.short_read[1] = 4;
  faults_.read[2] = 152;
  UseFaults();
  EXPECT_EQ(dbase::DbRead(&d_, 2), rt::kShortRead);
  EXPECT_EQ(Get(1), "");
  // The number stays that of the last record read whole, although the buffer is blank by now.
  EXPECT_EQ(d_.FPos, 1);
  EXPECT_EQ(dbase::DbRead(&d_, 2), 152);
  EXPECT_EQ(dbase::DbRead(&d_, 2), 0);
  EXPECT_EQ(Get(1), "zweiter");
  rt::SetFaults(nullptr);
}

// A full disk during an append: the count grows only by records that were
// written whole.
TEST_F(RecordsTest, FailedAppendCountsOnlyWholeRecords) {
  Create({{"N", 'C', 10, 0}});
  // An append writes the record and then the end marker. The first one stops after its record, so
  // the second one's record is write 2 and its marker write 3.
  faults_.short_write[1] = 5;  // the first record stops short
  faults_.short_write[3] = 0;  // the next one's end marker is not written
  UseFaults();
  dbase::DbBlank(&d_);
  dbase::DbPut(&d_, 1, "halb");
  EXPECT_EQ(dbase::DbAppend(&d_), rt::kShortWrite);
  EXPECT_EQ(d_.Recs, 0);
  dbase::DbPut(&d_, 1, "ganz");
  EXPECT_EQ(dbase::DbAppend(&d_), rt::kShortWrite);
  // The second append reports a short write and still counts, because its record arrived whole and
  // just the marker is missing. It also started where the fragment of the first began, so nothing
  // of "halb" remains.
  EXPECT_EQ(d_.Recs, 1);
  EXPECT_EQ(d_.FPos, 1);
  rt::SetFaults(nullptr);
  dbase::DbClose(&d_);
  // The missing end marker does not keep the table from opening.
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(dbase::DbRecCount(&d_), 1);
  ASSERT_EQ(dbase::DbRead(&d_, 1), 0);
  EXPECT_EQ(Get(1), "ganz");
}

// Damaged and foreign files: each fault gets its code, and a failed open
// leaves no file open and no block.
TEST_F(RecordsTest, DamagedTablesAreRefusedWithTheirFault) {
  Create({{"NAME", 'C', 10, 0}, {"ZAHL", 'N', 5, 1}, {"TAG", 'D', 8, 0}, {"JA", 'L', 1, 0}});
  Append({"a", "1", "20240101", "T"});
  Append({"b", "2", "20240102", "F"});
  dbase::DbClose(&d_);
  // The undamaged table has a header of 161 bytes and two records of 25. It is opened once
  // unchanged, so that each refusal below can be put down to its patch.
  const Bytes good = *ReadFile("T.DBF");
  const size_t header = 32 * 4 + 33;
  ASSERT_EQ(Open(), 0);
  dbase::DbClose(&d_);

  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint8_t>> patch;  // offset, byte
    size_t cut;                                     // length kept, 0: all
    int16_t result;
  };
  // Descriptors start at 32, 64, 96 and 128, with the type at + 11, the size at + 16 and the
  // decimals at + 17. A header length must be 33 plus a multiple of 32 here, so 100 ends inside a
  // descriptor. The record length has to equal 1 plus the sizes, 25, hence 26 and 24. Cutting 2
  // bytes takes the end marker and the last byte of record 2.
  const Case cases[] = {
      {"memo version", {{0, 0x83}}, 0, dbase::DbKeineTabelle},
      {"dBASE IV version", {{0, 0x04}}, 0, dbase::DbKeineTabelle},
      {"text file", {{0, 'H'}}, 0, dbase::DbKeineTabelle},
      {"header cut short", {}, 20, rt::kShortRead},
      {"descriptors cut short", {}, 100, rt::kShortRead},
      {"header length 32", {{8, 32}, {9, 0}}, 0, dbase::DbKopfFehler},
      {"header length 0", {{8, 0}, {9, 0}}, 0, dbase::DbKopfFehler},
      {"header length ends in a descriptor", {{8, 100}, {9, 0}}, 0, dbase::DbKopfFehler},
      {"no terminator", {{header - 1, 0x20}}, 0, dbase::DbKopfFehler},
      {"header longer than the file", {{8, 0xFF}, {9, 0xFF}}, 0, dbase::DbKopfFehler},
      {"memo field", {{32 + 11, 'M'}}, 0, dbase::DbFeldFehler},
      {"lower-case type", {{32 + 11, 'c'}}, 0, dbase::DbFeldFehler},
      {"character field of size 0", {{32 + 16, 0}}, 0, dbase::DbFeldFehler},
      {"date of 10", {{96 + 16, 10}}, 0, dbase::DbFeldFehler},
      {"logical of 2", {{128 + 16, 2}}, 0, dbase::DbFeldFehler},
      {"decimals as wide as the number", {{64 + 17, 5}}, 0, dbase::DbFeldFehler},
      {"record length too long", {{10, 26}}, 0, dbase::DbSatzFehler},
      {"record length too short", {{10, 24}}, 0, dbase::DbSatzFehler},
      {"count beyond the file", {{4, 3}}, 0, dbase::DbAnzahlFehler},
      {"last record cut", {}, good.size() - 2, dbase::DbAnzahlFehler},
      {"count of 2^32 - 1", {{4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}}, 0, dbase::DbAnzahlFehler},
      {"empty file", {}, 1, rt::kShortRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = good;
    for (auto [at, byte] : c.patch) bytes[at] = byte;
    // 0 already means that the whole file is kept, so 1 stands for the empty file.
    if (c.cut) bytes.resize(c.cut == 1 ? 0 : c.cut);
    test::WriteFile("X.DBF", bytes);
    rt::SetInOutRes(2);
    // Opened for writing on purpose: even then a refused table must keep every byte.
    EXPECT_EQ(Open("X.DBF", rt::kOpenReadWrite), c.result);
    EXPECT_FALSE(rt::IsOpen(d_.Datei));
    EXPECT_EQ(rt::LiveBlocks(), 0u);
    EXPECT_EQ(rt::OpenFiles(), 0);
    EXPECT_EQ(rt::IOResult(), 0);
    EXPECT_EQ(ReadFile("X.DBF"), bytes) << "left as it was";
  }

  // 51 fields, more than a descriptor holds.
  Bytes wide(32 + 51 * 32 + 1, 0);
  // Keeps the other rules, with 1665 bytes of header, a record length of 1 + 51 and the terminator
  // in the last byte, so that the number of fields is the one reason to refuse it.
  wide[0] = 3;
  wide[8] = static_cast<uint8_t>(wide.size());
  wide[9] = static_cast<uint8_t>(wide.size() >> 8);
  wide[10] = 52;
  for (int i = 0; i < 51; ++i) {
    wide[32 + 32 * i] = 'F';
    wide[32 + 32 * i + 11] = 'C';
    wide[32 + 32 * i + 16] = 1;
  }
  wide.back() = 0x0D;
  test::WriteFile("WIDE.DBF", wide);
  EXPECT_EQ(Open("WIDE.DBF"), dbase::DbZuVieleFelder);

  test::MakeDir("ORDNER.DBF");
  ASSERT_EQ(::mkfifo("ROHR.DBF", 0644), 0);  // opened without waiting for a writer
  // 2 stands for a missing file, 3 for a missing directory or a wildcard, and 5 for a directory, a
  // pipe or a device name.
  const std::pair<const char*, int16_t> names[] = {
      {"FEHLT.DBF", 2}, {"FEHLT\\T.DBF", 3}, {"ORDNER.DBF", 5}, {"ROHR.DBF", 5},
      {"NUL", 5},       {"con.dbf", 5},      {"*.DBF", 3},
  };
  for (auto [name, result] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Open(name), result);
    EXPECT_FALSE(rt::IsOpen(d_.Datei));
  }
  ASSERT_EQ(Open(), 0);
  DbPointer p = &d_;
  EXPECT_EQ(dbase::DbOpen(p, "T.DBF", rt::kOpenRead), dbase::DbSchonOffen);
  // The one block is the buffer of the table opened first; the refused call has neither replaced
  // it nor added another.
  EXPECT_EQ(rt::LiveBlocks(), 1u);
}

// A table written by another program with a longer header (room behind
// the terminator) and no end-of-file marker opens as well.
TEST_F(RecordsTest, OpensAHeaderWithRoomBehindTheTerminator) {
  // The header length is 328 while the terminator already stands at byte 64. Opening must accept
  // the gap and still look for the records at 328, not at 65.
  Bytes b(32 + 32 + 1 + 263, 0);
  b[0] = 3;
  b[4] = 1;
  b[8] = static_cast<uint8_t>(b.size());
  b[9] = static_cast<uint8_t>(b.size() >> 8);
  b[10] = 4;
  std::memcpy(&b[32], "WORT", 4);
  b[32 + 11] = 'C';
  b[32 + 16] = 3;
  b[64] = 0x0D;
  // The leading blank is the flag of a record that is not deleted; together with "abc" it makes
  // the record length of 4.
  for (char c : std::string(" abc")) b.push_back(static_cast<uint8_t>(c));
  test::WriteFile("X.DBF", b);
  ASSERT_EQ(Open("X.DBF"), 0);
  EXPECT_EQ(d_.HdSize, 32 + 32 + 1 + 263 + 1);
  ASSERT_EQ(dbase::DbRead(&d_, 1), 0);
  EXPECT_EQ(Get(1), "abc");
}

// Random tables of random records: what is put is what is read back, after
// the close and an open, and the file is as long as its count says.
TEST_F(RecordsTest, RandomRecordsRoundTrip) {
  // The fixed seed gives the same tables on each run with the same library, so a failing round can
  // be repeated.
  std::mt19937 rng(20240315);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<FeldAngabe> felder;
    const int n = pick(1, dbase::MaxFelder);
    for (int i = 0; i < n; ++i) {
      const char typ = "CNDL"[pick(0, 3)];
      // D and L fields get size 0 here; DbCreate corrects them to 8 and 1.
      const uint8_t size = typ == 'C'   ? static_cast<uint8_t>(pick(1, 254))
                           : typ == 'N' ? static_cast<uint8_t>(pick(1, 19))
                                        : 0;
      // Leaves room for the decimal point and at least one digit before it.
      const uint8_t nk = typ == 'N' && size >= 3 ? static_cast<uint8_t>(pick(0, size - 2)) : 0;
      felder.push_back({"F" + std::to_string(i), typ, size, nk});
    }
    Create(felder);
    // A value of each field's type as DbGet gives it back.
    auto value = [&](const FeldAngabe& f) -> std::string {
      if (pick(0, 5) == 0) return "";
      switch (f.typ) {
        case 'C': {
          std::string s(static_cast<size_t>(pick(1, f.size)), ' ');
          // Covers the upper half of the code page too. Blanks at the end are then removed,
          // because DbGet drops them and the comparison would fail; those at the front stay.
          for (char& c : s) c = static_cast<char>(pick(0x20, 0xFF));
          while (!s.empty() && s.back() == ' ') s.pop_back();
          return s;
        }
        case 'N': {
          // For size 8 with 2 decimals this gives 4: a sign, four digits, the point and two
          // decimals fill the field exactly.
          const int int_width = f.size - (f.nk ? f.nk + 1 : 0) - 1;  // room for a sign
          std::string s = pick(0, 1) ? "-" : "";
          // The first digit is never 0, since DbPut strips leading zeros and the value would come
          // back changed. This also rules out a minus sign on a value of zero.
          s += std::to_string(pick(1, 9));
          for (int i = 1; i < pick(1, int_width < 1 ? 1 : int_width); ++i)
            s += static_cast<char>('0' + pick(0, 9));
          // A field with no room for a sign gets a bare 0, replacing whatever was built so far:
          // size 3 with 1 decimal yields "0.7", for instance.
          if (int_width < 1) s = "0";
          if (f.nk) {
            s += '.';
            for (int i = 0; i < f.nk; ++i) s += static_cast<char>('0' + pick(0, 9));
          }
          return s;
        }
        case 'D': {
          char d[9];
          // Days stop at 28, so every month and year drawn makes a valid date. The year is padded
          // to four digits, which gives 8 characters and the terminator.
          std::snprintf(d, sizeof d, "%04d%02d%02d", pick(1, 9999), pick(1, 12), pick(1, 28));
          return d;
        }
        default:
          return std::string(1, "TF?"[pick(0, 2)]);
      }
    };
    std::vector<std::vector<std::string>> records;
    std::vector<bool> deleted;
    const int count = pick(0, 30);
    for (int r = 0; r < count; ++r) {
      records.emplace_back();
      for (const FeldAngabe& f : felder) records.back().push_back(value(f));
      deleted.push_back(pick(0, 3) == 0);
      Append(records.back(), deleted.back());
    }
    dbase::DbClose(&d_);
    ASSERT_EQ(rt::IOResult(), 0);
    // HdSize - 1 is the header length and the last 1 the end marker. Both sizes can still be read
    // from the descriptor after the close.
    ASSERT_EQ(ReadFile("T.DBF")->size(), d_.HdSize - 1u + count * d_.RSize + 1);
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(dbase::DbRecCount(&d_), count);
    for (int r = 1; r <= count; ++r) {
      ASSERT_EQ(dbase::DbRead(&d_, r), 0);
      EXPECT_EQ(dbase::DbDeleted(&d_), deleted[r - 1]);
      for (int f = 1; f <= n; ++f) ASSERT_EQ(Get(f), records[r - 1][f - 1]) << r << "/" << f;
    }
    dbase::DbClose(&d_);
  }
}

TEST(CodepageTest, Cp437AndUtf8) {
  // The literal is split after \xe1 because the following e would otherwise be read as another
  // hexadecimal digit.
  EXPECT_EQ(dbase::DbNachUtf8("M\x81ller Stra\xe1"
                              "e \x8e\x99\x9a \x15"),
            "Müller Straße ÄÖÜ §");
  EXPECT_EQ(dbase::DbAusUtf8("Müller Straße ÄÖÜ §"), std::string("M\x81ller Stra\xe1"
                                                                 "e \x8e\x99\x9a \x15"));
  EXPECT_EQ(dbase::DbAusUtf8("12 €"), std::nullopt) << "no euro sign in code page 437";
  EXPECT_EQ(dbase::DbAusUtf8("\xc3"), std::nullopt) << "cut UTF-8";
  EXPECT_EQ(dbase::DbAusUtf8("\xff"), std::nullopt);
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  // Each byte from 1 to 255 has to come back as itself, so no two of them may share a character.
  // Byte 0 is left out.
  EXPECT_EQ(dbase::DbAusUtf8(dbase::DbNachUtf8(every)), every);
}

}  // namespace

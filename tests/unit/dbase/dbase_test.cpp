/*
 * Creates and closes tables in a temporary folder and compares the file, byte by byte, with one
 * assembled by hand. A test describes its fields with Prepare, calls Create, and holds the pieces
 * from Kopf, Feld and kEnde against what ReadFile returns, while the descriptor d_ and the number
 * of live heap blocks show what the table unit keeps in memory. Where no test sets another date,
 * the expected header date is 15 March 2024, bytes 124, 3, 15. Faults are entered in faults_ first
 * and then switched on with UseFaults; their keys number the calls from 1.
 */
#include "dbase/dbase.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace rt = host::rt;
using dbase::DbPointer;
using dbase::DbStruktur;
using test::Bytes;
using test::ReadFile;

struct FeldAngabe {
  const char* name;
  char typ;
  uint8_t size;
  uint8_t nk;
};

// The bytes the file should hold, built field by field.
Bytes Kopf(uint8_t year, uint8_t month, uint8_t day, uint16_t header_length,
           uint16_t record_length) {
  // Bytes 4 to 7, the record count, stay 0, as they are in a table just created. The two lengths
  // go in low byte first: 289 becomes 0x21, 0x01.
  Bytes b(32, 0);
  b[0] = 3;
  b[1] = year;
  b[2] = month;
  b[3] = day;
  b[8] = static_cast<uint8_t>(header_length);
  b[9] = static_cast<uint8_t>(header_length >> 8);
  b[10] = static_cast<uint8_t>(record_length);
  b[11] = static_cast<uint8_t>(record_length >> 8);
  return b;
}

// The 32 zero bytes also pad the name. A name of more than 11 characters would run into the type
// at byte 11, so callers pass names already cut to 10.
Bytes Feld(const std::string& name, char typ, uint8_t size, uint8_t nk_byte) {
  Bytes b(32, 0);
  std::memcpy(b.data(), name.data(), name.size());
  b[11] = static_cast<uint8_t>(typ);
  b[16] = size;
  b[17] = nk_byte;
  return b;
}

using test::Cat;

// 0x0D ends the field descriptors and counts towards the header length, 0x1A marks the end of the
// file and does not. A table without fields therefore has header length 33 but is 34 bytes long.
const Bytes kEnde = {0x0D, 0x1A};

class DbaseTest : public test::TempDirTest {
 protected:
  // The block count is taken after the base class has set up, so that later comparisons show just
  // what the table unit allocated or left behind.
  void SetUp() override {
    TempDirTest::SetUp();
    // A descriptor fresh from the heap holds no zeros either.
    std::memset(&d_, 0xA5, sizeof d_);
    blocks_before_ = rt::LiveBlocks();
  }
  // The table is closed before the base class tears down, while the test's folder and runtime
  // state are still in place. Tests that never opened a table, or closed it themselves, skip the
  // close.
  void TearDown() override {
    // A table a test left open is closed as a caller closes it.
    if (rt::IsOpen(d_.Datei)) dbase::DbClose(&d_);
    TempDirTest::TearDown();
  }

  // Fields are numbered from 1 in the descriptor and from 0 in the vector, hence the + 1. Off is
  // not filled in, because DbCreate works it out; at most MaxFelder entries fit.
  void Prepare(const std::vector<FeldAngabe>& felder) {
    d_.Felder = static_cast<uint16_t>(felder.size());
    for (size_t i = 0; i < felder.size(); ++i) {
      dbase::DbFeld& f = d_.Feld[static_cast<int>(i) + 1];
      f.Name = felder[i].name;
      f.Typ = felder[i].typ;
      f.Size = felder[i].size;
      f.NK = felder[i].nk;
    }
  }

  // Returns the code instead of asserting it, so that the same helper serves the tests that expect
  // a failure.
  int16_t Create(std::string_view name = "TABELLE.DBF") {
    DbPointer p = &d_;
    int16_t r = dbase::DbCreate(p, name);
    EXPECT_EQ(p, &d_) << "the handle is never replaced";
    return r;
  }

  // The lambda copies the three values, since it is called after this function has returned. The
  // new date holds for every later create and close of the test.
  void SetDate(uint16_t year, uint8_t month, uint8_t day) {
    rt::SetDateSource([=] { return rt::Date{year, month, day}; });
  }

  // The descriptor lies in the fixture and not on the heap, so an open table adds exactly one live
  // block, its record buffer.
  DbStruktur d_;
  size_t blocks_before_ = 0;
};

// The smallest table: HdSize is one more than the header length in the file (34 against 33), and
// RSize is 1 for the deletion flag that precedes the fields of a record.
TEST_F(DbaseTest, TableWithoutFieldsIs34Bytes) {
  Prepare({});
  ASSERT_EQ(Create(), 0);
  EXPECT_TRUE(rt::IsOpen(d_.Datei));
  EXPECT_EQ(d_.HdSize, 34);
  EXPECT_EQ(d_.RSize, 1);
  EXPECT_EQ(d_.Recs, 0);
  EXPECT_EQ(d_.FPos, 1);
  EXPECT_FALSE(d_.Modi);
  EXPECT_NE(d_.Buff, nullptr);
  // The one block is the record buffer; DbClose has to release it and set Buff back to null.
  EXPECT_EQ(rt::LiveBlocks(), blocks_before_ + 1);
  dbase::DbClose(&d_);
  EXPECT_FALSE(rt::IsOpen(d_.Datei));
  EXPECT_EQ(d_.Buff, nullptr);
  EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
  EXPECT_EQ(rt::IOResult(), 0);
  EXPECT_EQ(ReadFile("TABELLE.DBF"), Cat({Kopf(124, 3, 15, 33, 1), kEnde}));
}

// The type rules: 'D' is 8 bytes and 'L' 1 (the corrected sizes stay in
// the descriptor), lower-case letters are other types; NK goes into the
// file for 'N' only and stays in the descriptor for every type.
TEST_F(DbaseTest, SizeAndDecimalRules) {
  // Wants both results of one field: what DbCreate leaves in the descriptor and what it writes to
  // the file. They differ for TEXT, whose 2 decimals stay in the descriptor while byte 17 in the
  // file is 0.
  struct Case {
    FeldAngabe in;
    uint8_t size;     // in the file and in the descriptor afterwards
    uint8_t nk_byte;  // descriptor byte 17
  };
  const std::vector<Case> cases = {
      {{"DATUM", 'D', 10, 0}, 8, 0},    {{"FLAG", 'L', 5, 0}, 1, 0},
      {{"KLEIN_D", 'd', 10, 0}, 10, 0}, {{"KLEIN_L", 'l', 5, 0}, 5, 0},
      {{"BETRAG", 'N', 8, 2}, 8, 2},    {{"TEXT", 'C', 20, 2}, 20, 0},
      {{"DATUM2", 'D', 3, 4}, 8, 0},    {{"KLEIN_N", 'n', 6, 2}, 6, 0},
  };
  std::vector<FeldAngabe> angaben;
  for (const Case& c : cases) angaben.push_back(c.in);
  Prepare(angaben);
  ASSERT_EQ(Create(), 0);

  const int n = static_cast<int>(cases.size());
  // Running sum of the corrected sizes, not of those asked for: DATUM counts 8 instead of 10, so
  // FLAG starts at 8 and KLEIN_D at 9. All eight fields make 66 and the record length 67.
  uint16_t off = 0;
  // With eight fields the header length is 289, more than one byte holds, so its high byte is
  // tested too. The record length is 0 for now and is patched in once the loop has added up the
  // sizes.
  Bytes want = Kopf(124, 3, 15, static_cast<uint16_t>(32 * n + 33), 0);
  for (int i = 1; i <= n; ++i) {
    const Case& c = cases[static_cast<size_t>(i) - 1];
    SCOPED_TRACE(c.in.name);
    EXPECT_EQ(d_.Feld[i].Size, c.size);
    EXPECT_EQ(d_.Feld[i].NK, c.in.nk);
    EXPECT_EQ(d_.Feld[i].Off, off);
    off = static_cast<uint16_t>(off + c.size);
    Bytes f = Feld(c.in.name, c.in.typ, c.size, c.nk_byte);
    want.insert(want.end(), f.begin(), f.end());
  }
  EXPECT_EQ(d_.RSize, 1 + off);
  EXPECT_EQ(d_.HdSize, 32 * n + 34);
  // Taking RSize from the descriptor does not make the test circular, as it was compared with the
  // independent sum just before.
  want[10] = static_cast<uint8_t>(d_.RSize);
  want[11] = static_cast<uint8_t>(d_.RSize >> 8);
  want.insert(want.end(), kEnde.begin(), kEnde.end());
  EXPECT_EQ(ReadFile("TABELLE.DBF"), want);
}

TEST_F(DbaseTest, TenCharacterNameFillsBytes0To9) {
  Prepare({{"ABCDEFGHIJKLMN", 'C', 1, 0}});  // kept to its first 10
  EXPECT_EQ(d_.Feld[1].Name.View(), "ABCDEFGHIJ");
  ASSERT_EQ(Create(), 0);
  auto file = ReadFile("TABELLE.DBF");
  ASSERT_TRUE(file);
  // Header 32, one descriptor 32, end bytes 2.
  ASSERT_EQ(file->size(), 66u);
  EXPECT_EQ(std::string(file->begin() + 32, file->begin() + 42), "ABCDEFGHIJ");
  // Byte 42 is byte 10 of the descriptor, which starts at 32. It has to stay 0 so that a name of
  // full length is still terminated in front of the type.
  EXPECT_EQ((*file)[42], 0);
  EXPECT_EQ((*file)[43], 'C');
}

// The largest table by field count. The record length of 12751 and the last offset of 12495 still
// fit their 16 bits, and the file stays at 1634 bytes because creating a table writes no records.
TEST_F(DbaseTest, FiftyFields) {
  std::vector<FeldAngabe> angaben(dbase::MaxFelder, FeldAngabe{"F", 'C', 255, 0});
  Prepare(angaben);
  ASSERT_EQ(Create(), 0);
  EXPECT_EQ(d_.RSize, 1 + 50 * 255);
  EXPECT_EQ(d_.Feld[50].Off, 49 * 255);
  auto file = ReadFile("TABELLE.DBF");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 32u * 50 + 34);
}

// The name is cut without an error, so the caller gets 0 and a file with a shorter name than it
// asked for.
TEST_F(DbaseTest, FileNameKeepsItsFirst79Characters) {
  const std::string name(100, 'n');
  Prepare({});
  ASSERT_EQ(Create(name), 0);
  EXPECT_EQ(test::ListDir(), std::vector<std::string>{name.substr(0, 79)});
}

// The file found keeps its own spelling, and no second one appears beside it. Its 1000 old bytes
// must be gone: the comparison covers the whole file, now 66 bytes.
TEST_F(DbaseTest, ReplacesAnExistingFileOfAnyCase) {
  test::WriteFile("tabelle.dbf", Bytes(1000, 0xEE));
  Prepare({{"A", 'C', 1, 0}});
  ASSERT_EQ(Create("TABELLE.DBF"), 0);
  EXPECT_EQ(test::ListDir(), std::vector<std::string>{"tabelle.dbf"});
  EXPECT_EQ(ReadFile("tabelle.dbf"), Cat({Kopf(124, 3, 15, 65, 2), Feld("A", 'C', 1, 0), kEnde}));
}

// The drive letter is dropped, the backslash separates directories, and DATEN finds Daten. The new
// file itself gets the spelling it was asked for.
TEST_F(DbaseTest, CreatesThroughDirectoriesOfAnyCase) {
  test::MakeDir("Daten");
  Prepare({});
  ASSERT_EQ(Create("C:DATEN\\ADR.DBF"), 0);
  EXPECT_EQ(test::ListDir("Daten"), std::vector<std::string>{"ADR.DBF"});
}

// The year byte is the year less 1900, kept to 8 bits: 2155 gives 255, 2156 gives 256 and so 0,
// 2200 gives 300 and so 44.
TEST_F(DbaseTest, DateBytes) {
  struct Case {
    uint16_t year;
    uint8_t month, day;
    uint8_t year_byte;
  };
  const Case cases[] = {
      {1999, 12, 31, 99}, {2024, 2, 29, 124}, {2155, 1, 1, 255},
      {2156, 6, 1, 0},    {2200, 7, 4, 44},   {1900, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    SetDate(c.year, c.month, c.day);
    Prepare({});
    ASSERT_EQ(Create(), 0);
    // Each round has to close its table, as DbCreate refuses a descriptor that is still open.
    dbase::DbClose(&d_);
    auto file = ReadFile("TABELLE.DBF");
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)[1], c.year_byte);
    EXPECT_EQ((*file)[2], c.month);
    EXPECT_EQ((*file)[3], c.day);
  }
}

TEST_F(DbaseTest, CloseWithoutModiLeavesTheFileAsWritten) {
  Prepare({{"NAME", 'C', 30, 0}, {"BETRAG", 'N', 10, 2}});
  ASSERT_EQ(Create(), 0);
  const auto written = ReadFile("TABELLE.DBF");
  SetDate(2031, 1, 2);  // a close on another day
  // A changed count alone does not reach the file; without Modi the close writes neither it nor
  // the new date.
  d_.Recs = 99;
  dbase::DbClose(&d_);
  EXPECT_EQ(rt::IOResult(), 0);
  EXPECT_EQ(ReadFile("TABELLE.DBF"), written);
}

TEST_F(DbaseTest, CloseWithModiRewritesBytes1To7Only) {
  Prepare({{"NAME", 'C', 30, 0}, {"BETRAG", 'N', 10, 2}});
  ASSERT_EQ(Create(), 0);
  Bytes want = *ReadFile("TABELLE.DBF");
  SetDate(2031, 11, 22);
  d_.Modi = true;
  // Four different bytes show the order in the file: low byte first, 04 03 02 01. The close takes
  // the count from the descriptor and does not compare it with the records present.
  d_.Recs = 0x01020304;
  dbase::DbClose(&d_);
  EXPECT_EQ(rt::IOResult(), 0);
  EXPECT_FALSE(rt::IsOpen(d_.Datei));
  EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
  const uint8_t changed[7] = {131, 11, 22, 0x04, 0x03, 0x02, 0x01};
  std::memcpy(want.data() + 1, changed, sizeof changed);
  EXPECT_EQ(ReadFile("TABELLE.DBF"), want);
}

// The header goes back only when it was read: a failed or short read
// leaves the file as it was and its code pending; file and buffer are
// given up all the same.
TEST_F(DbaseTest, CloseWithModiNeverWritesAHeaderItDidNotRead) {
  // A 0 in read_error or short_read means that this fault is not injected. The short read delivers
  // 31 of the header's 32 bytes and has to end as code 100.
  struct Case {
    const char* what;
    uint16_t read_error;
    uint32_t short_read;
    int16_t pending;
  };
  const Case cases[] = {{"failed read", 152, 0, 152}, {"short read", 0, 31, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults_.Reset();
    UseFaults();
    Prepare({{"NAME", 'C', 30, 0}});
    ASSERT_EQ(Create(), 0);
    const auto written = ReadFile("TABELLE.DBF");
    // The first read counted is the close's own read of the header, since creating the table reads
    // nothing.
    if (c.read_error) faults_.read[1] = c.read_error;
    if (c.short_read) faults_.short_read[1] = c.short_read;
    SetDate(2031, 1, 2);
    d_.Modi = true;
    d_.Recs = 5;
    dbase::DbClose(&d_);
    EXPECT_EQ(rt::IOResult(), c.pending);
    // The three writes are those of the creation: header, one field, end bytes.
    EXPECT_EQ(faults_.writes, 3) << "nothing written by the close";
    EXPECT_FALSE(rt::IsOpen(d_.Datei));
    EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
    EXPECT_EQ(ReadFile("TABELLE.DBF"), written);
    rt::SetFaults(nullptr);
  }
}

// A failure pending from before the close stays pending when the close's
// own calls succeed, as it would without the close.
TEST_F(DbaseTest, CloseWithModiKeepsAnEarlierPendingResult) {
  Prepare({});
  ASSERT_EQ(Create(), 0);
  // Puts a code in place as if an earlier call had failed and nobody had fetched it.
  rt::SetInOutRes(2);
  d_.Modi = true;
  d_.Recs = 1;
  dbase::DbClose(&d_);
  EXPECT_EQ(rt::IOResult(), 2);
  // Byte 4 is the low byte of the count. Its 1 proves that the header was rewritten although a
  // code was pending all the while.
  EXPECT_EQ((*ReadFile("TABELLE.DBF"))[4], 1);
}

// Writes are: the header, one per field, the end bytes. A failed one
// writes nothing and the steps go on; the result is the last failure's.
TEST_F(DbaseTest, FailedWritesAfterCreationRunEveryStep) {
  // Three fields make five writes: 1 is the header, 2 to 4 are the fields, 5 is the end bytes. In
  // the first case 2 fails with 152 and 4 with 150, so 150 is returned and the file holds 1, 3 and
  // both end bytes.
  struct Case {
    const char* what;
    std::map<int, uint16_t> write;
    std::map<int, uint32_t> short_write;
    int16_t result;
    std::vector<int> written;  // which of the writes reached the file, whole
    int partial_end;           // bytes of the end marker written
  };
  const std::vector<Case> cases = {
      {"two failures", {{2, 152}, {4, 150}}, {}, 150, {1, 3}, 2},
      {"failure then full disk", {{2, 152}}, {{5, 1}}, 101, {1, 3, 4}, 1},
      {"header write fails", {{1, 5}}, {}, 5, {2, 3, 4}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults_.Reset();
    faults_.write = c.write;
    faults_.short_write = c.short_write;
    UseFaults();
    Prepare({{"NAME", 'C', 30, 0}, {"DATUM", 'D', 1, 0}, {"BETRAG", 'N', 10, 2}});
    EXPECT_EQ(Create(), c.result);
    EXPECT_EQ(faults_.writes, 5);
    // A failure after the creation leaves the table open with its buffer allocated, so the caller
    // still has to close it. The descriptor is filled in as completely as after a success.
    EXPECT_TRUE(rt::IsOpen(d_.Datei));
    EXPECT_EQ(d_.RSize, 1 + 30 + 8 + 10);
    EXPECT_EQ(d_.HdSize, 32 * 3 + 34);
    EXPECT_EQ(d_.Feld[3].Off, 38);
    EXPECT_EQ(d_.Recs, 0);
    EXPECT_EQ(d_.FPos, 1);
    EXPECT_FALSE(d_.Modi);
    EXPECT_EQ(rt::LiveBlocks(), blocks_before_ + 1);

    const Bytes parts[4] = {Kopf(124, 3, 15, 32 * 3 + 33, 49), Feld("NAME", 'C', 30, 0),
                            Feld("DATUM", 'D', 8, 0), Feld("BETRAG", 'N', 10, 2)};
    Bytes want;
    // A failed write leaves no gap: the next one continues at the same position, so the expected
    // file is simply the successful parts strung together.
    for (int w : c.written) want.insert(want.end(), parts[w - 1].begin(), parts[w - 1].end());
    want.insert(want.end(), kEnde.begin(), kEnde.begin() + c.partial_end);
    rt::SetFaults(nullptr);
    dbase::DbClose(&d_);
    EXPECT_FALSE(rt::IsOpen(d_.Datei));
    EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
    EXPECT_EQ(ReadFile("TABELLE.DBF"), want);
  }
}

// Every member but the file is as the caller left it.
void ExpectUntouchedBeyondDatei(const DbStruktur& before, const DbStruktur& after) {
  const auto* a = reinterpret_cast<const uint8_t*>(&before);
  const auto* b = reinterpret_cast<const uint8_t*>(&after);
  // The file member is left out of the comparison, because binding the name changes it even when
  // the creation fails.
  const size_t from = offsetof(DbStruktur, Datei);
  const size_t to = from + sizeof(rt::File);
  for (size_t i = 0; i < sizeof(DbStruktur); ++i) {
    if (i >= from && i < to) continue;
    EXPECT_EQ(a[i], b[i]) << "descriptor byte " << i;
  }
}

TEST_F(DbaseTest, FailedCreationWritesAndAllocatesNothing) {
  test::WriteFile("NURLESEN.DBF", test::BytesOf("alt"), 0444);
  test::MakeDir("ORDNER.DBF");
  // With injected 0 the failure comes from the folder itself: 5 for a write-protected file or a
  // directory, 3 for a missing path. An injected code has to come back unchanged.
  struct Case {
    const char* name;
    uint16_t injected;
    int16_t result;
  };
  const Case cases[] = {
      {"NURLESEN.DBF", 0, 5}, {"ORDNER.DBF", 0, 5},  {"FEHLT\\X.DBF", 0, 3},
      {"NEU.DBF", 150, 150},  {"NEU.DBF", 152, 152}, {"NEU.DBF", 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    faults_.Reset();
    if (c.injected) faults_.create[1] = c.injected;
    UseFaults();
    // Every round starts from the same filler, so a member touched by the round before cannot hide
    // a change.
    std::memset(&d_, 0xA5, sizeof d_);
    Prepare({{"NAME", 'C', 30, 0}, {"DATUM", 'D', 10, 0}});
    const DbStruktur before = d_;
    EXPECT_EQ(Create(c.name), c.result);
    ExpectUntouchedBeyondDatei(before, d_);
    EXPECT_FALSE(rt::IsOpen(d_.Datei));
    EXPECT_EQ(std::string(d_.Datei.name), c.name);
    EXPECT_EQ(faults_.writes, 0);
    EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
    EXPECT_EQ(rt::IOResult(), 0) << "the result was taken";
  }
  EXPECT_EQ(ReadFile("NURLESEN.DBF"), test::BytesOf("alt"));
  // NEU.DBF is absent from the list: a creation that fails leaves no empty file.
  EXPECT_EQ(test::ListDir(), (std::vector<std::string>{"NURLESEN.DBF", "ORDNER.DBF"}));
}

// Descriptors the unit refuses before anything is created: no file, no
// block, nothing of the descriptor changed but the bound name, and the
// code says why.
TEST_F(DbaseTest, RefusedDescriptorsAndNamesCreateNothing) {
  // 51 is the first count above MaxFelder, 65535 the largest the member holds. Device names are
  // refused with 5 in any case, with an extension, a blank before the dot, a drive or a directory
  // in front; wildcards give 3.
  struct Case {
    uint16_t felder;
    const char* name;
    int16_t result;
  };
  const Case cases[] = {
      {51, "TABELLE.DBF", dbase::DbZuVieleFelder},
      {255, "TABELLE.DBF", dbase::DbZuVieleFelder},
      {65535, "TABELLE.DBF", dbase::DbZuVieleFelder},
      {1, "NUL", 5},
      {1, "con", 5},
      {1, "Prn.dbf", 5},
      {1, "AUX.X", 5},
      {1, "COM1", 5},
      {1, "lpt9.DBF", 5},
      {1, "clock$", 5},
      {1, "NUL .DBF", 5},
      {1, "C:NUL", 5},
      {1, "DATEN\\LPT1.DBF", 5},
      {1, "*.DBF", 3},
      {1, "TABELLE.DB?", 3},
      {1, "DATEN/*", 3},
  };
  test::MakeDir("DATEN");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.felder);
    std::memset(&d_, 0xA5, sizeof d_);
    Prepare({{"NAME", 'C', 30, 0}});
    // Overwrites the count that Prepare set. The fields beyond the first hold filler, which does
    // no harm as the count is refused before they are used.
    d_.Felder = c.felder;
    const DbStruktur before = d_;
    // The code left pending here must neither show up as DbCreate's result nor survive the call.
    rt::SetInOutRes(2);
    EXPECT_EQ(Create(c.name), c.result);
    ExpectUntouchedBeyondDatei(before, d_);
    EXPECT_FALSE(rt::IsOpen(d_.Datei));
    EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
    EXPECT_EQ(rt::OpenFiles(), 0);
    EXPECT_EQ(rt::IOResult(), 0);
  }
  EXPECT_EQ(test::ListDir(), std::vector<std::string>{"DATEN"});
  EXPECT_EQ(test::ListDir("DATEN"), std::vector<std::string>{});
  // Names that only look like devices are tables like any other.
  for (const char* name : {"NULL.DBF", "CONS", "COM0", "LPT10.DBF", "AUXI.DBF"}) {
    SCOPED_TRACE(name);
    Prepare({});
    ASSERT_EQ(Create(name), 0);
    dbase::DbClose(&d_);
  }
  // The folder DATEN and the five tables.
  EXPECT_EQ(test::ListDir().size(), 6u);
}

// A second DbCreate on an open descriptor leaves the open table as it is:
// its file, its record buffer, every member; no second file.
TEST_F(DbaseTest, CreateOnAnOpenDescriptorIsRefused) {
  Prepare({{"NAME", 'C', 30, 0}});
  ASSERT_EQ(Create("ERSTE.DBF"), 0);
  // Keeps the descriptor of the open table, because the next Prepare overwrites its field list.
  const DbStruktur open = d_;
  Prepare({{"ANDERE", 'C', 5, 0}, {"ZAHL", 'N', 4, 0}});
  const DbStruktur before = d_;
  EXPECT_EQ(Create("ZWEITE.DBF"), dbase::DbSchonOffen);
  EXPECT_EQ(std::memcmp(&before, &d_, sizeof d_), 0);
  EXPECT_EQ(rt::LiveBlocks(), blocks_before_ + 1);
  EXPECT_EQ(test::ListDir(), std::vector<std::string>{"ERSTE.DBF"});
  // Brings back the field list that belongs to the open file. File and buffer pointer are the same
  // in both copies, so the one close releases everything.
  d_ = open;
  dbase::DbClose(&d_);
  EXPECT_EQ(rt::IOResult(), 0);
  EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
  EXPECT_EQ(ReadFile("ERSTE.DBF"),
            Cat({Kopf(124, 3, 15, 65, 31), Feld("NAME", 'C', 30, 0), kEnde}));
}

// DbClose on a descriptor whose table is not open (never created, failed,
// closed already) releases nothing and leaves 103 pending.
TEST_F(DbaseTest, CloseOfATableThatIsNotOpenTouchesNothing) {
  Prepare({{"NAME", 'C', 30, 0}});
  ASSERT_EQ(Create("FEHLT\\X.DBF"), 3);
  // After the failed creation Buff still holds filler instead of a block. A close that released it
  // without asking whether the table is open would free a wild pointer.
  DbStruktur before = d_;
  dbase::DbClose(&d_);
  EXPECT_EQ(rt::IOResult(), rt::kFileNotOpen);
  EXPECT_EQ(std::memcmp(&before, &d_, sizeof d_), 0);
  ASSERT_EQ(Create(), 0);
  dbase::DbClose(&d_);
  before = d_;
  dbase::DbClose(&d_);  // twice
  EXPECT_EQ(rt::IOResult(), rt::kFileNotOpen);
  EXPECT_EQ(std::memcmp(&before, &d_, sizeof d_), 0);
  EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
}

TEST_F(DbaseTest, EarlierPendingFailureDoesNotShow) {
  rt::File closed;
  rt::Assign(closed, "X");
  rt::Close(closed);  // 103, left pending
  // InOutRes looks at the pending code without clearing it, whereas IOResult fetches and clears
  // it. The code is therefore still pending when DbCreate starts.
  ASSERT_EQ(rt::InOutRes(), rt::kFileNotOpen);
  Prepare({});
  EXPECT_EQ(Create(), 0);
  EXPECT_EQ(rt::IOResult(), 0);
}

using DbaseDeathTest = DbaseTest;

// The body of EXPECT_EXIT runs in a child process that ends with code 203. The parent shares just
// the folder with it, so the message goes to a file there, and the parent's own descriptor is
// never opened.
TEST_F(DbaseDeathTest, RecordBufferThatCannotBeAllocatedIsRuntimeError203) {
  faults_.alloc.insert(1);
  UseFaults();
  Prepare({{"NAME", 'C', 30, 0}});
  EXPECT_EXIT(
      {
        std::freopen("stdout.txt", "w", stdout);
        Create();
      },
      ::testing::ExitedWithCode(203), "");
  auto out = ReadFile("stdout.txt");
  ASSERT_TRUE(out);
  EXPECT_EQ(std::string(out->begin(), out->end()), "Runtime error 203 at 0001:0001.\n");
  // Header and descriptor went out before the allocation; the end did not.
  EXPECT_EQ(ReadFile("TABELLE.DBF"), Cat({Kopf(124, 3, 15, 65, 31), Feld("NAME", 'C', 30, 0)}));
}

}  // namespace

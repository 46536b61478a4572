/*
 * Drives a viewer on a simulated PC with key presses and checks what leaves it: the written file,
 * the bytes sent to the printer and the call of the shell. Each test builds a ViewerRig on a
 * document, presses a key and then compares output, bells, open handles or the returned loop
 * entry. Faults, printer states and existing files must be set in rig.sim before the press,
 * because the output runs to its end inside it. Most tests share the six lines of kSample, so
 * their expected texts and write counts depend on it.
 */
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "viewer_fixture.h"

namespace viewer {
namespace {

using namespace sim::keys;

// Stripped of codes and with CR LF, the lines take 8 + 19 + 66 + 2 + 5 + 9 = 109 bytes, the size
// that ASecondWriteReplacesTheFile expects. A changed line also changes the expected texts below,
// and an added one the counts of six writes.
const std::vector<std::string> kSample = {
    "~#IInhalt",
    "Ein ~70Wort~07 in Farbe",
    std::string("\xFF\x3C ", 3) + "Wort",  // a run of 60 blanks
    "",
    "a\tb",
    "~#3Kapitel",
};

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string FileText(const ViewerRig& rig, const std::string& name = "HANDBUCH.TXT") {
  const auto f = rig.sim.FileBytes(name);
  return f ? Bytes(*f) : "<none>";
}

TEST(WriteOut, BytesByKey) {
  const std::string stripped =
      "Inhalt\r\nEin Wort in Farbe\r\n" + std::string(60, ' ') + "Wort\r\n\r\na\tb\r\nKapitel\r\n";
  // Raw text keeps the ~ codes, but a run is still written out: the 60 blanks are the same in both
  // texts.
  const std::string raw = "~#IInhalt\r\nEin ~70Wort~07 in Farbe\r\n" + std::string(60, ' ') +
                          "Wort\r\n\r\na\tb\r\n~#3Kapitel\r\n";
  struct Case {
    const char* name;
    pc::Key key;
    std::string expected;
  };
  const Case cases[] = {
      {"T", Char('T'), stripped},
      {"t", Char('t'), stripped},
      {"Ctrl-T", Ctrl('t'), stripped},
      {"Alt-T", Alt('t'), raw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(kSample);
    EXPECT_EQ(rig.Press(c.key), LoopEntry::kFullRedraw);
    EXPECT_EQ(FileText(rig), c.expected);
    EXPECT_EQ(rig.sim.writes, 6);  // one write per line
    EXPECT_EQ(rig.sim.OpenHandles(), 0);
    EXPECT_EQ(rig.Bells(), 0);
    // The mode is kModeSearch again after either kind of text, so an output leaves no trace in how
    // later lines are decoded.
    EXPECT_EQ(rig.v.OutputMode(), kModeSearch);
  }
}

TEST(Print, RawLinesThenAFormFeed) {
  ViewerRig rig(kSample);
  EXPECT_EQ(rig.Press(Char('d')), LoopEntry::kFullRedraw);
  // The printer gets the same bytes as the file of Alt-T, with one form feed after the last line.
  const std::string raw = "~#IInhalt\r\nEin ~70Wort~07 in Farbe\r\n" + std::string(60, ' ') +
                          "Wort\r\n\r\na\tb\r\n~#3Kapitel\r\n\f";
  EXPECT_EQ(Bytes(rig.sim.printed), raw);
  EXPECT_EQ(rig.v.OutputMode(), kModeSearch);
  // Shift-D prints as well.
  ViewerRig shifted(kSample);
  shifted.Press(Char('D'));
  EXPECT_EQ(Bytes(shifted.sim.printed), raw);
}

TEST(WriteOut, LargeAndEmptyDocuments) {
  // 1698 lines of 40 characters and CR LF make 71316 bytes, more than a 16-bit size or offset can
  // count.
  ViewerRig big(testdoc::Numbered(1698, 40));
  ASSERT_GT(big.doc.TextSize(), 65536u);
  big.Press(Char('t'));
  std::string text = FileText(big);
  EXPECT_EQ(text.size(), 1698u * 42);
  // The last 42 bytes are the last line; numbering starts at 0, so it is 1697.
  EXPECT_EQ(text.substr(text.size() - 42, 10), "Zeile 1697");

  // Without lines the file is still created, with length 0, and a print job still ends in its form
  // feed.
  ViewerRig empty(std::vector<std::string>{});
  empty.Press(Char('t'));
  EXPECT_EQ(FileText(empty), "");
  EXPECT_EQ(empty.sim.OpenHandles(), 0);
  empty.Press(Char('d'));
  EXPECT_EQ(Bytes(empty.sim.printed), "\f");
}

// A run is 0xFF, a count and the byte to repeat, and the count 0 stands for 256. The literal is
// split after each \x00 because a, b and c are hex digits and would be read as part of the escape.
// The length 9 is needed because the zero bytes would otherwise end the string.
TEST(WriteOut, ALineLongerThanTheLineBufferGoesOutWhole) {
  // Three runs of 256 and a word: 771 bytes of text.
  std::string line = std::string(
                         "\xFF\x00"
                         "a\xFF\x00"
                         "b\xFF\x00"
                         "c",
                         9) +
                     "end";
  ViewerRig rig({"kurz", line, "danach"});
  rig.Press(Char('t'));
  EXPECT_EQ(FileText(rig), "kurz\r\n" + std::string(256, 'a') + std::string(256, 'b') +
                               std::string(256, 'c') + "end\r\ndanach\r\n");
}

TEST(WriteOut, ASecondWriteReplacesTheFile) {
  ViewerRig rig(kSample);
  rig.sim.PutFile("handbuch.txt", std::vector<uint8_t>(100000, 'x'));  // any letter case
  rig.Press(Char('t'));
  rig.Press(Char('t'));
  // Were the old 100000 bytes only overwritten from the start, the size would still be 100000.
  EXPECT_EQ(FileText(rig).size(), 109u);
}

// Every failure of the write-out rings once and ends at the full redraw;
// the file it would replace stays as it was, and no part of the new one
// is left.
TEST(WriteOut, FailuresRingAndEndTheSameWay) {
  // The plan fills the fault tables before the key is pressed. Their index counts calls from 1:
  // write[3] = 5 lets two writes pass and fails the third, so three are counted.
  struct Case {
    const char* name;
    void (*plan)(host::Faults&);
    bool read_only;
    int bells;
    int writes;
  };
  // A failed create means no write at all, and a failed write is the last one tried. A short write
  // does not stop the lines: all six are still written and the failure shows in the result.
  const Case cases[] = {
      {"create fails", [](host::Faults& f) { f.create[1] = 5; }, false, 1, 0},
      {"create fails on a device error", [](host::Faults& f) { f.create[1] = 152; }, false, 1, 0},
      {"read-only file", [](host::Faults&) {}, true, 1, 0},
      {"third write fails", [](host::Faults& f) { f.write[3] = 5; }, false, 1, 3},
      {"write fails on a device error", [](host::Faults& f) { f.write[1] = 160; }, false, 1, 1},
      {"close fails", [](host::Faults& f) { f.close[1] = 5; }, false, 1, 6},
      {"a short write is a failure", [](host::Faults& f) { f.short_write[2] = 3; }, false, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(kSample);
    c.plan(rig.sim.faults);
    rig.sim.PutFile("HANDBUCH.TXT", {'a', 'l', 't'}, c.read_only);
    EXPECT_EQ(rig.Press(Char('t')), LoopEntry::kFullRedraw);
    EXPECT_EQ(rig.Bells(), c.bells);
    EXPECT_EQ(rig.sim.writes, c.writes);
    EXPECT_EQ(rig.sim.OpenHandles(), 0);
    EXPECT_EQ(FileText(rig), "alt");
    // The old file is the sole entry in the directory, so a partly written file under another name
    // would be found here too.
    EXPECT_EQ(test::ListDir(rig.sim.Directory()), std::vector<std::string>{"HANDBUCH.TXT"});
    EXPECT_EQ(rig.v.OutputMode(), kModeSearch);
    EXPECT_EQ(rig.Row(24).substr(1, 8), "Esc=Ende");
  }
}

TEST(Print, AnOfflinePrinterRingsOnceWithoutFormFeed) {
  ViewerRig rig(kSample);
  rig.sim.printer_offline = true;
  EXPECT_EQ(rig.Press(Char('d')), LoopEntry::kFullRedraw);
  EXPECT_EQ(rig.Bells(), 1);
  EXPECT_TRUE(rig.sim.printed.empty());
  EXPECT_EQ(rig.v.OutputMode(), kModeSearch);
}

TEST(Print, AJobRefusedAtItsEndRingsOnce) {
  ViewerRig rig(kSample);
  // The printer takes the lines here and refuses only at the end, unlike the offline one above,
  // which takes nothing.
  rig.sim.printer_refuses_job = true;
  EXPECT_EQ(rig.Press(Char('d')), LoopEntry::kFullRedraw);
  EXPECT_EQ(rig.Bells(), 1);
  const std::string lines = "~#IInhalt\r\nEin ~70Wort~07 in Farbe\r\n" + std::string(60, ' ') +
                            "Wort\r\n\r\na\tb\r\n~#3Kapitel\r\n";
  EXPECT_EQ(Bytes(rig.sim.printed), lines);  // every line went out, the form feed was refused
  EXPECT_EQ(rig.v.OutputMode(), kModeSearch);
}

TEST(WriteOut, StatusRowWhileWriting) {
  // The create comes after the fill; a failing one leaves the row as the
  // lines would have found it, until the loop entry redraws.
  ViewerRig rig(kSample, {}, {.file_name = "PRODUKTE.TXT"});
  rig.sim.faults.create[1] = 5;
  rig.sim.Type(Char('t'));
  const int presents = rig.sim.presents;
  // NextKey is called without Enter, so the filled row can be examined before the redraw that
  // Enter does further down.
  LoopEntry e = rig.v.NextKey();
  EXPECT_EQ(e, LoopEntry::kFullRedraw);
  // The terminal was handed the filled row before the file was created.
  EXPECT_GT(rig.sim.presents, presents);
  ASSERT_EQ(rig.sim.presented.size(), 25u * 80u);
  // The fill covers columns 0 to 78; column 79 stays blank but has the same attribute.
  for (int c = 0; c < 79; ++c) {
    EXPECT_EQ(rig.sim.presented[24 * 80 + c].ch, 0xF0) << "column " << c;
    EXPECT_EQ(rig.sim.presented[24 * 80 + c].attr, 0x1F) << "column " << c;
  }
  std::string during = rig.sim.RowText(24);
  EXPECT_EQ(during.substr(0, 79), std::string(79, '\xF0'));
  EXPECT_EQ(during[79], ' ');
  for (int c = 0; c < 80; ++c) EXPECT_EQ(rig.At(24, c).attr, 0x1F);
  rig.v.Enter(e);
  EXPECT_EQ(rig.Row(24).substr(49, 12), "PRODUKTE.TXT");
  EXPECT_EQ(rig.Row(24).substr(75, 4), "0001");
}

TEST(Menu, StartsTheShellWithTheMenuAndRedrawsEverything) {
  ViewerRig rig(testdoc::Numbered(100));
  rig.Search("zeile 0040");
  rig.Press(kRight);
  rig.Press(kEnd);
  // With 100 lines and 23 text rows, End puts the top line at 77; the status row counts from 1 and
  // shows 0078 below.
  const uint16_t top = rig.v.TopLine();
  rig.sim.program = [](sim::SimPc& s) {
    // The menu program clears the screen and leaves the cursor elsewhere.
    for (auto& c : s.machine().Video(0xB800)) c = pc::Cell{' ', 0x07};
    s.machine().SetCursor(3, 17);
    return pc::DosResult::Ok();
  };
  EXPECT_EQ(rig.Press(pc::Key{0x32, 'm'}), LoopEntry::kFullRedraw);
  ASSERT_EQ(rig.sim.execs.size(), 1u);
  EXPECT_EQ(rig.sim.execs[0].path, "C:\\COMMAND.COM");
  // The tail has the DOS form: a count byte, the text and a CR that is not counted. "/C ZIRKOMAT"
  // has 11 characters, hence 0x0B.
  EXPECT_EQ(Bytes(rig.sim.execs[0].tail), std::string("\x0B/C ZIRKOMAT\r"));
  EXPECT_EQ(rig.sim.suspends, 1);
  EXPECT_EQ(rig.sim.resumes, 1);
  EXPECT_EQ(rig.v.TopLine(), top);
  EXPECT_EQ(rig.v.Offset(), 8);
  EXPECT_EQ(rig.Row(0).substr(0, 5), "Titel");
  EXPECT_EQ(rig.Row(24).substr(75, 4), "0078");
  EXPECT_EQ(rig.sim.machine().CursorRow(), 24);
  EXPECT_EQ(rig.sim.machine().CursorCol(), 0);
  EXPECT_EQ(std::string(rig.v.SearchString().begin(), rig.v.SearchString().end()), "ZEILE 0040");
  // Without a command interpreter the viewer only redraws: Ctrl-M too.
  rig.sim.program = nullptr;
  EXPECT_EQ(rig.Press(Ctrl('m')), LoopEntry::kFullRedraw);
  // The second start is attempted and recorded although no program answers it, and it does not
  // ring.
  EXPECT_EQ(rig.sim.execs.size(), 2u);
  EXPECT_EQ(rig.Bells(), 0);
}

// The file name comes from the document: it may name a plain file of the
// DOS 8.3 form in the current directory and nothing else.
TEST(WriteOut, TheFileNameIsAPlainNameOnly) {
  // The first names hold a directory or a drive, the next are DOS devices, which stay devices with
  // an extension. Others break the 8.3 form: LANGERNAME has ten characters and TXTX four. Each has
  // to be refused before the first write.
  for (const char* name :
       {"..\\AUTOEXEC", "../X.TXT", "/TMP/X.TXT", "C:X.TXT", "CON", "PRN.TXT", "NUL", "LPT1", "..",
        "", ".bashrc", "~", "A B", "A.TXTX", "LANGERNAME.TXT", "\x84RGER.TXT"}) {
    SCOPED_TRACE(name);
    ViewerRig rig(kSample, {}, {.file_name = name});
    EXPECT_EQ(rig.Press(sim::keys::Char('t')), LoopEntry::kFullRedraw);
    EXPECT_EQ(rig.Bells(), 1);
    EXPECT_EQ(rig.sim.writes, 0);
  }
  // A name shorter than the field ends at its first 0 byte.
  ViewerRig rig(kSample, {}, {.file_name = "A.TXT"});
  rig.Press(sim::keys::Char('t'));
  EXPECT_EQ(rig.Bells(), 0);
  EXPECT_TRUE(rig.sim.FileBytes("a.txt").has_value());
}

}  // namespace
}  // namespace viewer

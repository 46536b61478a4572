/*
 * Checks what can be measured on a finished document: whether its structure keeps a reader inside
 * the image, whether its runs keep the three rules, which figures and info text it yields, and
 * what plain text comes back out. Documents reach these checks by two routes. Source text goes
 * through the parser and the encoder when a well-formed document is wanted, while
 * testdoc::MakeFromBytes takes line codes as given, which lets a test build short padding, a wrong
 * line count or a misplaced run.
 */
#include "tools/mkdoc/figures.h"

#include <gtest/gtest.h>

#include "mkdoc_test_util.h"
#include "tools/mkdoc/encoder.h"
#include "tools/mkdoc/source.h"
#include "viewer/plain_text.h"

namespace mkdoc {
namespace {

using namespace mkdoc_test;
using test::Escaped;

// Takes UTF-8 source text to document bytes in one step. ParseSource reports a faulty source by
// throwing, so a mistake in a test's text ends that test at once.
Bytes Encode(std::string_view source) { return EncodeDocument(ParseSource(B(source), "doc.txt")); }

TEST(StructureTest, FindsWhatWouldMakeTheViewerReadPastTheEnd) {
  struct Case {
    std::string name;
    Bytes doc;
    std::string problem;  // empty: the structure is sound
  };
  // The header takes 182 bytes, so this one is a single byte short.
  Bytes short_header(181, 0);
  // Counted CR by CR, the 24 padding lines and the CR added below would look like the 25 that are
  // needed. Read as codes, FF 0D 'x' is one run of 13 "x", so the padding stays one line short.
  Bytes runs_at_end = testdoc::MakeFromBytes({B("a")}, {.padding = 24, .line_count = 1});
  runs_at_end.insert(runs_at_end.end(), {FF, 0x0D, 'x'});  // that CR is a run count, no line end
  const std::vector<Case> cases = {
      {"encoded", Encode("eins\nzwei\n"), ""},
      {"no lines", testdoc::MakeFromBytes({}, {.padding = 25, .line_count = 0}), ""},
      {"more padding", testdoc::MakeFromBytes({B("a")}, {.padding = 30, .line_count = 1}), ""},
      {"line count 0 on lines",
       testdoc::MakeFromBytes({B("a"), B("b")}, {.padding = 25, .line_count = 0}), ""},
      {"header cut short", short_header, "181 bytes long"},
      {"header only", Bytes(182, 0), "only 0 padding lines"},
      {"fewer lines than counted",
       testdoc::MakeFromBytes({B("a"), B("b")}, {.padding = 25, .line_count = 30}),
       "ends inside line 28"},
      {"no padding", testdoc::MakeFromBytes({B("a"), B("b")}, {.padding = 0, .line_count = 2}),
       "only 0 padding lines"},
      {"short padding", testdoc::MakeFromBytes({B("a")}, {.padding = 24, .line_count = 1}),
       "only 24 padding lines"},
      {"last line without CR",
       Bytes(testdoc::MakeFromBytes({}, {.padding = 0, .line_count = 1})) + B("offen"),
       "ends inside line 1"},
      {"padding ends in a run count", runs_at_end, "only 24 padding lines"},
  };
  for (const Case& c : cases) {
    const viewer::Document doc(c.doc);
    const Structure s = CheckStructure(doc);
    EXPECT_EQ(s.ok, c.problem.empty()) << c.name << ": " << s.problem;
    // An empty string is found in any text, so for the sound cases this line proves nothing and
    // the check of ok above carries them.
    EXPECT_NE(s.problem.find(c.problem), std::string::npos) << c.name << ": " << s.problem;
  }
  // ok accepts 25 padding lines or more, padding_exact only 25.
  const Structure exact = CheckStructure(
      viewer::Document(testdoc::MakeFromBytes({B("a")}, {.padding = 25, .line_count = 1})));
  EXPECT_TRUE(exact.padding_exact);
  const Structure more = CheckStructure(
      viewer::Document(testdoc::MakeFromBytes({B("a")}, {.padding = 26, .line_count = 1})));
  EXPECT_FALSE(more.padding_exact);
}

TEST(RulesTest, JudgesRunsAsTheReadersReadTheLine) {
  struct Case {
    Bytes line;
    int broken;  // the rule it breaks (1 to 3), 0 for none
  };
  // Rule 1 forbids a run that repeats CR, rule 2 a run of 0xFF at the end of a line, and rule 3 a
  // run that starts while a "~" still waits for a hex digit. 0xC1 counts as such a digit, so in
  // the last case the second one is still awaited when the run begins. After the complete "~07"
  // the same run is fine.
  const std::vector<Case> cases = {
      {B("ab"), 0},
      {RunCode(13, '='), 0},
      {B("~#") + RunCode(4, ' '), 0},  // "#" fails the escape; the run follows it
      {B("~~") + RunCode(4, ' '), 0},  // the second "~" is the failing byte
      {B("~07") + RunCode(4, ' '), 0},
      {RunCode(3, FF) + B("x"), 0},
      {RunCode(3, FF) + RunCode(13, 'x'), 0},
      {B("a") + RunCode(3, 0x0D) + B("b"), 1},
      {B("a") + RunCode(2, FF), 2},
      {B("~") + RunCode(13, ' '), 3},
      {B("~4") + RunCode(4, ' '), 3},
      {B("~\xC1") + RunCode(4, ' '), 3},
  };
  for (const Case& c : cases) {
    const Bytes d = testdoc::MakeFromBytes({B("ok"), c.line}, {.padding = 25, .line_count = 2});
    const Rules r = CheckRules(viewer::Document(d));
    // The other two rules must stay at 0, so a break counted under two rules would show.
    for (int rule = 1; rule <= 3; ++rule) {
      EXPECT_EQ(r.breaks[rule - 1], rule == c.broken ? 1u : 0u)
          << "rule " << rule << ": " << Escaped(c.line);
      if (rule == c.broken) {
        EXPECT_EQ(r.first_line[rule - 1], 2u);
      }
    }
    const auto problems = AttachProblems(viewer::Document(d));
    EXPECT_EQ(problems.empty(), c.broken == 0) << Escaped(c.line);
  }
}

TEST(FiguresTest, CountsASmallKnownDocument) {
  const Bytes d = Encode(
      "~#IEinleitung\n"
      "\n"
      "        \n"
      "a\tb~70rot~07\n"
      "~#1Kapitel ~ eins\n"
      "════════════════\n"
      "x=============\n"
      "mit ~#I Marke ~#2 und ~4G\n");
  const Figures f = CountFigures(viewer::Document(d));
  EXPECT_EQ(f.lines, 8u);
  EXPECT_EQ(f.document_bytes, d.size());
  EXPECT_EQ(f.text_bytes, d.size() - 182);
  EXPECT_EQ(f.empty_looking, 2u);
  // Markers take no columns, and the broken "~4G" shows without its 4, so the pieces add up to 4 +
  // 7 + 5 + 2 = 18.
  EXPECT_EQ(f.widest, 18u);  // "mit  Marke  und ~G"
  EXPECT_EQ(f.widest_line, 8u);
  EXPECT_EQ(f.runs, 3u);
  EXPECT_EQ(f.run_min, 8u);
  EXPECT_EQ(f.run_max, 16u);
  // A count of 13 is stored as 0x0D, the same byte as CR. A reader that does not step over whole
  // runs would end the line there.
  EXPECT_EQ(f.runs_count_13, 1u);
  // Maps each repeated byte to its number of runs, not to the bytes they cover.
  EXPECT_EQ(f.run_bytes, (std::map<uint8_t, uint32_t>{{' ', 1}, {'=', 1}, {0xCD, 1}}));
  EXPECT_EQ(f.escapes, (std::map<uint8_t, uint32_t>{{0x70, 1}, {0x07, 1}}));
  EXPECT_EQ(f.broken_escapes, 2u);
  // Keyed by the byte that ended the attempt: "~ " fails at the blank, "~4G" only at the "G" after
  // a good first digit.
  EXPECT_EQ(f.broken_failing, (std::map<uint8_t, uint32_t>{{' ', 1}, {'G', 1}}));
  EXPECT_EQ(f.contents_markers, 2u);
  EXPECT_EQ(f.contents_entries, 1u);
  EXPECT_EQ(f.chapter_markers, (std::map<uint8_t, uint32_t>{{'1', 1}, {'2', 1}}));
  EXPECT_EQ(f.chapter_targets, 1u);
  EXPECT_EQ(f.tabs, 1u);

  // The lists in the text are ordered by byte value, so "~07" comes before "~70" although the
  // source has them the other way round.
  const std::string info = FormatInfo(viewer::Document(d), "document: doc");
  for (const char* expected : {
           "document: doc\n",
           "title: \""
           "                                                                                \"\n",
           "file name: \"HANDBUCH.TXT\"\n",
           "start attribute: 0x70\n",
           "bar attribute: 0x1F\n",
           "lines: 8\n",
           "lines that show no character: 2\n",
           "widest line: 18 columns (line 8)\n",
           "runs: 3, counts 8 to 16\n",
           "runs whose count byte is 13: 1\n",
           "attribute escapes: 2: \"~07\" 1, \"~70\" 1\n",
           "other \"~\": 2, followed by \" \" 1, \"G\" 1\n",
           "contents markers: 2 (1 begin a line: contents entries)\n",
           "chapter markers: 2: \"~#1\" 1, \"~#2\" 1 (1 begin a line)\n",
           "tabs: 1\n",
           "rule 1, no run repeats CR: holds\n",
           "structure: ok",
           "padding: 25 empty lines end the document\n",
       }) {
    EXPECT_NE(info.find(expected), std::string::npos) << "missing " << expected << " in:\n" << info;
  }
  // The number itself is left open; the text must only say that it equals the document's length.
  EXPECT_NE(info.find("end of image: 0x"), std::string::npos);
  EXPECT_NE(info.find(", the document's length\n"), std::string::npos);
}

TEST(PlainTextTest, EncodedSourceGivesBackItsText) {
  const std::string source =
      "title: Handbuch\n"
      "---\n"
      "~#IÜbersicht\n"
      "┌──────────┐\n"
      "│ Grüße\tä │\n"
      "└──────────┘\n"
      "\n"
      "~#3Kapitel ~0Cdrei~70 mit ~ Tilde und ~4x\n"
      "Preis:\u00A0100\u00A0DM          Ende\n";
  const Bytes doc = Encode(source);
  // Raw mode expands runs but leaves escapes and markers as they stand. A \x escape in C++ takes
  // in every hex digit that follows, so the literals are split wherever a "b" or "e" comes next.
  const Bytes raw = Cat({B("~#I\x9A"
                           "bersicht\r\n"),
                         B("\xDA") + Repeat(0xC4, 10) + B("\xBF\r\n"),
                         B("\xB3 Gr\x81\xE1"
                           "e\t\x84 \xB3\r\n"),
                         B("\xC0") + Repeat(0xC4, 10) + B("\xD9\r\n"), B("\r\n"),
                         B("~#3Kapitel ~0Cdrei~70 mit ~ Tilde und ~4x\r\n"),
                         B("Preis:\xFF"
                           "100\xFF"
                           "DM          Ende\r\n")});
  EXPECT_EQ(PlainText(viewer::Document(doc), viewer::kModeRaw), raw);
  // Mode 0x54 drops markers and complete escapes. A "~" before a blank stays, and "~4x" loses the
  // digit already read, which leaves "~x".
  const Bytes stripped = Cat({B("\x9A"
                                "bersicht\r\n"),
                              B("\xDA") + Repeat(0xC4, 10) + B("\xBF\r\n"),
                              B("\xB3 Gr\x81\xE1"
                                "e\t\x84 \xB3\r\n"),
                              B("\xC0") + Repeat(0xC4, 10) + B("\xD9\r\n"), B("\r\n"),
                              B("Kapitel drei mit ~ Tilde und ~x\r\n"),
                              B("Preis:\xFF"
                                "100\xFF"
                                "DM          Ende\r\n")});
  EXPECT_EQ(PlainText(viewer::Document(doc), 0x54), stripped);
}

TEST(PlainTextTest, ALongLineComesOutWhole) {
  // Nine bytes of codes expand to 612 characters, so a buffer sized by the stored line would be
  // too small.
  const Bytes doc =
      testdoc::MakeFromBytes({RunCode(256, 'a') + RunCode(256, 'b') + RunCode(100, 'c')},
                             {.padding = 25, .line_count = 1});
  EXPECT_EQ(PlainText(viewer::Document(doc), 0x54),
            Repeat('a', 256) + Repeat('b', 256) + Repeat('c', 100) + B("\r\n"));
}

}  // namespace
}  // namespace mkdoc

/*
 * Checks how UTF-8 source text becomes settings and numbered lines of code page 437 bytes. A text
 * may open with a header of "key: value" lines closed by "---"; what follows is the document's
 * text, and without a header the defaults hold. By default a faulty source is refused with an
 * exception that carries the position of each reported fault. With the stand_ins option the same
 * parser throws nothing for such faults, but replaces what it cannot keep and counts it, as the
 * last two tests show.
 */
#include "tools/mkdoc/source.h"

#include <gtest/gtest.h>

#include <optional>

#include "mkdoc_test_util.h"
#include "tools/mkdoc/error.h"

namespace mkdoc {
namespace {

using mkdoc_test::B;
using mkdoc_test::Bytes;
using test::Escaped;
using mkdoc_test::operator+;

Source Parse(std::string_view text) { return ParseSource(B(text), "doc.txt"); }

// Gives the error of a faulty text, or nullopt if it parses. Returning e copies it as a plain
// SourceError, so the full list held by SourceErrors is lost here; a test that needs every fault
// has to catch that type itself.
std::optional<SourceError> ParseError(std::string_view text) {
  try {
    Parse(text);
  } catch (const SourceError& e) {
    return e;
  }
  return std::nullopt;
}

// Drops the line numbers, so that a test can compare the text alone.
std::vector<Bytes> LineBytes(const Source& s) {
  std::vector<Bytes> out;
  for (const auto& l : s.lines) out.push_back(l.bytes);
  return out;
}

// Copies a fixed-size field into Bytes, so that fields of different lengths compare with the same
// kind of literal, padding included.
Bytes Field(const auto& array) { return Bytes(array.begin(), array.end()); }

TEST(SourceTest, WithoutHeaderEveryLineIsTextAndTheDefaultsHold) {
  // "Hallo" is no key line, so no header begins and the second line is plain text even though it
  // starts with the word "title".
  const Source s = Parse("Hallo\ntitle is no key here\n");
  EXPECT_EQ(LineBytes(s), (std::vector<Bytes>{B("Hallo"), B("title is no key here")}));
  EXPECT_EQ(s.lines[0].number, 1u);
  EXPECT_EQ(s.lines[1].number, 2u);

  const DocumentSettings& d = s.settings;
  EXPECT_EQ(Field(d.title), Bytes(80, ' '));
  EXPECT_EQ(
      Field(d.status),
      B(" Esc=Ende,I)nhalt,M)en\x81,S)uche,W)eiter,D)rucke,T=12345678901 schreiben,Zle:   1"));
  EXPECT_EQ(Field(d.file_name), B("HANDBUCH.TXT"));
  EXPECT_EQ(d.start_attr, 0x70);
  EXPECT_EQ(d.bar_attr, 0x1F);
  EXPECT_EQ(d.contents_attr, 0x30);
  EXPECT_EQ(d.selection_attr, 0x70);
}

TEST(SourceTest, HeaderSetsEveryField) {
  // The header mixes the accepted spellings: an empty line between keys, a CR LF line end, no
  // blank after the colon, and hex values with or without 0x in either case. Quotes keep the
  // blanks at both ends of the status, while the unquoted blanks around 4E are dropped.
  const Source s = Parse(
      "title: Produkte\n"
      "\n"
      "status: \"  Esc=Ende  \"\r\n"
      "file:PRODUKTE.TXT\n"
      "attr: 0x07\n"
      "bar: 1f\n"
      "contents: 0X3a\n"
      "selection:   4E   \n"
      "---\n"
      "~07Erste Zeile\n");
  const DocumentSettings& d = s.settings;
  // Eight characters leave 72 blanks, 36 on each side.
  EXPECT_EQ(Field(d.title), Bytes(36, ' ') + B("Produkte") + Bytes(36, ' '));
  // The status is not centred: its 12 characters stay at the left and blanks fill the field to 79.
  EXPECT_EQ(Field(d.status), B("  Esc=Ende  ") + Bytes(79 - 12, ' '));
  EXPECT_EQ(Field(d.file_name), B("PRODUKTE.TXT"));
  EXPECT_EQ(d.start_attr, 0x07);
  EXPECT_EQ(d.bar_attr, 0x1F);
  EXPECT_EQ(d.contents_attr, 0x3A);
  EXPECT_EQ(d.selection_attr, 0x4E);
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0].bytes, B("~07Erste Zeile"));
  EXPECT_EQ(s.lines[0].number, 10u);
}

TEST(SourceTest, TitleIsCentredAndShortNamesArePaddedWithNul) {
  struct Case {
    std::string title;
    // The blanks before the title are half the free space, rounded down. "abc" leaves 77, so 38 go
    // before it and 39 after; 79 characters leave a single blank, which goes after.
    size_t left;
  };
  for (const Case& c : {Case{"abc", 38}, Case{"abcd", 38}, Case{"", 40},
                        Case{std::string(80, 'x'), 0}, Case{std::string(79, 'x'), 0}}) {
    const Source s = Parse("title: \"" + c.title + "\"\n---\n");
    const Bytes expected =
        Bytes(c.left, ' ') + B(c.title) + Bytes(80 - c.left - c.title.size(), ' ');
    EXPECT_EQ(Field(s.settings.title), expected) << "title \"" << c.title << "\"";
  }
  // "Grüße" is 7 bytes of UTF-8 but 5 characters, and the title is centred by the 5: 37 blanks
  // before, 38 after. Measuring the UTF-8 bytes would give 36 before it.
  const Source s = Parse("title: Grüße\nfile: A.B\n---\n");
  EXPECT_EQ(Field(s.settings.title), Bytes(37, ' ') +
                                         B("Gr\x81\xE1"
                                           "e") +
                                         Bytes(38, ' '));
  // Unlike title and status, the file name is filled with NUL bytes, up to 12.
  EXPECT_EQ(Field(s.settings.file_name), (Bytes{'A', '.', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SourceTest, LineEnds) {
  struct Case {
    std::string text;
    std::vector<Bytes> lines;
  };
  // A newline ends a line and does not open another, so "a" and "a\n" give the same single line,
  // while "\n" alone is one empty line. A byte order mark at the start is dropped. Only the first
  // "---" closes the header; a second one is text.
  const std::vector<Case> cases = {
      {"", {}},
      {"\n", {B("")}},
      {"a", {B("a")}},
      {"a\n", {B("a")}},
      {"a\r\nb\nc", {B("a"), B("b"), B("c")}},
      {"a\n\n", {B("a"), B("")}},
      {"\xEF\xBB\xBFohne BOM\n", {B("ohne BOM")}},
      {"title: x\n---\n", {}},
      {"title: x\n---\n---\n", {B("---")}},
  };
  for (const Case& c : cases) EXPECT_EQ(LineBytes(Parse(c.text)), c.lines) << Escaped(B(c.text));
}

TEST(SourceTest, CharactersBecomeCodePage437) {
  // The pictures ☺ and § are accepted and become the bytes 0x01 and 0x15, although those bytes are
  // refused when the source holds them directly. The no-break space becomes 0xFF and a TAB stays
  // as it is.
  const Source s = Parse("Grüße ─═│ äÖ\t~#I ½ ☺ §\u00A0x\n");
  EXPECT_EQ(s.lines[0].bytes, B("Gr\x81\xE1"
                                "e \xC4\xCD\xB3 \x84\x99\t~#I \xAB \x01 \x15\xFFx"));
}

TEST(SourceTest, ErrorsNameLineAndColumn) {
  struct Case {
    std::string text;
    uint32_t line, column;
    std::string reason;  // a part of the message
  };
  const std::vector<Case> cases = {
      {"ab\x01"
       "c",
       1, 3, "control character U+0001"},
      {"ok\nab\rc\n", 2, 3, "carriage return (U+000D) inside a line"},
      {"abc\r", 1, 4, "carriage return"},
      {"x\x7F", 1, 2, "control character U+007F"},
      {"äö€", 1, 3, "\"€\" (U+20AC) has no code page 437 byte"},
      {"x♪", 1, 2, "U+266A"},
      {"○", 1, 1, "write a TAB for a tab"},
      {"ab\xC3", 1, 3, "invalid UTF-8"},
      {"a\n\xFFz", 2, 1, "invalid UTF-8: byte 0xFF"},
      {"äb\x80", 1, 3, "continuation byte 0x80"},
      {"\xC0\x80", 1, 1, "invalid UTF-8"},
      {"a\xE0\x80\x80", 1, 2, "overlong"},
      {"\xED\xA0\x80", 1, 1, "surrogate U+D800"},
      {"\xF4\x90\x80\x80", 1, 1, "beyond U+10FFFF"},
      {"title: x\nfoo: y\n---\n", 2, 1, "unknown header key \"foo\""},
      {"title: x\nTitle: y\n---\n", 2, 1, "unknown header key \"Title\""},
      {"title: x\n\ntitle: y\n---\n", 3, 1,
       "duplicate header key \"title\" (first given on line 1)"},
      {"title: x\nkein Schlüssel\n---\n", 2, 1, "\"key: value\""},
      {"title: x\nText\n", 2, 1, "the header ends at a line \"---\""},
      {"title: x\nattr: 70\n\n", 1, 1, "no closing line \"---\""},
      {"attr: 7\n---\n", 1, 7, "attr must be two hex digits"},
      {"bar: 0x1G\n---\n", 1, 6, "bar must be two hex digits"},
      {"contents: 123\n---\n", 1, 11, "contents must be"},
      {"selection:\n---\n", 1, 11, "selection must be"},
      {"title: " + std::string(81, 'x') + "\n---\n", 1, 8,
       "title is 81 characters long; at most 80 fit"},
      {"status: " + std::string(80, 'x') + "\n---\n", 1, 9,
       "status is 80 characters long; at most 79 fit"},
      {"file: ABCDEFGHI.TXT\n---\n", 1, 7, "file is 13 characters long; at most 12 fit"},
      {"file: A/B.TXT\n---\n", 1, 8, "\"/\" (U+002F) cannot stand in a DOS file name"},
      {"file: ABCDEFGHI.T\n---\n", 1, 7, "1 to 8 characters go before the dot"},
      {"file: A.TEXT\n---\n", 1, 7, "1 to 3 characters"},
      {"file: A.B.C\n---\n", 1, 7, "one dot"},
      {"file: \"\"\n---\n", 1, 8, "file needs a name"},
      {"file: CON\n---\n", 1, 7, "file \"CON\" names a DOS device"},
      {"file: nul.txt\n---\n", 1, 7, "file \"nul.txt\" names a DOS device"},
      {"file: Com9.D\n---\n", 1, 7, "names a DOS device"},
      {"file: CLOCK$\n---\n", 1, 7, "names a DOS device"},
      {"file: -RF\n---\n", 1, 7, "file \"-RF\" begins with \"-\""},
      {"file: -.TXT\n---\n", 1, 7, "begins with \"-\""},
      {"title: Preis €\n---\n", 1, 14, "U+20AC"},
      {"title: a♪\n---\n", 1, 9, "BIOS output of the title"},
      {"status: \"a\tb\"\n---\n", 1, 11, "control character U+0009 in the status template"},
      {"title: x\n---\nok\nnicht ok \x02\n", 4, 10, "U+0002"},
  };
  for (const Case& c : cases) {
    const std::optional<SourceError> e = ParseError(c.text);
    ASSERT_TRUE(e.has_value()) << Escaped(B(c.text));
    EXPECT_EQ(e->file(), "doc.txt");
    EXPECT_EQ(e->line(), c.line) << Escaped(B(c.text));
    EXPECT_EQ(e->column(), c.column) << Escaped(B(c.text));
    EXPECT_NE(e->reason().find(c.reason), std::string::npos)
        << Escaped(B(c.text)) << " gave: " << e->reason();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with file, line and column.
    EXPECT_EQ(std::string(e->what()).rfind(
                  "doc.txt:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ", 0),
              0u);
  }
}

TEST(SourceTest, EveryFaultIsReportedInTheOrderOfTheFile) {
  struct Case {
    std::string text;
    std::vector<std::pair<uint32_t, uint32_t>> at;  // line and column of each fault
  };
  const std::vector<Case> cases = {
      // Five in one line, then three in three lines.
      {"Gut\n\x01 € \x7F \xFF ♪\nok\nx\x02\n€\ny\xC3\n",
       {{2, 1}, {2, 3}, {2, 5}, {2, 7}, {2, 9}, {4, 2}, {5, 1}, {6, 2}}},
      // A byte that is no UTF-8 is reported once, in the header as in the text.
      {"title: a\xFF€\n---\n\xFF\n", {{1, 9}, {1, 10}, {3, 1}}},
      // Each faulty header line, and the text after the header.
      {"title: a♪\nfoo: y\nattr: 7\ntitle: b\n---\nText €\n",
       {{1, 9}, {2, 1}, {3, 7}, {4, 1}, {6, 6}}},
      // An unclosed header: its first fault alone.
      {"title: x\nText €\nmehr €\n", {{2, 1}}},
  };
  for (const Case& c : cases) {
    // Stays empty if nothing is thrown, so a text accepted by mistake fails the comparison below.
    std::vector<std::pair<uint32_t, uint32_t>> at;
    try {
      Parse(c.text);
    } catch (const SourceErrors& e) {
      for (const SourceError& f : e.all()) at.emplace_back(f.line(), f.column());
      // Seen as a single error, the collection stands for its first fault.
      EXPECT_EQ(e.line(), e.all().front().line());
    }
    EXPECT_EQ(at, c.at) << Escaped(B(c.text));
  }
}

TEST(SourceTest, AtMost65535Lines) {
  std::string text;
  for (int i = 0; i < 65535; ++i) text += "x\n";
  EXPECT_EQ(Parse(text).lines.size(), 65535u);
  text += "zu viel\n";
  const auto e = ParseError(text);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->line(), 65536u);
  EXPECT_NE(e->reason().find("more than 65535 lines"), std::string::npos);
}

// A text to be shown: nothing is refused; what a source may not hold
// becomes the stand-in and is counted.
TEST(ShownText, EveryFaultOfASourceBecomesAStandIn) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;  // code page 437
    uint32_t stand_ins;
  };
  const std::string s(1, static_cast<char>(kStandIn));
  const std::vector<Case> cases = {
      {"gut\n", {"gut"}, 0},
      {"5 \xE2\x82\xAC\n", {"5 " + s}, 1},  // "€": no code page 437 byte
      {"a\xFF"
       "b\n",
       {"a" + s + "b"},
       1},                        // invalid UTF-8
      {"a\xC3\n", {"a" + s}, 1},  // a sequence cut short
      {"a\x01"
       "b\x1B[m\n",
       {"a" + s + "b" + s + "[m"},
       2},                                         // control characters
      {"a\rb\n", {"a" + s + "b"}, 1},              // a CR inside a line
      {"\xE2\x99\xAA\xE2\x97\x8B\n", {s + s}, 2},  // the glyphs of CR and TAB
      {"x\xC2\xA0\n", {"x "}, 0},                  // a no-break space: a blank
      {"title: T\nkein Ende des Kopfes\n", {"title: T", "kein Ende des Kopfes"}, 0},
      {"title: T\n---\nText\n", {"Text"}, 0},
  };
  for (const Case& c : cases) {
    SourceOptions options;
    options.stand_ins = true;
    // The span only views the bytes of c.text, without a copy, so the string has to outlive the
    // call.
    const Source source =
        ParseSource(std::span(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
                    "t.txt", options);
    std::vector<std::string> lines;
    for (const SourceLine& l : source.lines) lines.emplace_back(l.bytes.begin(), l.bytes.end());
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(source.stand_ins, c.stand_ins) << c.text;
  }
}

TEST(ShownText, LinesBeyondTheCountAreLeftOutAndCounted) {
  // Each newline is one empty line, two more than the limit. Instead of the error that a strict
  // parse gives, the first 65535 are kept and the other two are only counted.
  const std::string text = std::string(65537, '\n');
  SourceOptions options;
  options.stand_ins = true;
  const Source source = ParseSource(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "t.txt", options);
  EXPECT_EQ(source.lines.size(), 65535u);
  EXPECT_EQ(source.lines_left_out, 2u);
}

}  // namespace
}  // namespace mkdoc

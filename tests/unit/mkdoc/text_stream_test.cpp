// A text taken in piece by piece makes the document the whole text makes.
#include "tools/mkdoc/text_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "viewer/document.h"

namespace mkdoc {
namespace {

// Only a view. Callers below pass temporary strings, which are gone after the call, so the stream
// has to copy whatever it still needs of a piece.
std::span<const uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Used for the stream and for the whole text alike; different defaults would already make the
// documents differ.
TextDefaults Defaults() { return {"NOTES.TXT", "notes"}; }

// The text given in pieces cut at `cuts` (offsets, ascending).
std::vector<uint8_t> InPieces(const std::string& text, const std::vector<size_t>& cuts,
                              uint32_t* lines_on_the_way = nullptr) {
  TextStream stream(Defaults());
  size_t at = 0;
  uint32_t added = 0;
  for (size_t cut : cuts) {
    // Add returns how many lines this piece completed. A cut at offset 0 gives an empty piece,
    // which must do no harm.
    added += stream.Add(Span(text.substr(at, cut - at)));
    at = cut;
  }
  added += stream.Add(Span(text.substr(at)));
  // Finish closes a last line that has no LF and counts it, so the sum has to match Lines().
  added += stream.Finish();
  EXPECT_EQ(added, stream.Lines());
  if (lines_on_the_way) *lines_on_the_way = added;
  return std::vector<uint8_t>(stream.Bytes().begin(), stream.Bytes().end());
}

std::vector<uint8_t> Whole(const std::string& text) {
  return EncodeShownText(Span(text), Defaults()).bytes;
}

TEST(TextStream, PiecesCutAnywhereMakeTheWholeTextsDocument) {
  // Between them the texts let a cut fall inside a CR LF, an escape sequence, a UTF-8 character,
  // an overstrike, a "~07" and a run.
  const std::string texts[] = {
      "",
      "one line without its end",
      "title: Eigener Titel\nfile: EIGEN.TXT\n---\nErste\nZweite\n",
      "a\n\nb\r\nc ~07 tilde~\n\tTAB\n",
      "\x1b[1;31mred\x1b[0m plain \x1b[38;5;33mblue\nstill blue\x1b[m\nB\bBold _\bu\n",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \xE2\x9C\x93\naaaaaaaaaaaaaaaaaaaaaaaa\n" +
          std::string(300, 'x'),
  };
  // The fixed seed gives the same cuts in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    const std::vector<uint8_t> whole = Whole(text);
    EXPECT_EQ(InPieces(text, {}), whole);
    for (int round = 0; round < 50; ++round) {
      std::vector<size_t> cuts;
      for (size_t i = 0; i < text.size(); ++i) {
        // Every offset is a cut with a chance of one in four, so pieces are about four bytes long;
        // going upwards keeps the cuts ascending.
        if (random() % 4 == 0) cuts.push_back(i);
      }
      EXPECT_EQ(InPieces(text, cuts), whole);
    }
  }
}

TEST(TextStream, StopsAtTheLineLimitAndWantsNoMore) {
  std::string text;
  for (int i = 0; i < 70000; ++i) text += "line " + std::to_string(i) + "\n";
  TextStream stream(Defaults());
  size_t at = 0;
  while (at < text.size() && !stream.Full()) {
    stream.Add(Span(text.substr(at, 4096)));
    at += 4096;
  }
  EXPECT_TRUE(stream.Full());
  EXPECT_TRUE(stream.Refused());
  // Full lets a caller stop reading early, with part of the text never offered.
  EXPECT_LT(at, text.size());
  EXPECT_EQ(stream.Lines(), 65535u);
  EXPECT_EQ(stream.Add(Span("more\n")), 0u);
  EXPECT_EQ(stream.Finish(), 0u);
  const size_t cut = text.find("line 65535\n");
  EXPECT_EQ(std::vector<uint8_t>(stream.Bytes().begin(), stream.Bytes().end()),
            Whole(text.substr(0, cut)));
  // Exactly at the limit, the text taken whole is not full of more.
  TextStream exact(Defaults());
  exact.Add(Span(text.substr(0, cut)));
  // Full says the limit is reached, Refused that something beyond it was offered. Here only the
  // first is true.
  EXPECT_TRUE(exact.Full());
  EXPECT_FALSE(exact.Refused());
  EXPECT_EQ(exact.Lines(), 65535u);
  exact.Finish();
  EXPECT_FALSE(exact.Refused());
  // Whatever comes after the limit is refused: a line begun, the rest of a
  // piece, a line ended after a begun one.
  for (const std::string more : {"x", "line 65535\n", "a\nb"}) {
    TextStream stream(Defaults());
    // Holds back "34" and the LF, the end of the last line allowed. The next piece then completes
    // that line and goes past the limit in a single call.
    stream.Add(Span(text.substr(0, cut - 3)));
    EXPECT_FALSE(stream.Refused()) << more;
    stream.Add(Span(text.substr(cut - 3, 3) + more));
    stream.Finish();
    EXPECT_TRUE(stream.Full()) << more;
    EXPECT_TRUE(stream.Refused()) << more;
  }
}

TEST(TextStream, AnEndlessLineKeepsMemoryBounded) {
  TextStream stream(Defaults());
  const std::string piece(1 << 16, 'y');
  for (int i = 0; i < 64; ++i) stream.Add(Span(piece));  // 4 MB of one line
  EXPECT_EQ(stream.Lines(), 0u);
  // The LF ends the endless line and "next" is the second line.
  EXPECT_EQ(stream.Add(Span("\nnext\n")), 2u);
  const viewer::Document doc(stream.Bytes());
  EXPECT_EQ(doc.LineCount(), 2);
  // 4 MB went in, so this bound holds only if the long line is cut.
  EXPECT_LT(stream.Bytes().size(), size_t{1} << 20);
}

}  // namespace
}  // namespace mkdoc

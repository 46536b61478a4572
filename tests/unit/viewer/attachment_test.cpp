/*
 * Checks how a document attached to the end of a program is found, verified and read. A trailer
 * behind the document gives its length and, in the second format, a CRC. The tests damage such
 * images and expect the same verdict from the whole image and from its last bytes with a windowed
 * read. The later tests check that a document holds as many lines as it claims, and that
 * CheckedDocument computes the CRC while LineStore builds its indexes.
 */
#include "viewer/attachment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/doc_builder.h"
#include "tests/support/windowed_bytes.h"
#include "viewer/document.h"
#include "viewer/line_store.h"

namespace viewer {
namespace {

using Bytes = std::vector<uint8_t>;

// Lays out an image as a program file has it: code, document, trailer. The code is 8 bytes long,
// so the document starts at offset 8, and a test that changes document bytes relies on that.
Bytes Program(const Bytes& doc) {
  Bytes p = {'E', 'L', 'F', ' ', 'c', 'o', 'd', 'e'};
  p.insert(p.end(), doc.begin(), doc.end());
  const auto t = MakeTrailer(doc);
  p.insert(p.end(), t.begin(), t.end());
  return p;
}

// Writes the low n bytes of v, lowest first: 0x1234 with n = 2 becomes 34 12. The n bytes at that
// place must already exist.
void PutLittle(Bytes& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(Attachment, TrailerIsMagicVersionLengthAndCrc) {
  const Bytes doc = testdoc::Make({"eins", "zwei"});
  const auto t = MakeTrailer(doc);
  EXPECT_EQ(std::string(t.begin(), t.begin() + 8), "VIEWDOC2");
  uint64_t length = 0;
  // The length is in bytes 8 to 15 and the CRC in 16 to 19, both lowest byte first. Widening
  // before the shift matters, since the upper bytes move further than an int is wide.
  for (int i = 0; i < 8; ++i) length |= uint64_t{t[8 + i]} << (8 * i);
  EXPECT_EQ(length, doc.size());
  uint32_t crc = 0;
  for (int i = 0; i < 4; ++i) crc |= uint32_t{t[16 + i]} << (8 * i);
  EXPECT_EQ(crc, DocumentCrc(doc));
  // The CRC-32 of ZIP and PNG.
  const std::string check = "123456789";
  EXPECT_EQ(DocumentCrc({reinterpret_cast<const uint8_t*>(check.data()), check.size()}),
            0xCBF43926u);
}

// Every way an image's end can go wrong, against the whole program.
TEST(Attachment, DamagedTrailersAreToldFromDocuments) {
  const Bytes doc = testdoc::Make(testdoc::Numbered(300));
  const Bytes whole = Program(doc);
  const size_t end = whole.size();
  // Offsets count back from the image's end, since only there does the trailer have a fixed place.
  const size_t length_at = end - kTrailerSize + 8;
  const size_t crc_at = end - kTrailerSize + 16;
  struct Case {
    const char* what;
    Bytes image;
    Attachment::Kind kind;
  };
  // Each case changes a fresh copy, so the damages do not add up.
  auto changed = [&](auto change) {
    Bytes b = whole;
    change(b);
    return b;
  };
  // An unknown version digit counts as damaged, not as no trailer, because the rest of the magic
  // is still recognised. The length beyond the image is the size of the whole image, which cannot
  // fit in front of a trailer.
  const Case cases[] = {
      {"whole", whole, Attachment::Kind::kWhole},
      {"length 4,096 too long",
       changed([&](Bytes& b) { PutLittle(b, length_at, doc.size() + 4096, 8); }),
       Attachment::Kind::kDamaged},
      {"length 4,096 too short",
       changed([&](Bytes& b) { PutLittle(b, length_at, doc.size() - 4096, 8); }),
       Attachment::Kind::kDamaged},
      {"length beyond the image", changed([&](Bytes& b) { PutLittle(b, length_at, end, 8); }),
       Attachment::Kind::kDamaged},
      {"one document byte changed", changed([&](Bytes& b) { b[8 + doc.size() / 2] ^= 0x01; }),
       Attachment::Kind::kDamaged},
      {"check value changed", changed([&](Bytes& b) { b[crc_at] ^= 0x80; }),
       Attachment::Kind::kDamaged},
      {"unknown version", changed([&](Bytes& b) { b[end - kTrailerSize + 7] = '3'; }),
       Attachment::Kind::kDamaged},
      {"no trailer", doc, Attachment::Kind::kNone},
      {"shorter than a trailer", Bytes{'V', 'I', 'E', 'W'}, Attachment::Kind::kNone},
      {"empty", Bytes{}, Attachment::Kind::kNone},
  };
  for (const Case& c : cases) {
    const Attachment a = ReadAttachment(c.image);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    // The same from the image's last bytes and the document read through a
    // small window, as the program reads its own file.
    const std::span<const uint8_t> image(c.image);
    // The minimum keeps last() within an image that is shorter than a trailer, even an empty one.
    const Trailer t = ReadTrailer(image.last(std::min(image.size(), kTrailerSize)), image.size());
    Attachment::Kind streamed = Attachment::Kind::kNone;
    if (t.kind == Trailer::Kind::kDamaged) streamed = Attachment::Kind::kDamaged;
    if (t.kind == Trailer::Kind::kPlaced) {
      // With a window this small the CRC has to be carried on from one piece of the document to
      // the next.
      test::WindowedBytes source(image.subspan(t.offset, t.length), 97, 5);
      // A trailer without a check value leaves nothing to compare, so the document counts as
      // whole.
      streamed = !t.crc || DocumentCrc(source) == *t.crc ? Attachment::Kind::kWhole
                                                         : Attachment::Kind::kDamaged;
    }
    EXPECT_EQ(streamed, c.kind) << c.what << ", read from its end";
    if (a.kind == Attachment::Kind::kWhole) {
      EXPECT_EQ(Bytes(a.document.begin(), a.document.end()), doc) << c.what;
    } else {
      EXPECT_TRUE(a.document.empty()) << c.what;
      EXPECT_FALSE(FindAttachedDocument(c.image).has_value()) << c.what;
    }
  }
}

TEST(Attachment, ProgramsOfTheFirstFormatAreRead) {
  const Bytes doc = testdoc::Make({"alt"});
  Bytes program = {'E', 'L', 'F'};
  program.insert(program.end(), doc.begin(), doc.end());
  const std::string magic = "VIEWDOC1";
  program.insert(program.end(), magic.begin(), magic.end());
  // The first format ends in the magic and an eight-byte length, without a check value.
  program.resize(program.size() + 8);
  PutLittle(program, program.size() - 8, doc.size(), 8);
  const Attachment a = ReadAttachment(program);
  ASSERT_EQ(a.kind, Attachment::Kind::kWhole);
  EXPECT_EQ(Bytes(a.document.begin(), a.document.end()), doc);
  EXPECT_EQ(a.trailer_size, kTrailerSizeVersion1);
  // A length equal to the whole program leaves no room for the trailer, so it must be refused.
  PutLittle(program, program.size() - 8, program.size(), 8);
  EXPECT_EQ(ReadAttachment(program).kind, Attachment::Kind::kDamaged);
}

TEST(Attachment, ADocumentHoldsItsLinesOrIsCutShort) {
  const Bytes full = testdoc::Make({"eins", "zwei", "drei"});
  struct Case {
    const char* what;
    Bytes doc;
    bool holds;
  };
  // A count of 4 over three lines stands for a document that lost its end. In the 0xFF case the CR
  // is the run's count; taken for a line end, it would make up the second line and hide the loss.
  const Case cases[] = {
      {"whole, with its padding", full, true},
      {"no padding lines", testdoc::Make({"eins", "zwei", "drei"}, {.padding = 0}), true},
      {"the last line's end missing",
       testdoc::Make({"eins", "zwei", "drei"}, {.padding = 0, .line_count = 4}), false},
      {"a CR after 0xFF is a run's count, no line end",
       testdoc::Make({std::string("\xFF\x0D", 2) + "x"}, {.padding = 0, .line_count = 2}), false},
      {"cut inside the header", Bytes(full.begin(), full.begin() + 100), false},
      {"cut inside the line count", Bytes(full.begin(), full.begin() + kTextOffset - 1), false},
      {"no lines at all", testdoc::Make({}, {.padding = 0}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsItsLines(c.doc), c.holds) << c.what;
    test::WindowedBytes source(c.doc, 5, 2);
    const Document windowed(source);
    EXPECT_EQ(HoldsItsLines(windowed), c.holds) << c.what << ", through a window";
    // The index pass finds the same.
    LineStore store(windowed);
    // HoldsCountedLines reports what this pass found, so the pass has to run first.
    store.BuildIndexes();
    EXPECT_EQ(store.HoldsCountedLines(), c.holds) << c.what << ", by the index pass";
  }
}

TEST(CheckedDocument, TheIndexPassFoldsEveryByteIntoTheCheckValue) {
  const Bytes doc = testdoc::Make(testdoc::Numbered(300, 5));
  const uint32_t crc = DocumentCrc(doc);
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<uint32_t> crc;
    bool whole;
  };
  Bytes changed = doc;
  changed[doc.size() / 2] ^= 0x01;
  Bytes tail_changed = doc;
  tail_changed.back() = 'x';  // a padding line
  // Three lines that claim to be five: the CRC can be right and the document still cut short, so
  // both checks are needed.
  const Bytes short_doc = testdoc::Make(testdoc::Numbered(3), {.padding = 0, .line_count = 5});
  const Case cases[] = {
      {"whole", doc, crc, true},
      {"a byte in the middle changed", changed, crc, false},
      {"the last padding line changed", tail_changed, crc, false},
      {"the check value changed", doc, crc ^ 0x80000000u, false},
      {"no check value", changed, std::nullopt, true},
      {"cut short, its check value right", short_doc, DocumentCrc(short_doc), false},
      {"cut short, no check value", short_doc, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // From a few bytes to more than the whole document, so lines and the CRC cross window borders
    // in many places.
    for (const uint32_t window : {7u, 97u, 4096u, 1u << 20}) {
      test::WindowedBytes reads(c.bytes, window, std::min(window - 1, 5u));
      test::WindowedBytes rest(c.bytes, window, 0);
      // The index pass reads through the first source; the second serves only bytes that pass did
      // not reach, which lets the test count them.
      CheckedDocument checked(reads, rest, c.crc);
      const Document d(checked);
      LineStore store(d);
      store.BuildIndexes();
      // Whole comes after BuildIndexes because the CRC is gathered during that pass. It takes the
      // line verdict too, and without a check value that verdict decides alone.
      EXPECT_EQ(checked.Whole(store.HoldsCountedLines()), c.whole)
          << c.what << ", window " << window;
      EXPECT_EQ(checked.Damaged(), !c.whole) << c.what << ", window " << window;
      // What the pass read is not read again: only bytes after the last
      // counted line come through the source of the rest.
      if (c.crc && store.HoldsCountedLines()) {
        // Skipping the counted lines from the start gives the place where they end. The text
        // behind it, the padding lines, is the most that may still be read.
        Pos p = 0;
        for (unsigned i = 0; i < d.LineCount(); ++i) p = SkipLine(d, p);
        EXPECT_LE(checked.RestRead(), d.TextSize() - p) << c.what << ", window " << window;
      } else {
        // Without a check value there is nothing to complete, and with lines missing the verdict
        // is already known.
        EXPECT_EQ(checked.RestRead(), 0u) << c.what << ", window " << window;
      }
      // One window held the whole document, so the index pass has already seen its last byte.
      if (window >= c.bytes.size()) {
        EXPECT_EQ(checked.RestRead(), 0u) << c.what;
      }
      EXPECT_EQ(rest.Fetches() > 0, checked.RestRead() > 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace viewer

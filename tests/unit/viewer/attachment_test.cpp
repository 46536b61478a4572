#include "viewer/attachment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/doc_builder.h"
#include "viewer/document.h"

namespace viewer {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Program(const Bytes& doc) {
  Bytes p = {'E', 'L', 'F', ' ', 'c', 'o', 'd', 'e'};
  p.insert(p.end(), doc.begin(), doc.end());
  const auto t = MakeTrailer(doc);
  p.insert(p.end(), t.begin(), t.end());
  return p;
}

void PutLittle(Bytes& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(Attachment, TrailerIsMagicVersionLengthAndCrc) {
  const Bytes doc = testdoc::Make({"eins", "zwei"});
  const auto t = MakeTrailer(doc);
  EXPECT_EQ(std::string(t.begin(), t.begin() + 8), "VIEWDOC2");
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length |= uint64_t{t[8 + i]} << (8 * i);
  EXPECT_EQ(length, doc.size());
  uint32_t crc = 0;
  for (int i = 0; i < 4; ++i) crc |= uint32_t{t[16 + i]} << (8 * i);
  EXPECT_EQ(crc, DocumentCrc(doc));
  // The CRC-32 of ZIP and PNG.
  const std::string check = "123456789";
  EXPECT_EQ(DocumentCrc({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
}

// Every way an image's end can go wrong, against the whole program.
TEST(Attachment, DamagedTrailersAreToldFromDocuments) {
  const Bytes doc = testdoc::Make(testdoc::Numbered(300));
  const Bytes whole = Program(doc);
  const size_t end = whole.size();
  const size_t length_at = end - kTrailerSize + 8;
  const size_t crc_at = end - kTrailerSize + 16;
  struct Case {
    const char* what;
    Bytes image;
    Attachment::Kind kind;
  };
  auto changed = [&](auto change) {
    Bytes b = whole;
    change(b);
    return b;
  };
  const Case cases[] = {
      {"whole", whole, Attachment::Kind::kWhole},
      {"length 4,096 too long", changed([&](Bytes& b) { PutLittle(b, length_at, doc.size() + 4096, 8); }),
       Attachment::Kind::kDamaged},
      {"length 4,096 too short", changed([&](Bytes& b) { PutLittle(b, length_at, doc.size() - 4096, 8); }),
       Attachment::Kind::kDamaged},
      {"length beyond the image", changed([&](Bytes& b) { PutLittle(b, length_at, end, 8); }),
       Attachment::Kind::kDamaged},
      {"one document byte changed", changed([&](Bytes& b) { b[8 + doc.size() / 2] ^= 0x01; }),
       Attachment::Kind::kDamaged},
      {"check value changed", changed([&](Bytes& b) { b[crc_at] ^= 0x80; }), Attachment::Kind::kDamaged},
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
    const Trailer t = ReadTrailer(image.last(std::min(image.size(), kTrailerSize)), image.size());
    Attachment::Kind streamed = Attachment::Kind::kNone;
    if (t.kind == Trailer::Kind::kDamaged) streamed = Attachment::Kind::kDamaged;
    if (t.kind == Trailer::Kind::kPlaced) {
      pc::WindowedBytes source(image.subspan(t.offset, t.length), 97, 5);
      streamed = !t.crc || DocumentCrc(source) == *t.crc ? Attachment::Kind::kWhole : Attachment::Kind::kDamaged;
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
  program.resize(program.size() + 8);
  PutLittle(program, program.size() - 8, doc.size(), 8);
  const Attachment a = ReadAttachment(program);
  ASSERT_EQ(a.kind, Attachment::Kind::kWhole);
  EXPECT_EQ(Bytes(a.document.begin(), a.document.end()), doc);
  EXPECT_EQ(a.trailer_size, kTrailerSizeVersion1);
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
  const Case cases[] = {
      {"whole, with its padding", full, true},
      {"no padding lines", testdoc::Make({"eins", "zwei", "drei"}, {.padding = 0}), true},
      {"the last line's end missing", testdoc::Make({"eins", "zwei", "drei"}, {.padding = 0, .line_count = 4}),
       false},
      {"a CR after 0xFF is a run's count, no line end",
       testdoc::Make({std::string("\xFF\x0D", 2) + "x"}, {.padding = 0, .line_count = 2}), false},
      {"cut inside the header", Bytes(full.begin(), full.begin() + 100), false},
      {"cut inside the line count", Bytes(full.begin(), full.begin() + kTextOffset - 1), false},
      {"no lines at all", testdoc::Make({}, {.padding = 0}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsItsLines(c.doc), c.holds) << c.what;
    pc::WindowedBytes source(c.doc, 5, 2);
    const Document windowed(source);
    EXPECT_EQ(HoldsItsLines(windowed), c.holds) << c.what << ", through a window";
  }
}

}  // namespace
}  // namespace viewer

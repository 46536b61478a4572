/*
 * Checks how a document is packed behind a viewer into one program file and found again.
 * AttachDocument writes viewer, document and trailer in that order; LocateDocument and
 * StripDocument use the trailer to return the document or the part before it. Without a trailer,
 * the whole input counts as a document.
 */
#include "tools/mkdoc/attach.h"

#include <gtest/gtest.h>

#include "mkdoc_test_util.h"
#include "viewer/attachment.h"

namespace mkdoc {
namespace {

using mkdoc_test::B;
using mkdoc_test::Bytes;
using mkdoc_test::operator+;

// The expected trailer comes from MakeTrailer itself, so these tests check where it stands and not
// what its bytes are.
Bytes Trailer(const Bytes& doc) {
  const auto t = viewer::MakeTrailer(doc);
  return Bytes(t.begin(), t.end());
}

TEST(AttachTest, ProgramIsViewerDocumentAndTrailer) {
  const Bytes viewer =
      B("\x7F"
        "ELF viewer code");
  const Bytes doc = testdoc::MakeFromBytes({B("eins"), B("zwei")});
  const Bytes program = AttachDocument(viewer, doc);
  EXPECT_EQ(program, viewer + doc + Trailer(doc));

  const DocumentSource found = LocateDocument(program);
  EXPECT_TRUE(found.attached);
  EXPECT_EQ(found.offset, viewer.size());
  EXPECT_EQ(Bytes(found.bytes.begin(), found.bytes.end()), doc);
  const auto stripped = StripDocument(program);
  EXPECT_EQ(Bytes(stripped.begin(), stripped.end()), viewer);
}

TEST(AttachTest, AttachingToAProgramReplacesItsDocument) {
  const Bytes viewer = B("viewer");
  const Bytes first = testdoc::MakeFromBytes({B("alt")});
  const Bytes second = testdoc::MakeFromBytes({B("neu"), B("neuer")});
  // The old document and its trailer must go first, or the program would grow with each
  // attachment.
  EXPECT_EQ(AttachDocument(AttachDocument(viewer, first), second), AttachDocument(viewer, second));
}

TEST(AttachTest, AFileWithoutTrailerIsADocument) {
  const Bytes doc = testdoc::MakeFromBytes({B("nur ein Dokument")});
  const DocumentSource found = LocateDocument(doc);
  EXPECT_FALSE(found.attached);
  EXPECT_EQ(found.bytes.size(), doc.size());
  EXPECT_EQ(StripDocument(doc).size(), doc.size());
  // A trailer whose length does not fit the file, or whose check value
  // does not match, is a damaged attachment.
  const Bytes long_doc = testdoc::MakeFromBytes({B("lang genug")});
  // Only one byte stands before this trailer, fewer than the document it was made for.
  EXPECT_THROW(LocateDocument(B("x") + Trailer(long_doc)), DamagedAttachment);
  EXPECT_THROW(StripDocument(B("x") + Trailer(long_doc)), DamagedAttachment);
  Bytes other = testdoc::MakeFromBytes({B("anders")});
  EXPECT_THROW(LocateDocument(B("x") + other + Trailer(doc)), DamagedAttachment);
}

}  // namespace
}  // namespace mkdoc

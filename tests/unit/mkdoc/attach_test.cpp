#include "tools/mkdoc/attach.h"

#include <gtest/gtest.h>

#include "mkdoc_test_util.h"
#include "viewer/attachment.h"

namespace mkdoc {
namespace {

using mkdoc_test::B;
using mkdoc_test::Bytes;
using mkdoc_test::MakeDocument;
using mkdoc_test::operator+;

Bytes Trailer(size_t n) {
  const auto t = viewer::MakeTrailer(n);
  return Bytes(t.begin(), t.end());
}

TEST(AttachTest, ProgramIsViewerDocumentAndTrailer) {
  const Bytes viewer = B("\x7F" "ELF viewer code");
  const Bytes doc = MakeDocument({B("eins"), B("zwei")});
  const Bytes program = AttachDocument(viewer, doc);
  EXPECT_EQ(program, viewer + doc + Trailer(doc.size()));

  const DocumentSource found = LocateDocument(program);
  EXPECT_TRUE(found.attached);
  EXPECT_EQ(found.offset, viewer.size());
  EXPECT_EQ(Bytes(found.bytes.begin(), found.bytes.end()), doc);
  const auto stripped = StripDocument(program);
  EXPECT_EQ(Bytes(stripped.begin(), stripped.end()), viewer);
}

TEST(AttachTest, AttachingToAProgramReplacesItsDocument) {
  const Bytes viewer = B("viewer");
  const Bytes first = MakeDocument({B("alt")});
  const Bytes second = MakeDocument({B("neu"), B("neuer")});
  EXPECT_EQ(AttachDocument(AttachDocument(viewer, first), second), AttachDocument(viewer, second));
}

TEST(AttachTest, AFileWithoutTrailerIsADocument) {
  const Bytes doc = MakeDocument({B("nur ein Dokument")});
  const DocumentSource found = LocateDocument(doc);
  EXPECT_FALSE(found.attached);
  EXPECT_EQ(found.bytes.size(), doc.size());
  EXPECT_EQ(StripDocument(doc).size(), doc.size());
  // A trailer whose length does not fit the file is no trailer.
  const Bytes bogus = B("x") + Trailer(1000);
  EXPECT_FALSE(LocateDocument(bogus).attached);
}

}  // namespace
}  // namespace mkdoc

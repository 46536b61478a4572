// The viewer program showing the document attached to its own file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/host/posix_dos_host.h"
#include "platform/host/self_image.h"
#include "platform/terminal/session.h"
#include "programs/viewer/posix_viewer.h"
#include "viewer/attachment.h"
#include "viewer/document.h"
#include "viewer/plain_text.h"
#include "viewer/viewer.h"

namespace viewer_program {
namespace {

// The trailer at the end of the program's own file.
viewer::Trailer ReadOwnTrailer(const host::ReadOnlyFile& image) {
  std::array<uint8_t, viewer::kTrailerSize> tail{};
  const size_t tail_size = static_cast<size_t>(std::min<uint64_t>(image.Size(), tail.size()));
  image.ReadAt(image.Size() - tail_size, std::span<uint8_t>(tail.data(), tail_size));
  return viewer::ReadTrailer(std::span<const uint8_t>(tail.data(), tail_size), image.Size());
}

}  // namespace

bool HasAttachedDocument() {
  try {
    return ReadOwnTrailer(host::SelfImage()).kind != viewer::Trailer::Kind::kNone;
  } catch (const std::exception&) {
    return false;
  }
}

int ShowAttached(host::PosixDosHost& host, const std::string& name) {
  // The document is read from the program's own file through a window;
  // the trailer at the file's end says where it lies and what its check
  // value is. Before the first screen only what needs no read of the whole
  // document is checked: the trailer, and the header there whole. The
  // check value and the counted lines are checked by the pass over the
  // whole document that follows the first screen (in pipe mode, before the
  // text goes out).
  auto damaged = [&] {
    fprintf(stderr, "%s: the attached document is damaged\n", name.c_str());
    return 1;
  };
  std::unique_ptr<host::FileWindow> window, rest;
  std::unique_ptr<viewer::CheckedDocument> checked;
  std::optional<viewer::Document> doc;
  try {
    const host::ReadOnlyFile& image = host::SelfImage();
    const viewer::Trailer trailer = ReadOwnTrailer(image);
    if (trailer.kind == viewer::Trailer::Kind::kNone) {
      fprintf(stderr, "%s: no document is attached to this program (make one with: mkdoc attach)\n",
              name.c_str());
      return 1;
    }
    if (trailer.kind != viewer::Trailer::Kind::kPlaced || trailer.length < viewer::kTextOffset)
      return damaged();
    window = std::make_unique<host::FileWindow>(image, trailer.offset, trailer.length);
    rest = std::make_unique<host::FileWindow>(image, trailer.offset, trailer.length);
    checked = std::make_unique<viewer::CheckedDocument>(*window, *rest, trailer.crc);
    doc.emplace(*checked);
    if (!terminal::StdoutIsTerminal() || !terminal::CanAddressCursor()) {
      if (!checked->Whole(viewer::HoldsItsLines(*doc))) return damaged();
      return WritePlainText(name, *doc);
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }

  try {
    const int code = terminal::Run(
        host, [&](pc::Machine& machine) { viewer::Viewer(machine, *doc, checked.get()).Run(); });
    return checked->Damaged() ? damaged() : code;
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
}

}  // namespace viewer_program

// A text shown while it is read: standard input or a file, read chunk by
// chunk into a growing document (mkdoc::TextStream), taken in by the pager
// between keys (viewer::TextFeed). The terminal's keyboard watches the
// descriptor, so that what arrives shows while no key is pressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host/shown_file.h"
#include "platform/terminal/session.h"
#include "tools/mkdoc/text_stream.h"
#include "viewer/document.h"
#include "viewer/text_feed.h"

namespace viewer_program {

// A file or standard input opened to be shown, and its first bytes.
struct ShownInput {
  int fd = -1;
  bool owned = false;  // a file this program opened (closed with it)
  std::optional<host::FileId> id;
  std::vector<uint8_t> first;  // the first read: up to 64 KB, empty at once at its end
  bool ended = false;          // the first read found the end
  ShownInput() = default;
  ShownInput(const ShownInput&) = delete;
  ShownInput& operator=(const ShownInput&) = delete;
  ~ShownInput();
};

// Opens path ("-": standard input) and reads its first bytes, waiting for
// them. Throws host::ShownFileError, naming the file.
void OpenShownInput(const std::string& path, ShownInput& input);

// The rest of the input after its first bytes, all of it (a document, a
// program: read whole), at most 256 MB. Throws host::ShownFileError.
std::vector<uint8_t> ReadRest(ShownInput& input, const std::string& name);

class StreamedText final : public viewer::TextFeed {
 public:
  // The stream holds the first bytes already; doc shows its bytes.
  StreamedText(ShownInput& input, mkdoc::TextStream& stream, viewer::Document& doc, bool ended);

  bool Take() override;
  bool WaitMore() override;
  bool Ended() const override { return ended_; }

  // Reads on to the end (or the limit), as a pipe on standard output needs.
  void ReadAll();
  terminal::WatchedInput& Watch() { return watch_; }
  // Reading stopped at the document's limit, not at the text's end.
  bool Stopped() const { return stream_.Full(); }

 private:
  // One read, waiting for it or not: false when nothing was there.
  bool ReadOnce(bool wait);
  void Grown();

  ShownInput& input_;
  mkdoc::TextStream& stream_;
  viewer::Document& doc_;
  bool ended_ = false;
  terminal::WatchedInput watch_;
};

}  // namespace viewer_program

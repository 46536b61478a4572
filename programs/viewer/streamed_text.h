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

// How many of the first bytes make the first screen's lines on a terminal
// of `rows` rows: up to the end of the line that fills it, or all of them.
// The rest waits until the screen is shown (StreamedText takes it in first).
size_t FirstScreenBytes(std::span<const uint8_t> first, int rows);

class StreamedText final : public viewer::TextFeed {
 public:
  // The stream holds the first `taken` of the input's first bytes already;
  // doc shows its bytes. The rest of them is taken in before anything is
  // read: the watch stands ready for them at once, so they come in right
  // after the first screen without a key.
  StreamedText(ShownInput& input, mkdoc::TextStream& stream, viewer::Document& doc, size_t taken);
  ~StreamedText() override;
  StreamedText(const StreamedText&) = delete;
  StreamedText& operator=(const StreamedText&) = delete;

  bool Take() override;
  bool WaitMore() override;
  bool Ended() const override { return ended_; }

  // Reads on to the end (or the limit), as a pipe on standard output needs.
  void ReadAll();
  terminal::WatchedInput& Watch() { return watch_; }
  // Reading stopped at the document's limit, not at the text's end: the
  // text went on past it (a pipe whose producer has not ended counts as
  // going on). A text that ends with the limit's last line is whole.
  bool Stopped();

 private:
  // One read, waiting for it or not: false when nothing was there.
  bool ReadOnce(bool wait);
  // The first bytes not taken in yet, into the stream; the watch goes back
  // to the input.
  void TakeHeld();
  void Grown();

  ShownInput& input_;
  mkdoc::TextStream& stream_;
  viewer::Document& doc_;
  size_t held_from_;         // input_.first from here on is not in the stream yet
  int ready_[2] = {-1, -1};  // a pipe that always has a byte: the watch while bytes are held
  bool ended_ = false;
  terminal::WatchedInput watch_;
};

}  // namespace viewer_program

#include "tools/mkdoc/text_stream.h"

#include <algorithm>

#include "viewer/document.h"

namespace mkdoc {

TextStream::TextStream(const TextDefaults& defaults) : document_(ShownTextHead(defaults)) {
  EndShownText(document_, 0);
}

uint32_t TextStream::Add(std::span<const uint8_t> bytes) {
  uint32_t added = 0;
  while (!bytes.empty() && !full_) {
    const auto lf = std::find(bytes.begin(), bytes.end(), '\n');
    const size_t upto = static_cast<size_t>(lf - bytes.begin());
    if (lf == bytes.end()) {
      // A line begun: kept up to its limit, for the bytes that end it.
      if (!dropping_) {
        const size_t room = kMaxPendingLine - pending_.size();
        pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + std::min(room, upto));
        dropping_ = upto >= room;
      }
      break;
    }
    // The complete lines in one go: the one begun, then all up to the last
    // line end here.
    const auto last =
        bytes.begin() +
        static_cast<std::ptrdiff_t>(bytes.rend() - std::find(bytes.rbegin(), bytes.rend(), '\n'));
    if (pending_.empty() && !dropping_) {
      added += AddLines(std::span<const uint8_t>(bytes.begin(), last));
    } else {
      if (!dropping_) {
        const size_t room = kMaxPendingLine - pending_.size();
        pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + std::min(room, upto));
      }
      pending_.push_back('\n');
      added += AddLines(pending_);
      pending_.clear();
      dropping_ = false;
      if (lf + 1 != last) {
        if (full_) refused_ = true;
        added += AddLines(std::span<const uint8_t>(lf + 1, last));
      }
    }
    bytes = std::span<const uint8_t>(last, bytes.end());
  }
  if (full_ && !bytes.empty()) refused_ = true;
  return added;
}

uint32_t TextStream::Finish() {
  if (full_ && !pending_.empty()) refused_ = true;
  if (full_ || pending_.empty()) return 0;
  pending_.push_back('\n');
  const uint32_t added = AddLines(pending_);
  pending_.clear();
  return added;
}

// Whole lines, each ended by its LF.
uint32_t TextStream::AddLines(std::span<const uint8_t> text) {
  if (full_ || text.empty()) return 0;
  // The lines go before the padding that ends the document.
  document_.resize(document_.size() - viewer::kPaddingLines);
  const uint32_t before = lines_;
  size_t begin = 0;
  while (begin < text.size() && lines_ < kMaxLines && document_.size() < kMaxDocumentBytes) {
    const size_t lf = static_cast<size_t>(
        std::find(text.begin() + static_cast<std::ptrdiff_t>(begin), text.end(), '\n') -
        text.begin());
    // A CR before the LF is the line end's: Append takes it so.
    lines_text_.Append(text.subspan(begin, lf - begin), document_);
    ++lines_;
    begin = lf + 1;
  }
  if (lines_ >= kMaxLines || document_.size() >= kMaxDocumentBytes) full_ = true;
  if (begin < text.size()) refused_ = true;
  EndShownText(document_, static_cast<uint16_t>(lines_));
  return lines_ - before;
}

}  // namespace mkdoc

// The viewer's output: printing, writing the document out and starting the menu program.
#include <algorithm>
#include <array>
#include <string_view>

#include "viewer/plain_text.h"
#include "viewer/viewer.h"

namespace viewer {
namespace {

constexpr uint8_t kWriteFill = 0xF0;
// The form feed that ends a print job.
constexpr uint8_t kFormFeed = 0x0C;

// The command interpreter's command tail that starts the menu program, as
// DOS takes it: its length, the text and a CR.
constexpr std::string_view kMenuCommand = "/C ZIRKOMAT";
constexpr auto kMenuTail = [] {
  std::array<uint8_t, kMenuCommand.size() + 2> tail{};
  tail[0] = static_cast<uint8_t>(kMenuCommand.size());
  for (size_t i = 0; i < kMenuCommand.size(); ++i)
    tail[i + 1] = static_cast<uint8_t>(kMenuCommand[i]);
  tail.back() = kCR;
  return tail;
}();

}  // namespace

LoopEntry Viewer::PrintDocument(pc::Key, uint16_t) {
  output_mode_ = kModeRaw;
  return OutputDocument(pc::kHandlePrinter);
}

LoopEntry Viewer::WriteDocument(pc::Key key, uint16_t) {
  output_mode_ = key.ch;
  FillStatusRow(kWriteFill);
  // The filled row shows while the lines go out, however long that takes.
  pc_.Present();
  // The file-name field is a plain name of up to 12 bytes, read up to its
  // first 0 byte.
  const auto& field = doc_.Header().file_name;
  const auto name_end = std::find(field.begin(), field.end(), 0);
  const std::string_view name(reinterpret_cast<const char*>(field.data()),
                              static_cast<size_t>(name_end - field.begin()));
  pc::DosResult created = pc_.CreateFile(name, pc::kAttrArchive);
  if (!created.ok()) {
    pc_.Bell();
    output_mode_ = kModeSearch;
    return LoopEntry::kFullRedraw;
  }
  return OutputDocument(created.value);
}

LoopEntry Viewer::OutputDocument(uint16_t handle) {
  const bool to_printer = handle == pc::kHandlePrinter;
  bool failed = false;
  // Each line goes out in one write of its bytes and an LF. A line too long
  // for the LineBuffer with its LF goes out whole all the same, in pieces
  // of 512 bytes as they fill the buffer.
  uint32_t filled = 0;
  auto flush = [&] {
    if (!failed && filled > 0) {
      failed = !pc_.WriteHandle(handle, std::span<const uint8_t>(line_.bytes(), filled)).ok();
    }
    filled = 0;
  };
  auto byte = [&](uint8_t b) {
    if (filled == LineBuffer::kBytes) flush();
    line_.bytes()[filled++] = b;
  };
  DecodeDocument(doc_, output_mode_, byte, [&] {
    byte(kLF);
    flush();
    return !failed;
  });
  // The form feed ends the print job: a printer that refuses it, or the
  // job it ends, rings as a failed write does.
  if (failed) {
    pc_.Bell();
    if (!to_printer) pc_.CloseHandle(handle);
  } else if (to_printer) {
    if (!pc_.PrintChar(kFormFeed).ok()) pc_.Bell();
  } else if (!pc_.CloseHandle(handle).ok()) {
    pc_.Bell();
  }
  output_mode_ = kModeSearch;
  return LoopEntry::kFullRedraw;
}

LoopEntry Viewer::LaunchMenu(pc::Key, uint16_t) {
  pc_.Exec(pc::kCommandInterpreter, kMenuTail);
  pc_.SetCursor(static_cast<uint8_t>(status_row_), 0);
  return LoopEntry::kFullRedraw;
}

}  // namespace viewer

// The document viewer: start-up, screen layout, the key loop and every
// command. One Viewer object holds the whole state of one running viewer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/pc/platform.h"
#include "viewer/document.h"
#include "viewer/line_buffer.h"
#include "viewer/line_store.h"
#include "viewer/plain_text.h"
#include "viewer/render.h"
#include "viewer/search_filter.h"
#include "viewer/text_feed.h"

namespace viewer {

// Where a handler goes on in the key loop.
enum class LoopEntry {
  kFullRedraw,         // title row, status-row clear, Redraw, next key
  kStatusClearRedraw,  // status-row clear, Redraw, next key
  kRedraw,             // Redraw, next key
  kNextKey,            // read the next key
  kEnd,                // the viewer ends
};

// The result of SearchLine for one line.
struct Match {
  bool found = false;
  uint16_t at = 0;      // first byte of the match in the decoded line
  uint16_t length = 0;  // length of the search string
};

// What a viewer asks once its index pass has walked the whole document:
// whether the document is the one it was given. The viewer of an attached
// document is handed one, over the check value its trailer carries; a
// viewer without one shows any document as it reads it.
class DocumentCheck {
 public:
  virtual ~DocumentCheck() = default;
  // Called once, right after the index pass; `holds_lines`: the pass found
  // the end of every counted line. False: the document is damaged.
  virtual bool Whole(bool holds_lines) = 0;
};

// The keys a viewer takes: a document's (the main and contents tables), or
// the pager's for shown text, a text file or a pipe (viewer/pager.cpp).
enum class KeySet { kDocument, kPager };

// The exit code of a viewer whose document check failed.
inline constexpr uint8_t kExitDamaged = 1;

// Bytes every viewer program carries in its image (viewer.cpp keeps them
// there), by which mkdoc tells the viewer from any other program.
inline constexpr char kProgramMark[] = "\x7FZirkomat viewer\x7F";

class Viewer : private ScreenControl {
 public:
  // A key table entry: a scan code and its handler; the handler gets the key
  // and the value the caller of ReadKeyAndDispatch hands through.
  using Handler = LoopEntry (Viewer::*)(pc::Key key, uint16_t value);
  struct KeyEntry {
    uint8_t scan;
    Handler handler;
  };

  static constexpr size_t kSearchBufferSize = 256;
  static constexpr uint8_t kSearchCapacity = 60;
  static_assert(kSearchCapacity - 1 == kMaxSearchLength);

  // With a check, the first Redraw asks it after the index pass; a damaged
  // document is then taken off the screen (every row blank in attribute
  // 07h, the cursor at the top left) and the viewer ends with kExitDamaged.
  // A pager with a feed shows its text while it arrives: what has come is
  // taken in before each key, and the key {0, 0} (input waiting) only
  // takes it in.
  Viewer(pc::Platform& pc, const Document& doc, DocumentCheck* check = nullptr,
         KeySet keys = KeySet::kDocument, TextFeed* feed = nullptr);

  // Start-up, the key loop and, on Esc, the exit steps; ends the program
  // through the machine's Exit (pc::ProgramExit).
  [[noreturn]] void Run();

  // ---- the steps the loop is made of, open for tests
  void StartUp();               // geometry, status name, search buffer, critical-error handler
  void Enter(LoopEntry entry);  // carry out a loop entry (not NextKey or End)
  LoopEntry NextKey();          // read one key and dispatch it
  void Redraw();

  // ---- state
  uint16_t TopLine() const { return top_; }
  uint16_t Offset() const { return offset_; }
  uint8_t Attribute() const { return render_.attr; }
  uint8_t OutputMode() const { return output_mode_; }
  int StatusRow() const { return status_row_; }
  int PageSize() const { return page_; }
  int Columns() const { return columns_; }
  uint16_t VideoSegment() const { return segment_; }
  int16_t ContentsSelection() const { return selection_; }
  bool ContentsMode() const { return render_.contents_mode; }
  KeySet Keys() const { return pager_ ? KeySet::kPager : KeySet::kDocument; }
  const LineStore& Store() const { return store_; }
  std::span<const uint8_t> SearchString() const;
  void SetTopLine(uint16_t t) { top_ = t; }
  void SetOffset(uint16_t h) { offset_ = h; }

  // ---- routines of the viewer
  Match SearchLine(Pos line_start);
  void CopyRowToScreen();
  std::optional<uint16_t> FindChapterLine(uint8_t digit) const;

 private:
  // ScreenControl: what attribute escapes reach.
  void SetBlink(bool on) override { pc_.SetBlink(on); }
  void SetBorder(uint8_t colour) override { pc_.SetBorder(colour); }

  void ReadGeometry();
  void DrawTitle();
  void ClearStatusRow();
  void FillStatusRow(uint8_t ch);
  [[noreturn]] void ExitSteps(uint8_t code = 0);
  [[noreturn]] void EndDamaged();

  // Main key table handlers.
  LoopEntry LaunchMenu(pc::Key, uint16_t);
  LoopEntry NewSearch(pc::Key, uint16_t);
  LoopEntry PrintDocument(pc::Key, uint16_t);
  LoopEntry ContinueSearch(pc::Key, uint16_t);
  LoopEntry ContentsList(pc::Key, uint16_t);
  LoopEntry WriteDocument(pc::Key, uint16_t);
  LoopEntry ScrollLeft(pc::Key, uint16_t);
  LoopEntry ScrollRight(pc::Key, uint16_t);
  LoopEntry LineUp(pc::Key, uint16_t);
  LoopEntry LineDown(pc::Key, uint16_t);
  LoopEntry PageUp(pc::Key, uint16_t);
  LoopEntry PageDown(pc::Key, uint16_t);
  LoopEntry ToStart(pc::Key, uint16_t);
  LoopEntry ToEnd(pc::Key, uint16_t);
  LoopEntry Quit(pc::Key, uint16_t);

  LoopEntry ChapterJump(uint8_t digit);
  LoopEntry OutputDocument(uint16_t handle);
  void DrawContents();

  // The first line from `start` on (or back, from `start` down to line 0)
  // that holds a match of the search string, below line n; -1: none.
  int32_t FindForward(uint32_t start, uint16_t n);
  int32_t FindBackward(int32_t start, uint16_t n);

  // Pager key table handlers (viewer/pager.cpp).
  LoopEntry PagerSearch(pc::Key, uint16_t);
  LoopEntry PagerRepeat(pc::Key, uint16_t);
  LoopEntry PagerStart(pc::Key, uint16_t);
  LoopEntry PagerEnd(pc::Key, uint16_t);
  LoopEntry PagerLineDown(pc::Key, uint16_t);
  LoopEntry PagerLineUp(pc::Key, uint16_t);
  LoopEntry PagerPageDown(pc::Key, uint16_t);
  LoopEntry PagerPageUp(pc::Key, uint16_t);
  LoopEntry PagerHalfDown(pc::Key, uint16_t);
  LoopEntry PagerHalfUp(pc::Key, uint16_t);
  LoopEntry PagerHelp(pc::Key, uint16_t);
  LoopEntry PagerRepaint(pc::Key, uint16_t);
  LoopEntry PagerPrint(pc::Key, uint16_t);
  LoopEntry PagerWrite(pc::Key, uint16_t);

  LoopEntry PagerFind(bool backward, bool repeated, uint16_t n);
  // Renders the line at p, every match of the search string in reverse video.
  Pos RenderMarkedLine(Pos p, uint16_t line);
  void DrawPagerStatus();
  void SetNote(std::string_view text, std::span<const uint8_t> tail = {});
  uint8_t Reversed(uint8_t attr) const;
  // The feed's new lines taken in: true when there are any.
  bool TakeText();
  // Waits for more of the text; false once it has ended.
  bool WaitForText();

  static const KeyEntry kMainKeys[];
  static const KeyEntry kPagerKeys[];

  pc::Platform& pc_;
  const Document& doc_;
  DocumentCheck* check_;
  LineStore store_;
  LineBuffer line_;
  RenderState render_;
  std::array<uint8_t, kStatusLength> status_{};
  std::array<uint8_t, kSearchBufferSize> search_{};
  FoldedMatcher matcher_;  // the search string's, set with it

  int status_row_ = 24;  // R: the status row, the screen's rows less one
  int page_ = 22;        // P: a page, R less two
  int columns_ = 80;     // C: the screen's columns
  uint16_t segment_ = pc::kColourSegment;
  uint16_t top_ = 0;     // T: the line on the first text row
  uint16_t offset_ = 0;  // H: the first column shown
  int row_ = 0;          // the row being drawn
  uint8_t output_mode_ = kModeSearch;
  int16_t selection_ = 0;
  pc::CriticalVector saved_vector_;

  // The pager's state.
  bool pager_ = false;
  TextFeed* feed_ = nullptr;
  bool search_backward_ = false;               // the direction of the last search
  std::array<uint8_t, kStatusLength> note_{};  // a message for the next status row
  size_t note_length_ = 0;
};

}  // namespace viewer

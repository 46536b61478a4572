#include "platform/terminal/key_decoder.h"

#include <array>

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/utf8.h"
#include "platform/terminal/terminfo.h"

namespace terminal {
namespace {

constexpr char kEsc = '\x1b';
// An escape sequence longer than this is no key: it is dropped.
constexpr size_t kMaxSequence = 32;

constexpr uint8_t Lo(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }

// Modifier bits as the xterm parameter carries them (parameter - 1): the
// PC's Shift, Alt and Ctrl, and Meta, taken as Alt.
constexpr int kMeta = 8;

// Where each ASCII byte sits on the keyboard: the bytes that are keys of
// their own on a terminal, then the PC's place of a typed byte.
struct ByteEntry {
  int8_t found = 0;
  uint8_t position = 0;
  int8_t modifiers = 0;
};

constexpr std::array<ByteEntry, 128> MakeByteTable() {
  std::array<ByteEntry, 128> table{};
  auto set = [&table](uint8_t byte, uint8_t position, int modifiers) {
    if (!table[byte].found) table[byte] = ByteEntry{1, position, static_cast<int8_t>(modifiers)};
  };
  set(pc::chr::kBackspace, pc::scan::kBackspace, 0);
  set(0x7F, pc::scan::kBackspace, 0);  // DEL, what most terminals send for Backspace
  set(pc::chr::kTab, pc::scan::kTab, 0);
  set(pc::chr::kEnter, pc::scan::kEnter, 0);
  set(0x00, pc::scan::kDigit2, pc::kCtrl);
  for (uint8_t b = 0; b < table.size(); ++b) {
    if (pc::kKeyPlaces[b].found) set(b, pc::kKeyPlaces[b].position, pc::kKeyPlaces[b].modifiers);
  }
  return table;
}

constexpr std::array<ByteEntry, 128> kByteTable = MakeByteTable();
static_assert(kByteTable['q'].position == 0x10 && kByteTable['Q'].modifiers == pc::kShift);
static_assert(kByteTable[0x11].position == 0x10 && kByteTable[0x11].modifiers == pc::kCtrl);
static_assert(!kByteTable[0x1B].found, "ESC is decoded on its own");

// The key of a CSI "n ~" sequence: ESC [ 5 ~ is PgUp, ESC [ 1 1 ~ F1.
int TildePosition(int n) {
  switch (n) {
    case 1:
    case 7:
      return pc::scan::kHome;
    case 2:
      return pc::scan::kIns;
    case 3:
      return pc::scan::kDel;
    case 4:
    case 8:
      return pc::scan::kEnd;
    case 5:
      return pc::scan::kPgUp;
    case 6:
      return pc::scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return pc::scan::kF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return pc::scan::kF1 + 5 + (n - 17);
    case 23:
      return pc::scan::kF11;
    case 24:
      return pc::scan::kF12;
    default:
      return -1;
  }
}

// The key of a final letter, as CSI or SS3 send it.
int LetterPosition(char c) {
  switch (c) {
    case 'A':
      return pc::scan::kUp;
    case 'B':
      return pc::scan::kDown;
    case 'C':
      return pc::scan::kRight;
    case 'D':
      return pc::scan::kLeft;
    case 'H':
      return pc::scan::kHome;
    case 'F':
      return pc::scan::kEnd;
    case 'P':
      return pc::scan::kF1;
    case 'Q':
      return pc::scan::kF1 + 1;
    case 'R':
      return pc::scan::kF1 + 2;
    case 'S':
      return pc::scan::kF1 + 3;
    default:
      return -1;
  }
}

// rxvt's lower-case cursor letters: Shift after CSI, Ctrl after SS3.
int RxvtArrowPosition(char c) {
  switch (c) {
    case 'a':
      return pc::scan::kUp;
    case 'b':
      return pc::scan::kDown;
    case 'c':
      return pc::scan::kRight;
    case 'd':
      return pc::scan::kLeft;
    default:
      return -1;
  }
}

// The keypad in application mode (SS3 p to y and friends), which some
// program may have left switched on: the keypad's own key words, as the
// PC gives them with NumLock on.
std::optional<pc::Key> KeypadKey(char c) {
  switch (c) {
    case 'p':
      return pc::Key{pc::scan::kIns, '0'};
    case 'q':
      return pc::Key{pc::scan::kEnd, '1'};
    case 'r':
      return pc::Key{pc::scan::kDown, '2'};
    case 's':
      return pc::Key{pc::scan::kPgDn, '3'};
    case 't':
      return pc::Key{pc::scan::kLeft, '4'};
    case 'u':
      return pc::Key{pc::scan::kKeypad5, '5'};
    case 'v':
      return pc::Key{pc::scan::kRight, '6'};
    case 'w':
      return pc::Key{pc::scan::kHome, '7'};
    case 'x':
      return pc::Key{pc::scan::kUp, '8'};
    case 'y':
      return pc::Key{pc::scan::kPgUp, '9'};
    case 'n':
      return pc::Key{pc::scan::kDel, '.'};
    case 'j':
      return pc::Key{pc::scan::kKeypadStar, '*'};
    case 'k':
      return pc::Key{pc::scan::kKeypadPlus, '+'};
    case 'm':
      return pc::Key{pc::scan::kKeypadMinus, '-'};
    case 'o':
      return pc::Key{pc::scan::kKeypadSlash, '/'};
    case 'M':
      return pc::KeyAt(pc::scan::kEnter, 0);
    default:
      return std::nullopt;
  }
}

// Parameters "1;5" as numbers; an empty field is 0. Nothing when they hold
// anything but digits and semicolons (private markers, intermediates).
std::optional<std::vector<int>> Numbers(std::string_view text) {
  std::vector<int> numbers(1, 0);
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& n = numbers.back();
      if (n < 10000) n = n * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (text.empty()) numbers.clear();
  return numbers;
}

// The modifier bits of an xterm parameter (parameter - 1).
int ModifierOf(int parameter) {
  if (parameter <= 1) return 0;
  const int bits = (parameter - 1) & 0x0F;
  return (bits & kMeta) ? (bits & ~kMeta) | pc::kAlt : bits;
}

}  // namespace

std::optional<BytePosition> PositionOfByte(uint8_t byte) {
  if (byte >= kByteTable.size() || !kByteTable[byte].found) return std::nullopt;
  return BytePosition{kByteTable[byte].position, kByteTable[byte].modifiers};
}

KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {}

KeyDecoder::KeyDecoder(const Terminfo& terminfo, bool utf8) : utf8_(utf8) {
  struct Cap {
    const char* name;
    uint8_t position;
    int modifiers;
  };
  static constexpr Cap kCaps[] = {
      {"kcuu1", pc::scan::kUp, 0},
      {"kcud1", pc::scan::kDown, 0},
      {"kcub1", pc::scan::kLeft, 0},
      {"kcuf1", pc::scan::kRight, 0},
      {"khome", pc::scan::kHome, 0},
      {"kend", pc::scan::kEnd, 0},
      {"kpp", pc::scan::kPgUp, 0},
      {"knp", pc::scan::kPgDn, 0},
      {"kich1", pc::scan::kIns, 0},
      {"kdch1", pc::scan::kDel, 0},
      {"ka1", pc::scan::kHome, 0},
      {"ka3", pc::scan::kPgUp, 0},
      {"kc1", pc::scan::kEnd, 0},
      {"kc3", pc::scan::kPgDn, 0},
      {"kent", pc::scan::kEnter, 0},
      {"kcbt", pc::scan::kTab, pc::kShift},
      {"kLFT", pc::scan::kLeft, pc::kShift},
      {"kRIT", pc::scan::kRight, pc::kShift},
      {"kHOM", pc::scan::kHome, pc::kShift},
      {"kEND", pc::scan::kEnd, pc::kShift},
      {"kPRV", pc::scan::kPgUp, pc::kShift},
      {"kNXT", pc::scan::kPgDn, pc::kShift},
      {"kIC", pc::scan::kIns, pc::kShift},
      {"kDC", pc::scan::kDel, pc::kShift},
      {"kf1", pc::scan::kF1, 0},
      {"kf2", pc::scan::kF1 + 1, 0},
      {"kf3", pc::scan::kF1 + 2, 0},
      {"kf4", pc::scan::kF1 + 3, 0},
      {"kf5", pc::scan::kF1 + 4, 0},
      {"kf6", pc::scan::kF1 + 5, 0},
      {"kf7", pc::scan::kF1 + 6, 0},
      {"kf8", pc::scan::kF1 + 7, 0},
      {"kf9", pc::scan::kF1 + 8, 0},
      {"kf10", pc::scan::kF1 + 9, 0},
      {"kf11", pc::scan::kF11, 0},
      {"kf12", pc::scan::kF12, 0},
  };
  for (const Cap& cap : kCaps) {
    std::string sequence = terminfo.String(cap.name);
    // Only escape sequences: a one-byte key string (kbs as DEL, or a kdch1
    // of DEL on some terminals) must not take a byte's meaning away.
    if (sequence.size() >= 2 && sequence[0] == kEsc) Bind(sequence, cap.position, cap.modifiers);
  }
}

void KeyDecoder::Bind(std::string_view sequence, uint8_t position, int modifiers) {
  for (Binding& b : bindings_) {
    if (b.sequence == sequence) {
      b.position = position;
      b.modifiers = modifiers;
      return;
    }
  }
  bindings_.push_back(Binding{std::string(sequence), position, modifiers});
}

void KeyDecoder::Feed(std::string_view bytes, int64_t now_ms) {
  if (!pending_.empty() && now_ms - last_ms_ >= kEscTimeoutMs) ResolvePending();
  pending_.append(bytes);
  last_ms_ = now_ms;
  Decode();
}

void KeyDecoder::Timeout(int64_t now_ms) {
  if (!pending_.empty() && now_ms - last_ms_ >= kEscTimeoutMs) ResolvePending();
}

std::optional<int64_t> KeyDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_ms_ + kEscTimeoutMs;
}

std::optional<pc::Key> KeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  pc::Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::Decode() {
  size_t at = 0;
  while (at < pending_.size()) {
    Parsed p = Parse(std::string_view(pending_).substr(at));
    if (p.kind == Kind::kIncomplete) break;
    if (p.kind == Kind::kKey) {
      for (int r = 0; r < p.repeat; ++r) keys_.push_back(p.key);
    }
    at += p.length;
  }
  pending_.erase(0, at);
}

// Nothing more came: what waits is either one of the few keys that are a
// prefix of longer sequences (Esc, Alt-Esc, Alt-[, Alt-O) or an unfinished
// sequence, which is dropped.
void KeyDecoder::ResolvePending() {
  Decode();
  if (pending_.empty()) return;
  const std::string& s = pending_;
  pc::Key key{};
  if (s.size() == 1 && s[0] == kEsc) {
    key = pc::KeyAt(pc::scan::kEsc, 0);
  } else if (s.size() == 2 && s[0] == kEsc && s[1] == kEsc) {
    key = pc::KeyAt(pc::scan::kEsc, pc::kAlt);
  } else if (s.size() == 2 && s[0] == kEsc && (s[1] == '[' || s[1] == 'O')) {
    key = pc::KeyAt(PositionOfByte(static_cast<uint8_t>(s[1]))->position, pc::kAlt);
  }
  // A high byte that began no UTF-8 sequence before the silence: an 8-bit
  // meta character.
  if (key == pc::Key{} && utf8_ && static_cast<uint8_t>(s[0]) >= 0x80) {
    const Parsed meta = Meta(static_cast<uint8_t>(s[0]));
    if (meta.kind == Kind::kKey) key = meta.key;
  }
  if (key != pc::Key{}) keys_.push_back(key);
  pending_.clear();
}

KeyDecoder::Parsed KeyDecoder::Parse(std::string_view s) const {
  uint8_t b = static_cast<uint8_t>(s[0]);
  if (b == 0x1B) return ParseEscape(s);
  if (b >= 0x80) return ParseUtf8(s);
  std::optional<BytePosition> at = PositionOfByte(b);
  pc::Key key = at ? pc::KeyAt(at->position, at->modifiers) : pc::Key{};
  if (key == pc::Key{}) return {Kind::kDrop, 1, {}};
  return {Kind::kKey, 1, key};
}

std::optional<KeyDecoder::Binding> KeyDecoder::MatchBinding(std::string_view s,
                                                            bool* partial) const {
  const Binding* best = nullptr;
  *partial = false;
  for (const Binding& b : bindings_) {
    if (s.starts_with(b.sequence)) {
      if (!best || b.sequence.size() > best->sequence.size()) best = &b;
    } else if (b.sequence.size() > s.size() && std::string_view(b.sequence).starts_with(s)) {
      *partial = true;
    }
  }
  if (best) return *best;
  return std::nullopt;
}

KeyDecoder::Parsed KeyDecoder::ParseEscape(std::string_view s) const {
  if (s.size() < 2) return {Kind::kIncomplete, 0, {}};

  bool partial = false;
  if (std::optional<Binding> b = MatchBinding(s, &partial)) {
    pc::Key key = pc::KeyAt(b->position, b->modifiers);
    if (key == pc::Key{}) return {Kind::kDrop, b->sequence.size(), {}};
    return {Kind::kKey, b->sequence.size(), key};
  }
  if (partial) return {Kind::kIncomplete, 0, {}};

  const uint8_t second = static_cast<uint8_t>(s[1]);
  if (second == '[') return ParseCsi(s);
  if (second == 'O') return ParseSs3(s);
  if (second == 0x1B) {
    // ESC ESC: Alt with a key sequence (older rxvt sends Alt-Up so), or
    // Alt-Esc.
    if (s.size() < 3) return {Kind::kIncomplete, 0, {}};
    if (s[2] != '[' && s[2] != 'O') return {Kind::kKey, 2, pc::KeyAt(pc::scan::kEsc, pc::kAlt)};
    Parsed inner = ParseEscape(s.substr(1));
    if (inner.kind == Kind::kIncomplete) return inner;
    inner.length += 1;
    if (inner.kind == Kind::kKey) {
      // Recompute with Alt from the key's position where it has one.
      uint8_t position = inner.key.scan;
      pc::Key alt = position < pc::kKeyTable.size() ? pc::KeyAt(position, pc::kAlt) : pc::Key{};
      if (alt == pc::Key{}) return {Kind::kDrop, inner.length, {}};
      inner.key = alt;
    }
    return inner;
  }
  if (second >= 0x80) return {Kind::kDrop, 1, {}};  // Alt has no meaning there: the character stays
  // ESC before a key: that key with Alt.
  std::optional<BytePosition> at = PositionOfByte(second);
  pc::Key key = at ? pc::KeyAt(at->position, at->modifiers | pc::kAlt) : pc::Key{};
  if (key == pc::Key{}) return {Kind::kDrop, 2, {}};
  return {Kind::kKey, 2, key};
}

KeyDecoder::Parsed KeyDecoder::ParseCsi(std::string_view s) const {
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (s.size() >= 3 && s[2] == '[') {
    if (s.size() < 4) return {Kind::kIncomplete, 0, {}};
    char c = s[3];
    if (c >= 'A' && c <= 'E')
      return {Kind::kKey, 4, pc::KeyAt(static_cast<uint8_t>(pc::scan::kF1 + (c - 'A')), 0)};
    uint8_t u = static_cast<uint8_t>(c);
    return {Kind::kDrop, (u >= 0x20 && u < 0x7F) ? size_t{4} : size_t{3}, {}};
  }
  size_t i = 2;
  for (; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c == '$') break;                   // rxvt's Shift suffix ends the sequence
    if (c >= 0x20 && c <= 0x3F) continue;  // parameters and intermediates
    if (c >= 0x40 && c <= 0x7E) break;     // the final byte
    return {Kind::kDrop, i, {}};           // broken off: drop what came so far
  }
  if (i >= s.size()) {
    if (s.size() > kMaxSequence) return {Kind::kDrop, s.size(), {}};
    return {Kind::kIncomplete, 0, {}};
  }
  const size_t length = i + 1;
  if (length > kMaxSequence) return {Kind::kDrop, length, {}};
  const char final_byte = s[i];
  if (s[2] == '<') return ParseMouse(s, length);
  std::optional<std::vector<int>> numbers = Numbers(s.substr(2, i - 2));
  if (!numbers) return {Kind::kDrop, length, {}};
  const std::vector<int>& n = *numbers;

  int position = -1;
  int modifiers = n.size() >= 2 ? ModifierOf(n[1]) : 0;
  switch (final_byte) {
    case '~':
    case '^':
    case '$':
    case '@':
      position = n.empty() ? -1 : TildePosition(n[0]);
      if (final_byte == '^') modifiers |= pc::kCtrl;
      if (final_byte == '$') modifiers |= pc::kShift;
      if (final_byte == '@') modifiers |= pc::kCtrl | pc::kShift;
      break;
    case 'Z':
      position = pc::scan::kTab;
      modifiers |= pc::kShift;
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      if (!n.empty()) break;
      position = RxvtArrowPosition(final_byte);
      modifiers = pc::kShift;
      break;
    default:
      position = LetterPosition(final_byte);
      // ESC [ 5 A: the modifier alone, as some terminals send it.
      if (n.size() == 1) modifiers = ModifierOf(n[0]);
      if (n.size() > 2) position = -1;
      break;
  }
  if (position < 0) return {Kind::kDrop, length, {}};
  pc::Key key = pc::KeyAt(static_cast<uint8_t>(position), modifiers);
  if (key == pc::Key{}) return {Kind::kDrop, length, {}};
  return {Kind::kKey, length, key};
}

KeyDecoder::Parsed KeyDecoder::ParseSs3(std::string_view s) const {
  size_t i = 2;
  for (; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (c >= 0x40 && c <= 0x7E) break;
    return {Kind::kDrop, i, {}};
  }
  if (i >= s.size()) {
    if (s.size() > kMaxSequence) return {Kind::kDrop, s.size(), {}};
    return {Kind::kIncomplete, 0, {}};
  }
  const size_t length = i + 1;
  if (length > kMaxSequence) return {Kind::kDrop, length, {}};
  const char final_byte = s[i];
  std::optional<std::vector<int>> numbers = Numbers(s.substr(2, i - 2));
  if (!numbers) return {Kind::kDrop, length, {}};
  int modifiers = numbers->empty() ? 0 : ModifierOf(numbers->back());

  int position = LetterPosition(final_byte);
  if (position < 0 && RxvtArrowPosition(final_byte) >= 0) {
    position = RxvtArrowPosition(final_byte);
    modifiers = pc::kCtrl;
  }
  if (position < 0) {
    if (std::optional<pc::Key> k = KeypadKey(final_byte); k && numbers->empty()) {
      return {Kind::kKey, length, *k};
    }
    return {Kind::kDrop, length, {}};
  }
  pc::Key key = pc::KeyAt(static_cast<uint8_t>(position), modifiers);
  if (key == pc::Key{}) return {Kind::kDrop, length, {}};
  return {Kind::kKey, length, key};
}

// An 8-bit meta character: a terminal that sends Alt as the high bit (a
// default xterm) sends Alt-t as the byte 0xF4. In a UTF-8 stream such a
// byte begins no valid sequence where it stands; it is the key of its low
// seven bits with Alt, alone (what follows is read afresh).
KeyDecoder::Parsed KeyDecoder::Meta(uint8_t b) const {
  std::optional<BytePosition> at = PositionOfByte(static_cast<uint8_t>(b & 0x7F));
  pc::Key key = at ? pc::KeyAt(at->position, at->modifiers | pc::kAlt) : pc::Key{};
  if (key == pc::Key{}) return {Kind::kDrop, 1, {}};
  return {Kind::kKey, 1, key};
}

// An SGR mouse report of `length` bytes. Button codes 64 and 65 are the
// wheel's notches up and down; 4, 8 and 16 add Shift, Alt and Ctrl.
KeyDecoder::Parsed KeyDecoder::ParseMouse(std::string_view s, size_t length) const {
  constexpr int kNotch = 3;  // lines a notch scrolls
  const char final_byte = s[length - 1];
  std::optional<std::vector<int>> n = Numbers(s.substr(3, length - 4));
  if (!wheel_ || !n || n->size() != 3 || final_byte != 'M') return {Kind::kDrop, length, {}};
  const int button = (*n)[0];
  const int modifiers = ((button & 4) ? pc::kShift : 0) | ((button & 8) ? pc::kAlt : 0) |
                        ((button & 16) ? pc::kCtrl : 0);
  const int which = button & ~(4 | 8 | 16);
  if (which != 64 && which != 65) return {Kind::kDrop, length, {}};
  pc::Key key = pc::KeyAt(which == 64 ? pc::scan::kUp : pc::scan::kDown, modifiers);
  if (key == pc::Key{}) return {Kind::kDrop, length, {}};
  return {Kind::kKey, length, key, kNotch};
}

KeyDecoder::Parsed KeyDecoder::ParseUtf8(std::string_view s) const {
  const uint8_t lead = static_cast<uint8_t>(s[0]);
  auto as_key = [](char32_t cp, size_t length) -> Parsed {
    std::optional<uint8_t> byte = pc::UnicodeToCp437(cp);
    if (!byte) return {Kind::kDrop, length, {}};
    return {Kind::kKey, length, pc::Key{0, *byte}};
  };
  if (!utf8_) {
    // Latin-1: the byte is the code point; 0x80 to 0x9F are C1 controls.
    if (lead < 0xA0) return {Kind::kDrop, 1, {}};
    return as_key(lead, 1);
  }
  const pc::Utf8Char c = pc::DecodeUtf8(s);
  switch (c.status) {
    case pc::Utf8Status::kOk:
      break;
    case pc::Utf8Status::kIncomplete:
      return {Kind::kIncomplete, 0, {}};
    case pc::Utf8Status::kStrayContinuation:
    case pc::Utf8Status::kInvalidByte:
    case pc::Utf8Status::kCutShort:
      return Meta(lead);
    case pc::Utf8Status::kOverlong:
    case pc::Utf8Status::kSurrogate:
    case pc::Utf8Status::kBeyondUnicode:
      return {Kind::kDrop, c.length, {}};
  }
  return as_key(c.cp, c.length);
}

}  // namespace terminal

#include "platform/terminal/key_decoder.h"

#include <array>

#include "platform/pc/cp437.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/terminfo.h"

namespace terminal {
namespace {

constexpr char kEsc = '\x1b';
// An escape sequence longer than this is no key: it is dropped.
constexpr size_t kMaxSequence = 32;

constexpr uint8_t Lo(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }

// Where each ASCII byte sits on the US keyboard: the first key position
// whose plain or shifted character it is (so '*' is Shift-8, not the
// keypad's), and the Ctrl column for the control bytes that have no key of
// their own.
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
  // Bytes that are keys of their own on a terminal.
  set(0x08, pos::kBackspace, 0);
  set(0x7F, pos::kBackspace, 0);
  set(0x09, pos::kTab, 0);
  set(0x0D, pos::kEnter, 0);
  set(0x00, pos::kDigit2, kCtrl);
  for (uint8_t p = 0; p < kKeyTable.size(); ++p) {
    uint8_t plain = Lo(kKeyTable[p].plain);
    uint8_t shifted = Lo(kKeyTable[p].shift);
    if (plain >= 0x20 && plain < 0x7F) set(plain, p, 0);
    if (shifted >= 0x20 && shifted < 0x7F) set(shifted, p, kShift);
  }
  // Ctrl-letters by the letter's position, then the other Ctrl bytes.
  for (uint8_t letter = 0; letter < 26; ++letter) {
    uint8_t byte = static_cast<uint8_t>(letter + 1);
    set(byte, table[static_cast<uint8_t>('a' + letter)].position, kCtrl);
  }
  for (uint8_t p = 0; p < kKeyTable.size(); ++p) {
    uint8_t ctrl = Lo(kKeyTable[p].ctrl);
    if (kKeyTable[p].ctrl != 0 && ctrl >= 0x1C && ctrl <= 0x1F) set(ctrl, p, kCtrl);
  }
  return table;
}

constexpr std::array<ByteEntry, 128> kByteTable = MakeByteTable();
static_assert(kByteTable['q'].position == 0x10 && kByteTable['Q'].modifiers == kShift);
static_assert(kByteTable[0x11].position == 0x10 && kByteTable[0x11].modifiers == kCtrl);
static_assert(!kByteTable[0x1B].found, "ESC is decoded on its own");

// The key of a CSI "n ~" sequence: ESC [ 5 ~ is PgUp, ESC [ 1 1 ~ F1.
int TildePosition(int n) {
  switch (n) {
    case 1: case 7: return pos::kHome;
    case 2: return pos::kIns;
    case 3: return pos::kDel;
    case 4: case 8: return pos::kEnd;
    case 5: return pos::kPgUp;
    case 6: return pos::kPgDn;
    case 11: case 12: case 13: case 14: case 15: return pos::kF1 + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return pos::kF1 + 5 + (n - 17);
    case 23: return pos::kF11;
    case 24: return pos::kF12;
    default: return -1;
  }
}

// The key of a final letter, as CSI or SS3 send it.
int LetterPosition(char c) {
  switch (c) {
    case 'A': return pos::kUp;
    case 'B': return pos::kDown;
    case 'C': return pos::kRight;
    case 'D': return pos::kLeft;
    case 'H': return pos::kHome;
    case 'F': return pos::kEnd;
    case 'P': return pos::kF1;
    case 'Q': return pos::kF1 + 1;
    case 'R': return pos::kF1 + 2;
    case 'S': return pos::kF1 + 3;
    default: return -1;
  }
}

// rxvt's lower-case cursor letters: Shift after CSI, Ctrl after SS3.
int RxvtArrowPosition(char c) {
  switch (c) {
    case 'a': return pos::kUp;
    case 'b': return pos::kDown;
    case 'c': return pos::kRight;
    case 'd': return pos::kLeft;
    default: return -1;
  }
}

// The keypad in application mode (SS3 p to y and friends), which some
// program may have left switched on: the keypad's own key words, as the
// PC gives them with NumLock on.
std::optional<pc::Key> KeypadKey(char c) {
  switch (c) {
    case 'p': return pc::Key{0x52, '0'};
    case 'q': return pc::Key{0x4F, '1'};
    case 'r': return pc::Key{0x50, '2'};
    case 's': return pc::Key{0x51, '3'};
    case 't': return pc::Key{0x4B, '4'};
    case 'u': return pc::Key{0x4C, '5'};
    case 'v': return pc::Key{0x4D, '6'};
    case 'w': return pc::Key{0x47, '7'};
    case 'x': return pc::Key{0x48, '8'};
    case 'y': return pc::Key{0x49, '9'};
    case 'n': return pc::Key{0x53, '.'};
    case 'j': return pc::Key{0x37, '*'};
    case 'k': return pc::Key{0x4E, '+'};
    case 'm': return pc::Key{0x4A, '-'};
    case 'o': return pc::Key{0xE0, '/'};
    case 'M': return pc::Key{0x1C, 0x0D};
    default: return std::nullopt;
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
int ModifierOf(int parameter) { return parameter > 1 ? (parameter - 1) & 0x0F : 0; }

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
      {"kcuu1", pos::kUp, 0},    {"kcud1", pos::kDown, 0},   {"kcub1", pos::kLeft, 0},
      {"kcuf1", pos::kRight, 0}, {"khome", pos::kHome, 0},   {"kend", pos::kEnd, 0},
      {"kpp", pos::kPgUp, 0},    {"knp", pos::kPgDn, 0},     {"kich1", pos::kIns, 0},
      {"kdch1", pos::kDel, 0},   {"ka1", pos::kHome, 0},     {"ka3", pos::kPgUp, 0},
      {"kc1", pos::kEnd, 0},     {"kc3", pos::kPgDn, 0},     {"kent", pos::kEnter, 0},
      {"kcbt", pos::kTab, kShift},
      {"kLFT", pos::kLeft, kShift}, {"kRIT", pos::kRight, kShift}, {"kHOM", pos::kHome, kShift},
      {"kEND", pos::kEnd, kShift},  {"kPRV", pos::kPgUp, kShift},  {"kNXT", pos::kPgDn, kShift},
      {"kIC", pos::kIns, kShift},   {"kDC", pos::kDel, kShift},
      {"kf1", pos::kF1, 0},      {"kf2", pos::kF1 + 1, 0},   {"kf3", pos::kF1 + 2, 0},
      {"kf4", pos::kF1 + 3, 0},  {"kf5", pos::kF1 + 4, 0},   {"kf6", pos::kF1 + 5, 0},
      {"kf7", pos::kF1 + 6, 0},  {"kf8", pos::kF1 + 7, 0},   {"kf9", pos::kF1 + 8, 0},
      {"kf10", pos::kF1 + 9, 0}, {"kf11", pos::kF11, 0},     {"kf12", pos::kF12, 0},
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
    key = KeyAt(pos::kEsc, 0);
  } else if (s.size() == 2 && s[0] == kEsc && s[1] == kEsc) {
    key = KeyAt(pos::kEsc, kAlt);
  } else if (s.size() == 2 && s[0] == kEsc && (s[1] == '[' || s[1] == 'O')) {
    key = KeyAt(PositionOfByte(static_cast<uint8_t>(s[1]))->position, kAlt);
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
  pc::Key key = at ? KeyAt(at->position, at->modifiers) : pc::Key{};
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
    pc::Key key = KeyAt(b->position, b->modifiers);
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
    if (s[2] != '[' && s[2] != 'O') return {Kind::kKey, 2, KeyAt(pos::kEsc, kAlt)};
    Parsed inner = ParseEscape(s.substr(1));
    if (inner.kind == Kind::kIncomplete) return inner;
    inner.length += 1;
    if (inner.kind == Kind::kKey) {
      // Recompute with Alt from the key's position where it has one.
      uint8_t position = inner.key.scan;
      pc::Key alt = position < kKeyTable.size() ? KeyAt(position, kAlt) : pc::Key{};
      if (alt == pc::Key{}) return {Kind::kDrop, inner.length, {}};
      inner.key = alt;
    }
    return inner;
  }
  if (second >= 0x80) return {Kind::kDrop, 1, {}};  // Alt has no meaning there: the character stays
  // ESC before a key: that key with Alt.
  std::optional<BytePosition> at = PositionOfByte(second);
  pc::Key key = at ? KeyAt(at->position, at->modifiers | kAlt) : pc::Key{};
  if (key == pc::Key{}) return {Kind::kDrop, 2, {}};
  return {Kind::kKey, 2, key};
}

KeyDecoder::Parsed KeyDecoder::ParseCsi(std::string_view s) const {
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (s.size() >= 3 && s[2] == '[') {
    if (s.size() < 4) return {Kind::kIncomplete, 0, {}};
    char c = s[3];
    if (c >= 'A' && c <= 'E') return {Kind::kKey, 4, KeyAt(static_cast<uint8_t>(pos::kF1 + (c - 'A')), 0)};
    uint8_t u = static_cast<uint8_t>(c);
    return {Kind::kDrop, (u >= 0x20 && u < 0x7F) ? size_t{4} : size_t{3}, {}};
  }
  size_t i = 2;
  for (; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c == '$') break;                             // rxvt's Shift suffix ends the sequence
    if (c >= 0x20 && c <= 0x3F) continue;            // parameters and intermediates
    if (c >= 0x40 && c <= 0x7E) break;               // the final byte
    return {Kind::kDrop, i, {}};                     // broken off: drop what came so far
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
    case '~': case '^': case '$': case '@':
      position = n.empty() ? -1 : TildePosition(n[0]);
      if (final_byte == '^') modifiers |= kCtrl;
      if (final_byte == '$') modifiers |= kShift;
      if (final_byte == '@') modifiers |= kCtrl | kShift;
      break;
    case 'Z':
      position = pos::kTab;
      modifiers |= kShift;
      break;
    case 'a': case 'b': case 'c': case 'd':
      if (!n.empty()) break;
      position = RxvtArrowPosition(final_byte);
      modifiers = kShift;
      break;
    default:
      position = LetterPosition(final_byte);
      // ESC [ 5 A: the modifier alone, as some terminals send it.
      if (n.size() == 1) modifiers = ModifierOf(n[0]);
      if (n.size() > 2) position = -1;
      break;
  }
  if (position < 0) return {Kind::kDrop, length, {}};
  pc::Key key = KeyAt(static_cast<uint8_t>(position), modifiers);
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
    modifiers = kCtrl;
  }
  if (position < 0) {
    if (std::optional<pc::Key> k = KeypadKey(final_byte); k && numbers->empty()) {
      return {Kind::kKey, length, *k};
    }
    return {Kind::kDrop, length, {}};
  }
  pc::Key key = KeyAt(static_cast<uint8_t>(position), modifiers);
  if (key == pc::Key{}) return {Kind::kDrop, length, {}};
  return {Kind::kKey, length, key};
}

// An 8-bit meta character: a terminal that sends Alt as the high bit (a
// default xterm) sends Alt-t as the byte 0xF4. In a UTF-8 stream such a
// byte begins no valid sequence where it stands; it is the key of its low
// seven bits with Alt, alone (what follows is read afresh).
KeyDecoder::Parsed KeyDecoder::Meta(uint8_t b) const {
  std::optional<BytePosition> at = PositionOfByte(static_cast<uint8_t>(b & 0x7F));
  pc::Key key = at ? KeyAt(at->position, at->modifiers | kAlt) : pc::Key{};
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
  const int modifiers = ((button & 4) ? kShift : 0) | ((button & 8) ? kAlt : 0) | ((button & 16) ? kCtrl : 0);
  const int which = button & ~(4 | 8 | 16);
  if (which != 64 && which != 65) return {Kind::kDrop, length, {}};
  pc::Key key = KeyAt(which == 64 ? pos::kUp : pos::kDown, modifiers);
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
  size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return Meta(lead);
  }
  for (size_t k = 1; k < length; ++k) {
    if (k >= s.size()) return {Kind::kIncomplete, 0, {}};
    uint8_t c = static_cast<uint8_t>(s[k]);
    if ((c & 0xC0) != 0x80) return Meta(lead);
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Kind::kDrop, length, {}};
  return as_key(cp, length);
}

}  // namespace terminal

#include "dbase/dbase.h"

#include <cstring>

#include "dbase/check.h"
#include "platform/pc/dos_names.h"

namespace dbase {

namespace {

// The unit-wide work records (see the head of dbase.h).
uint8_t Kopf[layout::kRecord];      // the file header
uint8_t FeldSatz[layout::kRecord];  // one field descriptor

// Call sites of this unit in run-time error locations (unit 0001).
constexpr rt::Site kSiteBuffAlloc{0x0001, 0x0001};
constexpr rt::Site kSiteBuffFree{0x0001, 0x0002};

constexpr std::string_view::size_type kMaxName = rt::kMaxFileName;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The first n characters of s (substr would bring in an exception).
std::string_view FirstPart(std::string_view s, size_t n) {
  return {s.data(), s.size() < n ? s.size() : n};
}

// The last part of a DOS path: what follows its last "\", "/" or drive.
std::string_view LastPart(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  if (cut == std::string_view::npos) return path;
  return {path.data() + cut + 1, path.size() - cut - 1};
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Why a name cannot be a table file: 0 when it can.
int16_t NameFault(std::string_view name) {
  if (name.find_first_of("*?") != std::string_view::npos) return pc::kDosPathNotFound;
  if (pc::IsDosDeviceName(LastPart(name))) return pc::kDosAccessDenied;
  return 0;
}

// Header bytes 1 to 3 from the system date.
void PutDate() {
  const rt::Date d = rt::GetDate();
  Kopf[layout::kYear] = static_cast<uint8_t>(d.year - 1900);
  Kopf[layout::kMonth] = d.month;
  Kopf[layout::kDay] = d.day;
}

}  // namespace

int16_t DbCreate(DbPointer& F, std::string_view Name) {
  const std::string_view name = FirstPart(Name, kMaxName);
  (void)rt::IOResult();  // only this call's own operations count
  if (rt::IsOpen(F->Datei)) return DbSchonOffen;
  const int16_t refused = F->Felder > MaxFelder ? DbZuVieleFelder : NameFault(name);
  rt::Assign(F->Datei, name);
  if (refused != 0) return refused;
  rt::Rewrite(F->Datei);
  if (const int16_t r = rt::IOResult(); r != 0) return r;

  std::memset(Kopf, 0, sizeof Kopf);
  Kopf[layout::kVersion] = layout::kVersionNoMemo;
  PutDate();
  const auto header_length = static_cast<uint16_t>(layout::kRecord * F->Felder + 33);
  Put16(Kopf + layout::kHeaderLength, header_length);

  F->RSize = 1;
  for (int i = 1; i <= F->Felder; ++i) {
    DbFeld& feld = F->Feld[i];
    if (feld.Typ == 'D') feld.Size = 8;
    if (feld.Typ == 'L') feld.Size = 1;
    F->RSize = static_cast<uint16_t>(F->RSize + feld.Size);
  }
  Put16(Kopf + layout::kRecordLength, F->RSize);
  rt::BlockWrite(F->Datei, Kopf, sizeof Kopf);
  F->HdSize = static_cast<uint16_t>(header_length + 1);

  uint16_t off = 0;
  for (int i = 1; i <= F->Felder; ++i) {
    DbFeld& feld = F->Feld[i];
    std::memset(FeldSatz, 0, sizeof FeldSatz);
    const std::string_view feld_name = feld.Name.View();
    check::Move16(feld_name.data(), FeldSatz + layout::kName,
                  static_cast<uint16_t>(feld_name.size()));
    FeldSatz[layout::kType] = static_cast<uint8_t>(feld.Typ);
    FeldSatz[layout::kSize] = feld.Size;
    if (feld.Typ == 'N') FeldSatz[layout::kDecimals] = feld.NK;
    rt::BlockWrite(F->Datei, FeldSatz, sizeof FeldSatz);
    feld.Off = off;
    off = static_cast<uint16_t>(off + feld.Size);
  }

  F->Modi = false;
  F->Buff = static_cast<uint8_t*>(rt::GetMem(F->RSize, kSiteBuffAlloc));
  F->Recs = 0;
  F->FPos = 1;
  DbBlank(F);

  static constexpr uint8_t kEnde[2] = {layout::kTerminator, layout::kEndOfFile};
  rt::BlockWrite(F->Datei, kEnde, sizeof kEnde);
  return rt::IOResult();
}

void DbClose(DbPointer F) {
  if (!rt::IsOpen(F->Datei)) {
    rt::SetInOutRes(rt::kFileNotOpen);
    return;
  }
  if (F->Modi) {
    // The header goes back only when it was read: the pending result is
    // set aside while the seek and the read run, so that their own failure
    // shows, and put back when none of this step's calls failed, so that
    // the pending result ends as if nothing had been set aside.
    const int16_t pending = rt::InOutRes();
    rt::SetInOutRes(0);
    rt::Seek(F->Datei, 0);
    rt::BlockRead(F->Datei, Kopf, sizeof Kopf);
    if (rt::InOutRes() == 0) {
      PutDate();
      Put32(Kopf + layout::kRecords, F->Recs);
      rt::Seek(F->Datei, 0);
      rt::BlockWrite(F->Datei, Kopf, sizeof Kopf);
    }
    if (rt::InOutRes() == 0) rt::SetInOutRes(pending);
  }
  rt::Close(F->Datei);
  rt::FreeMem(F->Buff, F->RSize, kSiteBuffFree);
  F->Buff = nullptr;
}

}  // namespace dbase

namespace dbase {

namespace {

// Call sites of the record routines (unit 0001, after DbCreate and DbClose).
constexpr rt::Site kSiteOpenAlloc{0x0001, 0x0003};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (c != ' ') return false;
  }
  return true;
}

// Without trailing blanks (and the 0 bytes some writers fill with).
std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return TrimEnd(s);
}

// Byte offset of record Nr in the file.
int32_t RecordAt(DbPointer F, int32_t Nr) {
  return static_cast<int32_t>(F->HdSize - 1) + (Nr - 1) * static_cast<int32_t>(F->RSize);
}

// A failed open: the file closed again, the unit's code returned, nothing
// of the close pending.
int16_t GiveUp(DbPointer F, int16_t code) {
  rt::Close(F->Datei);
  (void)rt::IOResult();
  return code;
}

// The field descriptor in FeldSatz as field feld; false when the unit
// cannot take it.
bool TakeField(DbFeld& feld) {
  const char* name = reinterpret_cast<const char*>(FeldSatz + layout::kName);
  size_t len = 0;
  while (len < layout::kNameField && name[len] != '\0') ++len;
  feld.Name = std::string_view{name, len};
  feld.Typ = static_cast<char>(FeldSatz[layout::kType]);
  feld.Size = FeldSatz[layout::kSize];
  feld.NK = feld.Typ == 'N' ? FeldSatz[layout::kDecimals] : 0;
  switch (feld.Typ) {
    case 'C':
      return feld.Size >= 1;
    case 'N':
      return feld.Size >= 1 && feld.NK < feld.Size;
    case 'D':
      return feld.Size == 8;
    case 'L':
      return feld.Size == 1;
    default:
      return false;
  }
}

// The checks of a field's number and of an open table, in one. A field
// whose bytes a caller's change of the descriptor put outside the record
// buffer is no field either.
int16_t FieldFault(DbPointer F, int Nr) {
  if (!rt::IsOpen(F->Datei)) return rt::kFileNotOpen;
  if (Nr < 1 || Nr > F->Felder || F->Felder > MaxFelder) return DbKeinFeld;
  const DbFeld& feld = F->Feld[Nr];
  if (feld.Size == 0 || feld.Off + feld.Size + 1u > F->RSize) return DbKeinFeld;
  return 0;
}

int16_t RecordFault(DbPointer F, int32_t Nr) {
  if (!rt::IsOpen(F->Datei)) return rt::kFileNotOpen;
  if (Nr < 1 || Nr > F->Recs) return DbKeinSatz;
  return 0;
}

bool ReadOnly(DbPointer F) { return F->Datei.mode == rt::kModeInput; }

int DaysIn(int year, int month) {
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool IsDate(std::string_view s) {
  if (s.size() != 8) return false;
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  auto number = [&](size_t from, size_t n) {
    int v = 0;
    for (size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

// Wert as a numeric field of size bytes with nk decimals, right-aligned,
// into out; false when it is no number or too wide.
bool FormatNumber(std::string_view wert, uint8_t size, uint8_t nk, uint8_t* out) {
  std::string_view s = TrimBlanks(wert);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The digits, the integer part's and the fraction's, with room for a
  // carry in front.
  char digits[260];
  size_t n = 1, int_digits = 0, frac_digits = 0;
  digits[0] = '0';
  size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (n >= sizeof digits) return false;
    digits[n++] = s[i];
    ++int_digits;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      if (frac_digits < nk + 1u) {
        if (n >= sizeof digits) return false;
        digits[n++] = s[i];
      }
      ++frac_digits;
    }
  }
  if (i != s.size() || int_digits + frac_digits == 0) return false;
  size_t kept = frac_digits < nk + 1u ? frac_digits : nk + 1u;
  for (; kept < nk; ++kept) digits[n++] = '0';
  if (kept > nk) {  // one more decimal than kept: round on it
    const bool up = digits[--n] >= '5';
    for (size_t j = n; up && j-- > 0;) {
      if (digits[j] == '9') {
        digits[j] = '0';
      } else {
        ++digits[j];
        break;
      }
    }
  }
  // digits[0, n): carry, integer digits, nk decimals.
  const size_t int_end = n - nk;
  size_t first = 0;
  while (first + 1 < int_end && digits[first] == '0') ++first;
  bool zero = true;
  for (size_t j = first; j < n; ++j) zero = zero && digits[j] == '0';
  const size_t width = (negative && !zero ? 1 : 0) + (int_end - first) + (nk > 0 ? nk + 1u : 0);
  if (width > size) return false;
  size_t at = 0;
  for (; at < size - width; ++at) out[at] = ' ';
  if (negative && !zero) out[at++] = '-';
  for (size_t j = first; j < int_end; ++j) out[at++] = static_cast<uint8_t>(digits[j]);
  if (nk > 0) {
    out[at++] = '.';
    for (size_t j = int_end; j < n; ++j) out[at++] = static_cast<uint8_t>(digits[j]);
  }
  return true;
}

// Sets the deletion flag of record Nr to flag.
int16_t Mark(DbPointer F, int32_t Nr, char flag) {
  (void)rt::IOResult();
  if (const int16_t fault = RecordFault(F, Nr)) return fault;
  if (ReadOnly(F)) return pc::kDosAccessDenied;
  rt::Seek(F->Datei, RecordAt(F, Nr));
  const uint8_t byte = static_cast<uint8_t>(flag);
  rt::BlockWrite(F->Datei, &byte, 1);
  F->Modi = true;
  const int16_t r = rt::IOResult();
  if (r == 0 && F->FPos == Nr) F->Buff[0] = byte;
  return r;
}

}  // namespace

int16_t DbOpen(DbPointer& F, std::string_view Name, uint8_t Zugriff) {
  const std::string_view name = FirstPart(Name, kMaxName);
  (void)rt::IOResult();
  if (rt::IsOpen(F->Datei)) return DbSchonOffen;
  const int16_t refused = NameFault(name);
  rt::Assign(F->Datei, name);
  if (refused != 0) return refused;
  rt::Reset(F->Datei, Zugriff == rt::kOpenReadWrite ? rt::kOpenReadWrite : rt::kOpenRead);
  if (const int16_t r = rt::IOResult(); r != 0) return r;

  rt::BlockRead(F->Datei, Kopf, sizeof Kopf);
  if (const int16_t r = rt::IOResult(); r != 0) return GiveUp(F, r);
  if (Kopf[layout::kVersion] != layout::kVersionNoMemo) return GiveUp(F, DbKeineTabelle);
  const uint16_t header_length = Get16(Kopf + layout::kHeaderLength);
  const uint16_t record_length = Get16(Kopf + layout::kRecordLength);
  const uint32_t count = Get32(Kopf + layout::kRecords);
  if (header_length < layout::kRecord + 1) return GiveUp(F, DbKopfFehler);

  // The field descriptors up to the terminator, within the header.
  int felder = 0;
  uint32_t rsize = 1;
  for (;;) {
    const uint32_t at = layout::kRecord * (felder + 1u);
    if (at + 1 > header_length) return GiveUp(F, DbKopfFehler);
    uint8_t first = 0;
    rt::BlockRead(F->Datei, &first, 1);
    if (const int16_t r = rt::IOResult(); r != 0) return GiveUp(F, r);
    if (first == layout::kTerminator) break;
    if (at + layout::kRecord + 1 > header_length) return GiveUp(F, DbKopfFehler);
    if (felder == MaxFelder) return GiveUp(F, DbZuVieleFelder);
    FeldSatz[0] = first;
    rt::BlockRead(F->Datei, FeldSatz + 1, layout::kRecord - 1);
    if (const int16_t r = rt::IOResult(); r != 0) return GiveUp(F, r);
    DbFeld& feld = F->Feld[++felder];
    if (!TakeField(feld)) return GiveUp(F, DbFeldFehler);
    feld.Off = static_cast<uint16_t>(rsize - 1);
    rsize += feld.Size;
  }
  F->Felder = static_cast<uint16_t>(felder);
  if (rsize != record_length) return GiveUp(F, DbSatzFehler);

  const int32_t size = rt::FileSize(F->Datei);
  if (const int16_t r = rt::IOResult(); r != 0) return GiveUp(F, r);
  const auto file_size = static_cast<uint32_t>(size);
  if (file_size < header_length) return GiveUp(F, DbKopfFehler);
  if (count > (file_size - header_length) / rsize) return GiveUp(F, DbAnzahlFehler);

  F->J = Kopf[layout::kYear];
  F->M = Kopf[layout::kMonth];
  F->T = Kopf[layout::kDay];
  F->Recs = static_cast<int32_t>(count);
  F->FPos = 1;
  F->HdSize = static_cast<uint16_t>(header_length + 1);
  F->RSize = static_cast<uint16_t>(rsize);
  F->Modi = false;
  F->Buff = static_cast<uint8_t*>(rt::GetMem(F->RSize, kSiteOpenAlloc));
  DbBlank(F);
  return rt::IOResult();
}

int32_t DbRecCount(DbPointer F) { return rt::IsOpen(F->Datei) ? F->Recs : 0; }

int16_t DbRead(DbPointer F, int32_t Nr) {
  (void)rt::IOResult();
  if (const int16_t fault = RecordFault(F, Nr)) return fault;
  rt::Seek(F->Datei, RecordAt(F, Nr));
  rt::BlockRead(F->Datei, F->Buff, F->RSize);
  const int16_t r = rt::IOResult();
  if (r != 0) {
    DbBlank(F);
  } else {
    F->FPos = Nr;
  }
  return r;
}

void DbBlank(DbPointer F) {
  if (!rt::IsOpen(F->Datei)) return;
  for (uint16_t i = 0; i < F->RSize; ++i) F->Buff[i] = ' ';
}

int16_t DbGet(DbPointer F, int Nr, Str255& Wert) {
  Wert.Len = 0;
  if (const int16_t fault = FieldFault(F, Nr)) return fault;
  const DbFeld& feld = F->Feld[Nr];
  const std::string_view bytes{reinterpret_cast<const char*>(F->Buff) + 1 + feld.Off, feld.Size};
  // A character value's leading blanks are its own.
  std::string_view wert = feld.Typ == 'C' ? TrimEnd(bytes) : TrimBlanks(bytes);
  if (feld.Typ == 'L' && wert.size() == 1) {
    if (std::string_view("TtYy").find(wert[0]) != std::string_view::npos) wert = "T";
    if (std::string_view("FfNn").find(wert[0]) != std::string_view::npos) wert = "F";
  }
  Wert = wert;
  return 0;
}

int16_t DbPut(DbPointer F, int Nr, std::string_view Wert) {
  if (const int16_t fault = FieldFault(F, Nr)) return fault;
  const DbFeld& feld = F->Feld[Nr];
  uint8_t* out = F->Buff + 1 + feld.Off;
  const bool blank = Wert.empty() || (feld.Typ != 'C' && IsBlank(Wert));
  if (blank) {
    for (uint16_t i = 0; i < feld.Size; ++i) out[i] = ' ';
    return 0;
  }
  switch (feld.Typ) {
    case 'N': {
      uint8_t field[255];
      if (!FormatNumber(Wert, feld.Size, feld.NK, field)) return DbFalscherWert;
      for (uint16_t i = 0; i < feld.Size; ++i) out[i] = field[i];
      return 0;
    }
    case 'D': {
      const std::string_view datum = TrimBlanks(Wert);
      if (!IsDate(datum) || feld.Size != 8) return DbFalscherWert;
      for (uint16_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(datum[i]);
      return 0;
    }
    case 'L': {
      const std::string_view l = TrimBlanks(Wert);
      if (l.size() != 1) return DbFalscherWert;
      if (std::string_view("TtYy").find(l[0]) != std::string_view::npos) {
        out[0] = 'T';
      } else if (std::string_view("FfNn").find(l[0]) != std::string_view::npos) {
        out[0] = 'F';
      } else if (l[0] == '?') {
        out[0] = '?';
      } else {
        return DbFalscherWert;
      }
      return 0;
    }
    default:  // 'C'
      for (uint16_t i = 0; i < feld.Size; ++i) {
        out[i] = i < Wert.size() ? static_cast<uint8_t>(Wert[i]) : ' ';
      }
      return 0;
  }
}

int DbFeldNr(DbPointer F, std::string_view Name) {
  for (int i = 1; i <= F->Felder && i <= MaxFelder; ++i) {
    if (SameLetters(F->Feld[i].Name.View(), Name) || SameLetters(Name, F->Feld[i].Name.View())) {
      return i;
    }
  }
  return 0;
}

int16_t DbWrite(DbPointer F, int32_t Nr) {
  (void)rt::IOResult();
  if (const int16_t fault = RecordFault(F, Nr)) return fault;
  if (ReadOnly(F)) return pc::kDosAccessDenied;
  rt::Seek(F->Datei, RecordAt(F, Nr));
  rt::BlockWrite(F->Datei, F->Buff, F->RSize);
  F->Modi = true;
  F->FPos = Nr;
  return rt::IOResult();
}

int16_t DbAppend(DbPointer F) {
  (void)rt::IOResult();
  if (!rt::IsOpen(F->Datei)) return rt::kFileNotOpen;
  if (ReadOnly(F)) return pc::kDosAccessDenied;
  // The record and the marker behind it must end within a 32-bit offset.
  if (F->Recs >= (INT32_MAX - F->HdSize) / F->RSize) return DbAnzahlFehler;
  const int32_t at = RecordAt(F, F->Recs + 1);
  F->Modi = true;
  rt::Seek(F->Datei, at);
  rt::BlockWrite(F->Datei, F->Buff, F->RSize);
  if (const int16_t r = rt::IOResult(); r != 0) return r;
  ++F->Recs;
  F->FPos = F->Recs;
  static constexpr uint8_t kEof = layout::kEndOfFile;
  rt::BlockWrite(F->Datei, &kEof, 1);
  return rt::IOResult();
}

int16_t DbDelete(DbPointer F, int32_t Nr) { return Mark(F, Nr, DbGeloescht); }

int16_t DbRecall(DbPointer F, int32_t Nr) { return Mark(F, Nr, DbAktiv); }

bool DbDeleted(DbPointer F) {
  return rt::IsOpen(F->Datei) && F->Buff[0] == static_cast<uint8_t>(DbGeloescht);
}

}  // namespace dbase

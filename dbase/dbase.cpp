#include "dbase/dbase.h"

#include <cstring>

#include "dbase/check.h"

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

// A name DOS reserves for a device, before its first "." and any blanks.
bool IsDevice(std::string_view name) {
  const size_t dot = name.find('.');
  std::string_view base{name.data(), dot == std::string_view::npos ? name.size() : dot};
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::string_view kFixed[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (std::string_view d : kFixed) {
    if (SameLetters(base, d)) return true;
  }
  return base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
         (SameLetters({base.data(), 3}, "COM") || SameLetters({base.data(), 3}, "LPT"));
}

// Why a name cannot be a table file: 0 when it can.
int16_t NameFault(std::string_view name) {
  if (name.find_first_of("*?") != std::string_view::npos) return pc::kDosPathNotFound;
  if (IsDevice(LastPart(name))) return pc::kDosAccessDenied;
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
  const std::string_view name = Name.substr(0, kMaxName);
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

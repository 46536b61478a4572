// Unit DBase: a dBASE III table (no memo file) kept in an in-memory table
// descriptor. DbCreate makes a new, empty table file from a descriptor
// whose fields the caller has filled in and leaves it open; DbClose brings
// the header up to date when the table was changed, closes the file and
// releases the record buffer. The caller allocates the descriptor before
// DbCreate and releases it after DbClose.
//
// Descriptor states: prepared (the caller set Felder and the fields) ->
// DbCreate -> creation failed (file bound, not open, nothing else set) or
// open (file open, every member set; also after a failed write) ->
// DbClose -> closed. DbClose is for open tables only; whether a table is
// open shows in its file: rt::IsOpen(F->Datei).
//
// The unit keeps one header record and one field-descriptor record as
// unit-wide work areas, shared by every table and call: DbCreate and
// DbClose are not reentrant.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/pc/runtime.h"

namespace dbase {

// The most fields a table can have.
inline constexpr int MaxFelder = 50;

// A length-counted string of at most 10 eight-bit characters; a longer
// value keeps its first 10.
struct Str10 {
  uint8_t Len;
  char Ch[10];

  Str10& operator=(std::string_view s) {
    Len = static_cast<uint8_t>(s.size() < sizeof Ch ? s.size() : sizeof Ch);
    for (uint8_t i = 0; i < Len; ++i) Ch[i] = s[i];
    return *this;
  }
  std::string_view View() const { return {Ch, Len <= sizeof Ch ? Len : sizeof Ch}; }
};

// One field of a table.
struct DbFeld {
  Str10 Name;    // the name as it goes into the file; neither tested nor converted
  char Typ;      // 'C' character, 'N' numeric, 'D' date, 'L' logical (case-sensitive)
  uint8_t Size;  // bytes in a record; DbCreate makes it 8 for 'D' and 1 for 'L'
  uint8_t NK;    // decimal places; written for 'N' only
  uint16_t Off;  // set by DbCreate: the sizes of the fields before; record byte Off + 1 on
};

// The fields, counted from 1 as the unit counts them: Feld[1] is the first
// and Feld[MaxFelder] the last. Exactly MaxFelder entries; there is no
// entry 0.
struct FeldListe {
  DbFeld Eintrag[MaxFelder];

  DbFeld& operator[](int i) {
    assert(i >= 1 && i <= MaxFelder);
    return Eintrag[i - 1];
  }
  const DbFeld& operator[](int i) const {
    assert(i >= 1 && i <= MaxFelder);
    return Eintrag[i - 1];
  }
};

// The table descriptor.
struct DbStruktur {
  uint16_t Felder;  // fields in use, 0 to MaxFelder; set by the caller
  FeldListe Feld;   // fields 1 to Felder; entries above are ignored
  rt::File Datei;   // the table file, 1-byte records
  uint8_t J, M, T;  // date of the last change; not used by DbCreate or DbClose
  int32_t Recs;     // records in the table
  int32_t FPos;     // current record, from 1
  uint16_t HdSize;  // header length + 1
  uint16_t RSize;   // record length: deletion flag + field sizes
  uint8_t* Buff;    // the record buffer, RSize bytes
  bool Modi;        // changed since opened: DbClose rewrites date and count
};

// Plain bytes, so that a descriptor can come from the run time's heap
// uncleared, as the caller allocates it.
static_assert(std::is_trivially_copyable_v<DbStruktur>);
static_assert(std::is_trivially_default_constructible_v<DbStruktur>);

using DbPointer = DbStruktur*;

// The table file's layout. A file is the header, one field descriptor per
// field, the terminator, then the records; a new one ends with the
// end-of-file marker where the first record would begin.
namespace layout {
inline constexpr int kRecord = 32;  // length of the header and of a field descriptor
// File header.
inline constexpr int kVersion = 0;        // 1 byte: 3, a table without memo file
inline constexpr int kYear = 1;           // 1 byte: year - 1900, low 8 bits
inline constexpr int kMonth = 2;          // 1 byte
inline constexpr int kDay = 3;            // 1 byte
inline constexpr int kRecords = 4;        // 4 bytes: record count
inline constexpr int kHeaderLength = 8;   // 2 bytes: 32 * fields + 33
inline constexpr int kRecordLength = 10;  // 2 bytes: RSize
// Field descriptor.
inline constexpr int kName = 0;  // 11 bytes: the name, 0-filled
inline constexpr int kNameField = 11;
inline constexpr int kType = 11;      // 1 byte
inline constexpr int kSize = 16;      // 1 byte
inline constexpr int kDecimals = 17;  // 1 byte, 'N' only
// Values.
inline constexpr uint8_t kVersionNoMemo = 3;
inline constexpr uint8_t kTerminator = 0x0D;
inline constexpr uint8_t kEndOfFile = 0x1A;
}  // namespace layout

// I/O result codes of this unit, beside the system's and the run time's
// (platform/pc/runtime.h).
inline constexpr int16_t DbZuVieleFelder = 180;  // Felder is more than MaxFelder
inline constexpr int16_t DbSchonOffen = 181;     // the descriptor's table is open

// Creates the table file Name (its first 79 characters; drive and
// directory allowed) from F's Felder and fields 1 to Felder, replacing an
// existing file, and leaves it open behind the end-of-file marker. F must
// point to a descriptor with Felder and its fields set; nothing else of it
// needs a value. Returns 0 when the file was created and completely
// written; the code of the creation when it failed (nothing written,
// nothing allocated, only Datei bound); otherwise the code of the last
// write that failed, with every step run and the table open. A failure
// pending from before the call does not show.
//
// Refused before anything is created, with only Datei bound to the name:
// Felder above MaxFelder (DbZuVieleFelder); a name whose last part DOS
// reserves for a device, such as NUL, CON, PRN or LPT1.DBF in any case and
// with any extension (5, access denied: a device holds no table); a name
// holding "*" or "?" (3, path not found: it names no one file). A
// descriptor whose table is open is refused with DbSchonOffen and left as
// it is, the open table and its record buffer included.
int16_t DbCreate(DbPointer& F, std::string_view Name);

// Closes an open table: with Modi set, first rewrites header bytes 1 to 7
// (date of the close and Recs), and only when the header could be read
// back; then closes the file and releases the record buffer (Buff becomes
// null). Reports nothing: a failure stays pending as the I/O result. A
// descriptor whose table is not open is left as it is, with 103 (file not
// open) pending.
void DbClose(DbPointer F);

}  // namespace dbase

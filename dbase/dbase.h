// Unit DBase: a dBASE III table (no memo file) kept in an in-memory table
// descriptor. DbCreate makes a new, empty table file from a descriptor
// whose fields the caller has filled in and leaves it open; DbOpen opens
// an existing one and fills the descriptor from its header; DbClose brings
// the header up to date when the table was changed, closes the file and
// releases the record buffer. The caller allocates the descriptor before
// DbCreate or DbOpen and releases it after DbClose.
//
// Records go through the record buffer Buff: DbRead fills it from record
// N of the file, DbGet and DbPut take and give one field's value in it as
// a string, DbWrite puts it back as record N and DbAppend adds it as a new
// last record; DbDelete and DbRecall set and clear a record's deletion
// flag in the file. Values are bytes in the table's own code page, which
// the unit never converts (dbase/codepage.h converts code page 437 and
// UTF-8 for a caller who wants that).
//
// Descriptor states: prepared (the caller set Felder and the fields) ->
// DbCreate -> creation failed (file bound, not open, nothing else set) or
// open (file open, every member set; also after a failed write) ->
// DbClose -> closed. DbOpen leads from any state but open to open, or,
// when it fails, to a state like creation failed. DbClose is for open
// tables only; whether a table is open shows in its file:
// rt::IsOpen(F->Datei).
//
// Every routine that does file work returns an I/O result code of its own
// operations only (a failure pending from before does not show): 0, the
// system's or the run time's code (platform/pc/runtime.h), or one of the
// unit's codes below.
//
// The unit keeps one header record and one field-descriptor record as
// unit-wide work areas, shared by every table and call: the routines are
// not reentrant.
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

// A length-counted string of at most 255 eight-bit characters: a field's
// value as DbGet gives it and DbPut takes it. A longer value keeps its
// first 255.
struct Str255 {
  uint8_t Len;
  char Ch[255];

  Str255& operator=(std::string_view s) {
    Len = static_cast<uint8_t>(s.size() < sizeof Ch ? s.size() : sizeof Ch);
    for (uint8_t i = 0; i < Len; ++i) Ch[i] = s[i];
    return *this;
  }
  std::string_view View() const { return {Ch, Len}; }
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
inline constexpr int16_t DbKeineTabelle = 182;   // the version byte is not 3
inline constexpr int16_t DbKopfFehler = 183;     // header length and field list disagree
inline constexpr int16_t DbFeldFehler = 184;     // a field the unit cannot take
inline constexpr int16_t DbSatzFehler = 185;     // record length is not 1 + the field sizes
inline constexpr int16_t DbAnzahlFehler = 186;   // more records counted than the file holds
inline constexpr int16_t DbKeinSatz = 187;       // no record of that number
inline constexpr int16_t DbKeinFeld = 188;       // no field of that number
inline constexpr int16_t DbFalscherWert = 189;   // a value the field's type cannot hold

// Deletion flags, byte 0 of a record.
inline constexpr char DbAktiv = ' ';
inline constexpr char DbGeloescht = '*';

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

// Opens the existing table file Name (its first 79 characters) for reading
// only (Zugriff rt::kOpenRead) or for reading and writing
// (rt::kOpenReadWrite), and fills F from its header: Felder and the fields
// (Name, Typ, Size, NK, Off), the date of the last change J, M, T, Recs,
// HdSize and RSize; Buff is a blank record, FPos 1, Modi false. Checked,
// with the code of the first fault and the file closed again: the name
// (as DbCreate checks it), F's table not open (DbSchonOffen), the header
// whole (100), version byte 3 (DbKeineTabelle), a header length that
// holds the field descriptors and their terminator 0x0D (DbKopfFehler), at
// most MaxFelder fields (DbZuVieleFelder), each field of type C, N, D or L
// with a size of 1 or more, D 8 and L 1 (DbFeldFehler), a record length of
// 1 + the field sizes (DbSatzFehler), and a file that holds the counted
// records (DbAnzahlFehler). A failed open allocates nothing and leaves the
// table not open; Felder and the fields may hold what was read.
int16_t DbOpen(DbPointer& F, std::string_view Name, uint8_t Zugriff);

// The number of records in the table.
int32_t DbRecCount(DbPointer F);

// Reads record Nr (1 to Recs, else DbKeinSatz) into the record buffer and
// makes it the current record (FPos). A failed read leaves the buffer
// blank and FPos as it was: a short file gives 100.
int16_t DbRead(DbPointer F, int32_t Nr);

// Makes the record buffer a blank record: not deleted, every field blanks.
void DbBlank(DbPointer F);

// The value of field Nr (1 to Felder, else DbKeinFeld) in the record
// buffer, as dBASE III keeps it: C the characters without trailing blanks;
// N the number as written (blanks around it taken off); D "YYYYMMDD"; L "T"
// (for T, t, Y or y) or "F" (F, f, N or n), any other byte as it is; a
// blank field of any type is "".
int16_t DbGet(DbPointer F, int Nr, Str255& Wert);

// Puts Wert into field Nr (1 to Felder, else DbKeinFeld) of the record
// buffer: C left-aligned, cut to the field's size and filled with blanks;
// N a decimal number (blanks around it, a sign, digits with or without a
// point), written right-aligned with exactly NK decimals, rounded half
// away from zero; D "YYYYMMDD", a real date; L T, t, Y or y as "T", F, f,
// N or n as "F", "?" as "?". An empty (or, but for C, blank) Wert blanks
// the field. A value the type cannot hold, or a number too wide for the
// field, is DbFalscherWert and leaves the field as it was.
int16_t DbPut(DbPointer F, int Nr, std::string_view Wert);

// The number of the field called Name (letters in either case), or 0.
int DbFeldNr(DbPointer F, std::string_view Name);

// Writes the record buffer as record Nr (1 to Recs) and makes it the
// current record; sets Modi. A table open for reading only is 5.
int16_t DbWrite(DbPointer F, int32_t Nr);

// Writes the record buffer as a new last record, behind it the end-of-file
// marker, and makes it the current record: Recs grows by 1 once the record
// is written whole (a failure of the marker alone is still reported); sets
// Modi. A table open for reading only is 5.
int16_t DbAppend(DbPointer F);

// Sets (DbDelete) or clears (DbRecall) the deletion flag of record Nr
// (1 to Recs) in the file, and in the buffer when it is the current
// record; sets Modi. A table open for reading only is 5.
int16_t DbDelete(DbPointer F, int32_t Nr);
int16_t DbRecall(DbPointer F, int32_t Nr);

// The record in the buffer is marked deleted.
bool DbDeleted(DbPointer F);

}  // namespace dbase

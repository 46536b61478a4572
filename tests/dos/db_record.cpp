// db_record (host) and DBRECORD.EXE (DOS): one source, built for both, that
// appends two addresses to the ADRESSE.DBF beside it (as addrsetup made
// it), closes it, opens it again for reading only and writes what it reads
// back into RECORDS.TXT: the count, every field of every record, the
// deletion flags, and the codes of the calls that must fail (a record
// behind the last, a write to a table open for reading only, a device
// name, a missing file, the damaged KAPUTT.DBF beside it). Then it creates
// KUNDEN.DBF, a table of every field type (C, N with and without decimals,
// D and L), puts values of each type into it (numbers rounded to the
// field's decimals, logicals in each spelling) and the values those types
// refuse, appends, reads back and writes that too. The two builds' files
// are compared byte for byte.
#include <cstdint>
#include <string_view>

#include "dbase/dbase.h"

namespace {

rt::File out;
dbase::DbStruktur tabelle;

void Text(std::string_view s) { rt::BlockWrite(out, s.data(), static_cast<uint16_t>(s.size())); }

void Number(long value) {
  char digits[12];
  size_t d = 0;
  const bool negative = value < 0;
  unsigned long v =
      negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[d++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) Text("-");
  while (d > 0) Text({&digits[--d], 1});
}

void Line(std::string_view step, long value) {
  Text(step);
  Text("=");
  Number(value);
  Text("\r\n");
}

// The two addresses, in code page 437: field name, value.
struct Wert {
  const char* feld;
  const char* wert;
};
const Wert kErste[] = {{"ANREDE", "Herr"},
                       {"NAME", "M\x81ller"},
                       {"VORNAME", "J\x81rgen"},
                       {"STRASSE",
                        "Hauptstra\xe1"
                        "e 7"},
                       {"LAND", "D"},
                       {"PLZ", "80331"},
                       {"ORT", "M\x81nchen"},
                       {"TEL", "089 123456"},
                       {"MEMO1", "Kunde seit 1990"}};
const Wert kZweite[] = {{"ANREDE", "Frau"},
                        {"NAME",
                         "Schr\x94"
                         "der"},
                        {"VORNAME", "Anna"},
                        {"STRASSE", "Am Ring 12"},
                        {"LAND", "AUT"},
                        {"PLZ", "A-1010"},  // cut to its 5
                        {"ORT", "Wien"},
                        {"FAX", "01 98765"},
                        {"MEMO2", "  eingezogen 2024"}};

// Every record of the open table: its read's result, its deleted mark, and
// each field as NAME(result)=value.
void ListRecords(dbase::DbPointer db) {
  dbase::Str255 wert;
  for (int32_t n = 1; n <= dbase::DbRecCount(db); ++n) {
    Line("read", dbase::DbRead(db, n));
    Line("deleted", dbase::DbDeleted(db));
    for (int i = 1; i <= tabelle.Felder; ++i) {
      const int16_t r = dbase::DbGet(db, i, wert);
      Text(tabelle.Feld[i].Name.View());
      Text("(");
      Number(r);
      Text(")=");
      Text(wert.View());
      Text("\r\n");
    }
  }
}

int16_t Append(dbase::DbPointer db, const Wert* werte, int n) {
  dbase::DbBlank(db);
  for (int i = 0; i < n; ++i) {
    if (int16_t r = dbase::DbPut(db, dbase::DbFeldNr(db, werte[i].feld), werte[i].wert)) return r;
  }
  return dbase::DbAppend(db);
}

// The typed table: name, type, size, decimals.
struct Feld {
  const char* name;
  char typ;
  uint8_t size, nk;
};
const Feld kKundenFelder[] = {
    {"NAME", 'C', 12, 0}, {"BETRAG", 'N', 9, 2}, {"ANZAHL", 'N', 4, 0},
    {"SEIT", 'D', 0, 0},  {"AKTIV", 'L', 0, 0},
};
// Its records, in field order: every value DbPut takes.
const char* const kKunden[][5] = {
    {"Gr\x81n", "-12.345", "7", "19900415", "y"},
    {"  einger\x81"
     "ckt",
     " +0.005 ", "-999", "20000229", "N"},
    {"", "99999.99", "2.5", "", "?"},
    {"zu lang f\x81r das Feld", ".5", "0042", "99991231", "t"},
};
// Values the fields refuse with DbFalscherWert: field number, value.
struct Falsch {
  int feld;
  const char* wert;
};
const Falsch kFalsch[] = {{2, "1234567.8"}, {2, "1e5"},      {3, "12345"},
                          {4, "19000229"},  {4, "2024-2-9"}, {5, "x"}};

void Kunden() {
  dbase::DbPointer db = &tabelle;
  db->Felder = 0;
  for (const Feld& f : kKundenFelder) {
    dbase::DbFeld& feld = db->Feld[++db->Felder];
    feld.Name = f.name;
    feld.Typ = f.typ;
    feld.Size = f.size;
    feld.NK = f.nk;
  }
  Line("create-typed", dbase::DbCreate(db, "KUNDEN.DBF"));
  for (const auto& satz : kKunden) {
    dbase::DbBlank(db);
    for (int i = 0; i < 5; ++i) Line("put", dbase::DbPut(db, i + 1, satz[i]));
    Line("append", dbase::DbAppend(db));
  }
  for (const Falsch& f : kFalsch) Line("put-wrong", dbase::DbPut(db, f.feld, f.wert));
  Line("recall-1", dbase::DbDelete(db, 1) + dbase::DbRecall(db, 1));
  Line("delete-3", dbase::DbDelete(db, 3));
  dbase::DbClose(db);
  Line("close-typed", rt::IOResult());

  Line("open-typed", dbase::DbOpen(db, "KUNDEN.DBF", rt::kOpenRead));
  for (int i = 1; i <= tabelle.Felder; ++i) {
    const dbase::DbFeld& f = tabelle.Feld[i];
    Text(f.Name.View());
    Text(" ");
    Text({&f.Typ, 1});
    Text(" ");
    Number(f.Size);
    Text(" ");
    Number(f.NK);
    Text("\r\n");
  }
  ListRecords(db);
  dbase::DbClose(db);
  Line("close-typed-read", rt::IOResult());
}

}  // namespace

int main() {
  rt::Assign(out, "RECORDS.TXT");
  rt::Rewrite(out);
  if (rt::IOResult() != 0) return 1;

  dbase::DbPointer db = &tabelle;
  Line("open-write", dbase::DbOpen(db, "ADRESSE.DBF", rt::kOpenReadWrite));
  Line("append-1", Append(db, kErste, sizeof kErste / sizeof kErste[0]));
  Line("append-2", Append(db, kZweite, sizeof kZweite / sizeof kZweite[0]));
  Line("delete-2", dbase::DbDelete(db, 2));
  Line("put-bad-field", dbase::DbPut(db, 12, "x"));
  dbase::DbClose(db);
  Line("close", rt::IOResult());

  Line("open-read", dbase::DbOpen(db, "ADRESSE.DBF", rt::kOpenRead));
  Line("fields", tabelle.Felder);
  Line("records", dbase::DbRecCount(db));
  ListRecords(db);
  Line("read-behind", dbase::DbRead(db, 3));
  Line("append-read-only", dbase::DbAppend(db));
  dbase::DbClose(db);
  Line("close-read", rt::IOResult());

  Line("open-device", dbase::DbOpen(db, "NUL", rt::kOpenRead));
  Line("open-missing", dbase::DbOpen(db, "FEHLT.DBF", rt::kOpenRead));
  Line("open-damaged", dbase::DbOpen(db, "KAPUTT.DBF", rt::kOpenRead));
  Kunden();
  rt::Close(out);
  return rt::IOResult() == 0 ? 0 : 1;
}

// kunden: creates KUNDEN.DBF, an empty table of four fields.
#include <cstdio>

#include <dbase/dbase.h>

int main() {
  dbase::DbStruktur tabelle{};
  dbase::DbPointer db = &tabelle;

  struct Feld {
    const char* name;
    char typ;
    uint8_t size, nk;
  };
  const Feld felder[] = {
      {"NUMMER", 'N', 6, 0},  // a number of 6 digits
      {"NAME", 'C', 30, 0},   // 30 characters
      {"SEIT", 'D', 0, 0},    // a date: DbCreate makes the size 8
      {"AKTIV", 'L', 0, 0},   // a logical: size 1
  };
  db->Felder = 0;
  for (const Feld& f : felder) {
    dbase::DbFeld& feld = db->Feld[++db->Felder];  // fields count from 1
    feld.Name = f.name;
    feld.Typ = f.typ;
    feld.Size = f.size;
    feld.NK = f.nk;
  }

  if (int code = dbase::DbCreate(db, "KUNDEN.DBF"); code != 0) {
    std::fprintf(stderr, "kunden: KUNDEN.DBF: error %d\n", code);
    // A failed write leaves the table open; a failed creation does not.
    if (host::rt::IsOpen(db->Datei)) dbase::DbClose(db);
    return 1;
  }
  dbase::DbClose(db);
  // DbClose reports nothing: a failure waits as the pending I/O result.
  if (int code = host::rt::IOResult(); code != 0) {
    std::fprintf(stderr, "kunden: KUNDEN.DBF: error %d\n", code);
    return 1;
  }
  return 0;
}

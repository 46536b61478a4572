// adresse: the address table of addrsetup, ADRESSE.DBF, made by a program
// outside the toolbox through the installed library; its file must equal
// addrsetup's byte for byte.
#include <cstdio>

#include <dbase/dbase.h>
#include <platform/pc/runtime.h>

int main() {
  dbase::DbStruktur tabelle{};
  dbase::DbPointer db = &tabelle;
  struct Feld {
    const char* name;
    uint8_t size;
  };
  const Feld felder[] = {{"ANREDE", 10}, {"NAME", 30},   {"VORNAME", 30}, {"STRASSE", 40},
                         {"LAND", 3},    {"PLZ", 5},     {"ORT", 30},     {"TEL", 30},
                         {"FAX", 30},    {"MEMO1", 254}, {"MEMO2", 254}};
  db->Felder = 0;
  for (const Feld& f : felder) {
    dbase::DbFeld& feld = db->Feld[++db->Felder];
    feld.Name = f.name;
    feld.Typ = 'C';
    feld.Size = f.size;
    feld.NK = 0;
  }
  const int created = dbase::DbCreate(db, "ADRESSE.DBF");
  if (host::rt::IsOpen(db->Datei)) dbase::DbClose(db);
  const int closed = host::rt::IOResult();
  if (created != 0 || closed != 0) {
    std::fprintf(stderr, "adresse: ADRESSE.DBF: error %d\n", created != 0 ? created : closed);
    return 1;
  }
  return 0;
}

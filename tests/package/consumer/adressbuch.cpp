// adressbuch: creates the address table ADRESSE.DBF, appends two
// addresses and lists them.
#include <cstdio>
#include <string>

#include <dbase/codepage.h>
#include <dbase/dbase.h>

namespace rt = host::rt;

int Fehler(const char* was, int code) {
  std::fprintf(stderr, "adressbuch: ADRESSE.DBF: %s: error %d\n", was, code);
  return 1;
}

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
  for (const Feld& f : felder) {
    dbase::DbFeld& feld = db->Feld[++db->Felder];  // fields count from 1
    feld.Name = f.name;
    feld.Typ = 'C';
    feld.Size = f.size;
    feld.NK = 0;
  }
  if (int code = dbase::DbCreate(db, "ADRESSE.DBF"); code != 0) {
    if (rt::IsOpen(db->Datei)) dbase::DbClose(db);  // a failed write leaves it open
    return Fehler("create", code);
  }

  // Two addresses: field name and value, in UTF-8 here, code page 437 in
  // the table.
  const char* adressen[2][5][2] = {
      {{"ANREDE", "Herr"},
       {"NAME", "Müller"},
       {"VORNAME", "Jürgen"},
       {"PLZ", "80331"},
       {"ORT", "München"}},
      {{"ANREDE", "Frau"},
       {"NAME", "Schröder"},
       {"VORNAME", "Anna"},
       {"PLZ", "1010"},
       {"ORT", "Wien"}},
  };
  for (const auto& adresse : adressen) {
    dbase::DbBlank(db);
    for (const auto& [name, wert] : adresse) {
      const std::string cp437 = dbase::DbAusUtf8(wert).value_or("?");
      if (int code = dbase::DbPut(db, dbase::DbFeldNr(db, name), cp437); code != 0)
        return Fehler("put", code);
    }
    if (int code = dbase::DbAppend(db); code != 0) return Fehler("append", code);
  }
  dbase::DbClose(db);  // writes the count and the date into the header
  if (int code = rt::IOResult(); code != 0) return Fehler("close", code);

  // The list, from the table opened again for reading only.
  if (int code = dbase::DbOpen(db, "ADRESSE.DBF", rt::kOpenRead); code != 0)
    return Fehler("open", code);
  const int name = dbase::DbFeldNr(db, "NAME"), vorname = dbase::DbFeldNr(db, "VORNAME"),
            plz = dbase::DbFeldNr(db, "PLZ"), ort = dbase::DbFeldNr(db, "ORT");
  dbase::Str255 wert;
  for (int32_t nr = 1; nr <= dbase::DbRecCount(db); ++nr) {
    if (int code = dbase::DbRead(db, nr); code != 0) return Fehler("read", code);
    std::string zeile;
    for (int feld : {name, vorname, plz, ort}) {
      dbase::DbGet(db, feld, wert);
      zeile += (zeile.empty() ? "" : feld == plz ? ", " : " ") + dbase::DbNachUtf8(wert.View());
    }
    std::printf("%d: %s\n", nr, zeile.c_str());
  }
  dbase::DbClose(db);
  return 0;
}

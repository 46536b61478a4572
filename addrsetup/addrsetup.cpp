#include "addrsetup/addrsetup.h"

#include <new>

#include "dbase/disk.h"
#include "platform/pc/runtime.h"

namespace addrsetup {

dbase::DbPointer Db = nullptr;

namespace {

// Call sites of the program in run-time error locations (unit 0000).
constexpr rt::Site kSiteDbAlloc{0x0000, 0x0001};
constexpr rt::Site kSiteDbFree{0x0000, 0x0002};

constexpr std::string_view kDateiName = "ADRESSE.DBF";

}  // namespace

void SetFeld(std::string_view Name, char Typ, uint8_t Size, uint8_t NK, uint8_t Nr) {
  dbase::DbFeld& feld = Db->Feld[Nr];
  feld.Name = Name;
  feld.Typ = Typ;
  feld.Size = Size;
  feld.NK = NK;
}

int Run() {
  // The descriptor comes from the heap as it is; nothing in it is cleared.
  Db = new (rt::GetMem(sizeof(dbase::DbStruktur), kSiteDbAlloc)) dbase::DbStruktur;
  if (!disk::FileExist(kDateiName)) {
    SetFeld("ANREDE", 'C', 10, 0, 1);
    SetFeld("NAME", 'C', 30, 0, 2);
    SetFeld("VORNAME", 'C', 30, 0, 3);
    SetFeld("STRASSE", 'C', 40, 0, 4);
    SetFeld("LAND", 'C', 3, 0, 5);
    SetFeld("PLZ", 'C', 5, 0, 6);
    SetFeld("ORT", 'C', 30, 0, 7);
    SetFeld("TEL", 'C', 30, 0, 8);
    SetFeld("FAX", 'C', 30, 0, 9);
    SetFeld("MEMO1", 'C', 254, 0, 10);
    SetFeld("MEMO2", 'C', 254, 0, 11);
    Db->Felder = 11;
    // The result is not examined. DbClose is for an open table only, so the
    // table's file decides: it is open once DbCreate has passed the creation
    // of the file, whether every write then succeeded or not (a full disk
    // leaves an incomplete file, which is closed like a complete one); after
    // a failed creation it is bound but closed, and there is no record
    // buffer to release.
    (void)dbase::DbCreate(Db, kDateiName);
    if (rt::IsOpen(Db->Datei)) dbase::DbClose(Db);
  }
  rt::FreeMem(Db, sizeof(dbase::DbStruktur), kSiteDbFree);
  Db = nullptr;
  return 0;
}

}  // namespace addrsetup

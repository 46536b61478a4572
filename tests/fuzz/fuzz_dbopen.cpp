// The table unit's open and read path on any file: DbOpen either refuses
// the file with a code naming its fault, with no file left open and no
// block, or opens it with a descriptor that keeps its promises (at most
// MaxFelder fields of C, N, D or L, offsets and record length adding up,
// the counted records inside the file); then every record reads whole
// and every field's value comes back within its size. Opened for writing,
// each record's values go back into it, a record is appended and one
// deleted, and the file opens again with one record more.
// Input: a flag byte (bit 0: open for reading and writing), then the file.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbase/dbase.h"
#include "platform/host/runtime.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

const std::string& Folder() { return fuzz::ScratchFolder("fuzz_dbopen"); }

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_dbopen: %s\n", what);
    std::abort();
  }
}

bool KnownRefusal(int16_t r) {
  switch (r) {
    case rt::kShortRead:
    case dbase::DbZuVieleFelder:
    case dbase::DbKeineTabelle:
    case dbase::DbKopfFehler:
    case dbase::DbFeldFehler:
    case dbase::DbSatzFehler:
    case dbase::DbAnzahlFehler:
      return true;
    default:
      return false;
  }
}

// Opens path into d and checks what the descriptor promises.
int16_t OpenAndCheck(dbase::DbStruktur& d, const std::string& path, uint8_t zugriff) {
  dbase::DbPointer p = &d;
  const int16_t r = dbase::DbOpen(p, path, zugriff);
  if (r != 0) {
    Check(KnownRefusal(r), "a refusal names its fault");
    Check(!rt::IsOpen(d.Datei), "a refused table is not open");
    Check(rt::LiveBlocks() == 0 && rt::OpenFiles() == 0, "a refusal leaves nothing behind");
    return r;
  }
  Check(rt::IsOpen(d.Datei) && rt::LiveBlocks() == 1, "an open table has its buffer");
  Check(d.Felder <= dbase::MaxFelder, "at most MaxFelder fields");
  uint32_t off = 0;
  for (int i = 1; i <= d.Felder; ++i) {
    const dbase::DbFeld& f = d.Feld[i];
    Check(f.Typ == 'C' || f.Typ == 'N' || f.Typ == 'D' || f.Typ == 'L', "a known type");
    Check(f.Size >= 1 && f.Off == off, "sizes and offsets add up");
    off += f.Size;
  }
  Check(d.RSize == off + 1, "the record length adds up");
  struct stat st;
  Check(::stat(path.c_str(), &st) == 0, "the table is there");
  Check(d.HdSize - 1 + static_cast<int64_t>(d.Recs) * d.RSize <= st.st_size,
        "the counted records are in the file");
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool write = data[0] & 1;
  const std::string path = Folder() + "/T.DBF";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  dbase::DbStruktur d;
  std::memset(&d, 0xA5, sizeof d);
  if (OpenAndCheck(d, path, write ? rt::kOpenReadWrite : rt::kOpenRead) != 0) return 0;

  const int32_t recs = dbase::DbRecCount(&d);
  const int32_t last = recs < 2000 ? recs : 2000;
  dbase::Str255 wert;
  for (int32_t n = 1; n <= last; ++n) {
    Check(dbase::DbRead(&d, n) == 0, "every counted record reads whole");
    for (int i = 1; i <= d.Felder; ++i) {
      Check(dbase::DbGet(&d, i, wert) == 0, "every field has a value");
      Check(wert.Len <= d.Feld[i].Size, "a value fits its field");
      if (write) {
        const int16_t put = dbase::DbPut(&d, i, wert.View());
        Check(put == 0 || put == dbase::DbFalscherWert, "a value goes back or is refused");
      }
    }
    if (write) Check(dbase::DbWrite(&d, n) == 0, "a record goes back");
  }
  Check(dbase::DbRead(&d, recs + 1) == dbase::DbKeinSatz, "no record behind the last");
  if (write) {
    dbase::DbBlank(&d);
    for (int i = 1; i <= d.Felder; ++i) dbase::DbPut(&d, i, "1");
    Check(dbase::DbAppend(&d) == 0, "a record is appended");
    Check(dbase::DbDelete(&d, d.Recs) == 0, "a record is deleted");
  }
  dbase::DbClose(&d);
  Check(rt::IOResult() == 0, "the close succeeds");
  Check(rt::LiveBlocks() == 0 && rt::OpenFiles() == 0, "the close gives everything back");
  if (write) {
    Check(OpenAndCheck(d, path, rt::kOpenRead) == 0, "a written table opens again");
    Check(dbase::DbRecCount(&d) == recs + 1, "with one record more");
    Check(dbase::DbRead(&d, recs + 1) == 0 && dbase::DbDeleted(&d), "the new one deleted");
    dbase::DbClose(&d);
  }
  return 0;
}

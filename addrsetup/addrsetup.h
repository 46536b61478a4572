// addrsetup: makes sure that the address table ADRESSE.DBF exists in the
// current directory. When no file of that name is there, it creates it as
// an empty table of eleven character fields; an existing file is left
// alone. It reads nothing, prints nothing and ends with exit code 0; only
// a heap that cannot hold its descriptor or the record buffer ends it with
// run-time error 203.
#pragma once

#include <cstdint>
#include <string_view>

#include "dbase/dbase.h"

namespace addrsetup {

// The program's one variable: the table handle.
extern dbase::DbPointer Db;

// Sets field Nr (from 1; within 1 to MaxFelder, not checked) of Db: its
// name (the first 10 characters), Typ, Size and NK. Off is left alone.
void SetFeld(std::string_view Name, char Typ, uint8_t Size, uint8_t NK, uint8_t Nr);

// The program run; returns the exit code.
int Run();

}  // namespace addrsetup

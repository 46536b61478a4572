// addrsetup as the DOS program: no command line, the run alone.
#include "addrsetup/addrsetup.h"

int main() { return addrsetup::Run(); }

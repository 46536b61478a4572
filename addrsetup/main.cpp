/*
 * Hands control to Run, whose result becomes the exit status.
 */
#include "addrsetup/addrsetup.h"

int main() { return addrsetup::Run(); }

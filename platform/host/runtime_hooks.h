// What tests and the simulated PC change in the run time of the table
// unit: the source of the system date and the faults injected into its
// file operations and allocations. Programs and users of the table
// library never need this header; it is not installed with the library.
#pragma once

#include <functional>

#include "platform/host/faults.h"
#include "platform/host/runtime.h"

namespace rt {

// The date GetDate returns from now on; empty: the host's local date.
void SetDateSource(std::function<Date()> source);

// Faults for every file operation and allocation from now on; null: none.
void SetFaults(host::Faults* faults);

}  // namespace rt

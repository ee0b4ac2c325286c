// Counts the allocations of the program it is linked into (it replaces operator new).
#pragma once

namespace tazu::test {

long AllocationCount();

}  // namespace tazu::test

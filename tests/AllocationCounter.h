// Counts the allocations of the program it is linked into: every malloc, or under the
// sanitizers every operator new.
#pragma once

namespace tazu::test {

long AllocationCount();

}  // namespace tazu::test

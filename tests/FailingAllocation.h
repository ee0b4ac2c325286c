// Makes one allocation of the program it is linked into fail on purpose, as when memory runs
// out: every malloc, calloc and realloc counts, those of HarfBuzz included (operator new
// calls malloc). Not under the sanitizers, which own malloc.
#pragma once

namespace tazu::test {

// Whether allocations can be made to fail in this build.
bool CanFailAllocations();

// The allocation `n` allocations from now (0: the next) fails; every other one is made.
void FailAllocation(long n);

// Stops a failure still to come; returns whether the armed allocation failed.
bool StopFailingAllocations();

}  // namespace tazu::test

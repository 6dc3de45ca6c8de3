#pragma once
// Counts the program's ordinary heap allocations: linking AllocationCount.cpp
// replaces the global operator new (the array, nothrow and sized forms of the
// library end up in it), so a test or a benchmark can tell that a piece of
// code does no heap work.
namespace test_support {

/// Allocations made by the whole program so far.
long AllocationCount();

}  // namespace test_support

#pragma once
// The process's memory on a PC host.
#include <cstddef>

namespace platform {

// Places the C library's heap in large pages, for a program that allocates its objects
// in bursts, as `model` does when a configuration is built.
//
// On a virtual machine the first touch of every small page is a trip through the
// hypervisor, and a burst of new objects touches thousands of them. So the heap is
// grown once, now, by `reserve` bytes of address space (not of memory: a page is only
// backed when first used), that span is marked for transparent huge pages, and memory
// freed at the heap's top is kept rather than given back, so the span stays one region.
// Growth beyond it comes in ordinary pages.
//
// Call it first thing in `main`, before the program's threads start. Returns false and
// changes nothing when the heap is not the C library's own (a sanitizer or a memory
// checker replaces it) or the host has no huge pages; the program runs as before.
bool useLargePagesForHeap(std::size_t reserve = std::size_t(64) << 20);

}

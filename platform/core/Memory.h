#pragma once
// The process's memory on a PC host.

namespace platform {

// Has the C library's allocator take its heap in transparent huge pages, for a program
// that allocates its objects in bursts, as `model` does when a configuration is built.
//
// On a virtual machine the first touch of every small page is a trip through the
// hypervisor, and a burst of new objects touches thousands of them. The allocator's own
// setting for it (the tunable glibc.malloc.hugetlb=1) marks every span it takes from the
// system for huge pages and takes them in whole huge pages; everything else stays as the
// library does it: memory freed at the top of a heap, a thread's heap too, goes back to the
// system past the usual threshold, and large blocks are mapped apart and unmapped when
// freed. The setting is read only when a program starts, from the environment variable
// GLIBC_TUNABLES: where that already names it (`make run` and the tests' and benchmarks'
// process harness give it) this returns at once; otherwise it starts the program again
// (`argv` as it was given to `main`, the same process id) with the setting added to
// the variable, which costs a second start of the process.
//
// Call it first thing in `main`, before anything is printed or a thread starts. It changes
// nothing when the host keeps huge pages off or gives them to all memory anyway, when the
// heap is not the C library's own (a sanitizer, or a library preloaded with LD_PRELOAD as a
// memory checker's is), when GLIBC_TUNABLES already names the setting, or when the program
// cannot be started again; the program then runs on as before.
void useLargePagesForHeap(char** argv);

}

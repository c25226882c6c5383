// Linked into every fuzzer of `make fuzz`: libFuzzer runs with the output of the code under
// test discarded. That code prints for nearly every input, which filled the disk in long
// runs; libFuzzer keeps its own reports, the sanitizers' and the invariants' messages on
// the standard error stream it had. "-close_fd_mask=0" on the command line shows the
// code's output again.
#include "fuzz/Check.h"

#include <unistd.h>

#include <cstring>
#include <vector>

// Called by libFuzzer before it reads its options.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The invariants keep writing where the findings go once libFuzzer has closed the
    // standard error stream of the code under test.
    const int findings = ::dup(STDERR_FILENO);
    if (findings >= 0)
        fuzzcheck::findingsFd() = findings;
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-close_fd_mask=", 15) == 0)
            return 0;
    static char quiet[] = "-close_fd_mask=3";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, quiet);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

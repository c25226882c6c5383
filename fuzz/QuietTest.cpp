// The start every fuzzer of `make fuzz` shares: libFuzzer is asked to discard the output
// of the code under test, unless the command line says otherwise, and the invariants write
// to a copy of the standard error stream that stays open.
#include "fuzz/Check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

TEST(FuzzQuiet, TheCodesOutputIsDiscardedUnlessTheCommandLineChooses)
{
    const struct {
        std::vector<std::string> given;
        std::vector<std::string> run;
    } cases[] = {
        { { "x_fuzzer", "corpus", "-max_total_time=600" },
          { "x_fuzzer", "-close_fd_mask=3", "corpus", "-max_total_time=600" } },
        { { "x_fuzzer" }, { "x_fuzzer", "-close_fd_mask=3" } },
        { { "x_fuzzer", "corpus", "-close_fd_mask=0" }, { "x_fuzzer", "corpus", "-close_fd_mask=0" } },
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = c.given;
        std::vector<char*> args;
        for (std::string& word : words)
            args.push_back(&word[0]);
        args.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        char** argv = args.data();
        fuzzcheck::findingsFd() = STDERR_FILENO;
        EXPECT_EQ(0, LLVMFuzzerInitialize(&argc, &argv));
        ASSERT_EQ(c.run.size(), static_cast<size_t>(argc)) << c.given.size();
        for (int i = 0; i < argc; ++i)
            EXPECT_EQ(c.run[static_cast<size_t>(i)], argv[i]) << i;
        EXPECT_EQ(nullptr, argv[argc]);
        // The findings go to a descriptor of their own, open on what the standard error
        // stream was.
        EXPECT_NE(STDERR_FILENO, fuzzcheck::findingsFd());
        EXPECT_GE(::fcntl(fuzzcheck::findingsFd(), F_GETFD), 0);
        ::close(fuzzcheck::findingsFd());
    }
    fuzzcheck::findingsFd() = STDERR_FILENO;
}

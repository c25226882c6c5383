// The heap `model` runs with under `make run`: the test starts a burst of allocations with the
// environment the Makefile's run recipe gives the program, so that a change of that recipe,
// or of the C library's reading of it, is seen here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string hugePageMode()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    return line;
}

// The shell line of the run recipe that starts `model`, with `program` in its place and the
// Makefile's "$$" as the shell's "$"; empty when there is none.
std::string runRecipe(const std::string& program)
{
    std::ifstream makefile(VANTLE_MAKEFILE);
    bool inRun = false;
    for (std::string line; std::getline(makefile, line);) {
        if (line.rfind("run:", 0) == 0)
            inRun = true;
        else if (!line.empty() && line[0] != '\t' && line[0] != '#')
            inRun = false;
        const size_t model = line.find("$(RUN_DIR)/bin/model");
        if (!inRun || model == std::string::npos)
            continue;
        std::string command = line.substr(0, model) + program;
        std::string shell;
        for (size_t i = 0; i < command.size(); ++i) {
            if (command[i] == '$' && i + 1 < command.size() && command[i + 1] == '$')
                ++i;
            shell += command[i];
        }
        return shell;
    }
    return std::string();
}

TEST(MakeRunHeap, ABurstOnSeveralThreadsHasLargePagesAndGivesItsMemoryBack)
{
    // 200 MB allocated and freed, 40 MB on the main thread, then 40 MB on each of four
    // threads, started as `make run` starts `model` (with no setting of the user's own).
    const std::string recipe = runRecipe(VANTLE_HEAP_BURST);
    ASSERT_NE("", recipe) << "no line of the run recipe starts model";
    ::unsetenv("GLIBC_TUNABLES");
    FILE* run = ::popen(recipe.c_str(), "r");
    ASSERT_NE(run, nullptr);
    long before = -1, after = -1, huge = -1;
    const int read = std::fscanf(run, "before_kb %ld after_kb %ld huge_kb %ld", &before, &after, &huge);
    ASSERT_EQ(0, ::pclose(run)) << recipe;
    ASSERT_EQ(3, read) << recipe;
    // Back near where it started: no heap, the threads' neither, keeps what was freed.
    EXPECT_LT(after - before, 16 * 1024) << "before " << before << " kB, after " << after << " kB";
    const std::string mode = hugePageMode();
    if (mode.find("[madvise]") != std::string::npos || mode.find("[always]") != std::string::npos) {
        EXPECT_GT(huge, 0) << "no huge pages during the main thread's burst: " << recipe;
    }
}

}

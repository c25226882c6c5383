// The top-level Makefile as a user calls it: `make -n` shows the commands a target runs.
#include "tests/readme/Readme.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <string>

namespace {

// The commands `make -n TARGET` would run, with `environment` in front (`env` syntax),
// outside any make that runs this test.
std::string dryRun(const std::string& environment, const std::string& arguments)
{
    return readme::shell("env -u JOBS -u MAKEFLAGS -u MFLAGS -u MAKELEVEL " + environment + " make -n -C "
                         + VANTLE_SOURCE_DIR + " " + arguments + " 2>&1");
}

TEST(Makefile, BuildJobsComeFromTheCommandLineTheEnvironmentOrTheCores)
{
    // The cores this process may run on, as `nproc` counts them (fewer than the machine's
    // under taskset).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof allowed, &allowed));
    const std::string cores = std::to_string(CPU_COUNT(&allowed));
    struct Case {
        const char* environment;
        const char* arguments;
        const char* buildDir;
        std::string jobs;
    };
    for (const Case& c : { Case { "", "run JOBS=4", "build/run", "4" }, Case { "JOBS=3", "run", "build/run", "3" },
                           Case { "JOBS=3", "run JOBS=2", "build/run", "2" },
                           Case { "JOBS=5", "test", "build/test", "5" }, Case { "", "run", "build/run", cores } }) {
        const std::string output = dryRun(c.environment, c.arguments);
        EXPECT_NE(std::string::npos, output.find("cmake --build " + std::string(c.buildDir) + " -j " + c.jobs + "\n"))
            << c.environment << " make " << c.arguments << "\n" << output;
    }
}

// `make run` adds the allocator's huge-page setting to the user's GLIBC_TUNABLES, and leaves
// a user's own value of it alone.
TEST(Makefile, RunAddsTheHugePageSettingUnlessTheUserGaveOne)
{
    const std::string output = dryRun("-u GLIBC_TUNABLES", "run");
    const std::string program = "build/run/bin/model -root build/run/root -eth lo";
    const size_t at = output.find(program);
    ASSERT_NE(std::string::npos, at) << output;
    const size_t start = output.rfind('\n', at) + 1;
    // The command as make runs it, with the program replaced by one that shows its setting.
    const std::string command = output.substr(start, at - start) + "printenv GLIBC_TUNABLES";
    struct Case {
        const char* environment;
        const char* seen;
    };
    for (const Case& c : { Case { "-u GLIBC_TUNABLES", "glibc.malloc.hugetlb=1\n" },
                           Case { "GLIBC_TUNABLES=", "glibc.malloc.hugetlb=1\n" },
                           Case { "GLIBC_TUNABLES=glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0\n" },
                           Case { "GLIBC_TUNABLES=glibc.malloc.arena_max=2",
                                  "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1\n" },
                           Case { "GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0",
                                  "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0\n" } }) {
        EXPECT_EQ(c.seen, readme::shell("env " + std::string(c.environment) + " sh -c '" + command + "'"))
            << c.environment << "\n" << command;
    }
}

// `scripts/install-deps`, which both targets call first, asks the package database once for
// every package, and installs only what it does not report installed.
TEST(InstallDeps, AsksThePackageDatabaseOnceAndInstallsOnlyWhatIsMissing)
{
    const std::string dir = readme::shell("mktemp -d | tr -d '\\n'");
    ASSERT_FALSE(dir.empty());
    // Stand-ins that record their calls: dpkg-query reports every package installed but
    // the one named by HIDE; apt-get and sudo install nothing.
    readme::shell("cd " + dir + " && printf '%s\\n' '#!/bin/sh' 'echo call >> \"$FAKE/dpkg-calls\"' 'shift 2' "
                  "'for p; do [ \"$p\" = \"$HIDE\" ] || echo \"$p install ok installed\"; done' > dpkg-query && "
                  "printf '%s\\n' '#!/bin/sh' 'echo \"$*\" >> \"$FAKE/apt\"' > apt-get && "
                  "printf '%s\\n' '#!/bin/sh' 'exec \"$@\"' > sudo && chmod +x dpkg-query apt-get sudo");
    const std::string run = "FAKE=" + dir + " PATH=" + dir + ":$PATH " + VANTLE_SOURCE_DIR + "/scripts/install-deps";
    int status = -1;
    EXPECT_EQ("", readme::shell("HIDE= " + run + " 2>&1", &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ("call\n", readme::shell("cat " + dir + "/dpkg-calls"));
    EXPECT_EQ("", readme::shell("cat " + dir + "/apt 2>/dev/null"));

    EXPECT_EQ("install-deps: installing libtinyxml-dev\n", readme::shell("HIDE=libtinyxml-dev " + run + " 2>&1", &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ("update -qq\ninstall -y -qq --no-install-recommends libtinyxml-dev\n",
              readme::shell("cat " + dir + "/apt"));
    readme::shell("rm -rf " + dir);
}

}

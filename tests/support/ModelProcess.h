#pragma once
// Boots the real `model` program for a test, the way a user runs it.
//
//     testsupport::ModelProcess unit;              // fresh temporary root, seeded from data/
//     unit.write("/mnt/nandfs/usr/settings.db", ...);  // optional: change the flash first
//     unit.start({ "-eth", "lo" });                // or start(args, true): own network namespace
//     ASSERT_TRUE(unit.waitFor("Running Model"));  // bounded wait for an output line
//     unit.signal(SIGTERM);
//     EXPECT_EQ(1, unit.waitForExit());
//
// The root is a TempRoot: while the object lives, platform::hostPath() in the test maps
// unit paths below the same folder the program uses, so the test reads the program's
// stores and files directly. The program's standard output and error are collected line
// by line; waitFor() finds the next line that contains a text, after the line found by
// the previous wait, so a sequence of waits checks lines in order. Every wait is bounded
// and wakes up on output or on the program's end, never by sleeping.
//
// The program opens the unit's fixed ports (3804, 19272, 19273, 19274, 1213...), so no two
// may share a network. Either start it with `ownNetwork` (in a network namespace of its
// own, tests/support/netns-run: the test does not reach its ports), or declare the test with
// vantle_model_test(... OWN_NETWORK ...) so that each case runs in a namespace of its own, and
// start the program without `ownNetwork`: the test then talks to its ports on 127.0.0.1.
// Two units that talk to each other need two hosts: declare the test with TWO_HOSTS and
// start the program with startOnHost("peer", { "-eth", "vantle1", ... }).
// A program still running when the object goes is killed.
//
// Targets that use it are declared with vantle_model_test() (cmake/Vantle.cmake), which
// builds `model` first and tells the test where it is and where data/ is.
#include "tests/support/TempRoot.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ModelProcess {
public:
    // A fresh root seeded from `seedFolder` (a folder of the host standing for "/"), by
    // default the tree's data/; an empty text seeds nothing. `program` is the model
    // binary to run.
    explicit ModelProcess(const std::string& seedFolder = defaultSeed(), const std::string& program = modelPath());
    ~ModelProcess();
    ModelProcess(const ModelProcess&) = delete;
    ModelProcess& operator=(const ModelProcess&) = delete;

    // Where vantle_model_test() says data/ and model are.
    static std::string defaultSeed()
    {
#ifdef VANTLE_DATA_DIR
        return VANTLE_DATA_DIR;
#else
        return std::string();
#endif
    }
    static std::string modelPath()
    {
#ifdef VANTLE_MODEL_PATH
        return VANTLE_MODEL_PATH;
#else
        return "model";
#endif
    }

    // Runs the program in the root of `other` instead of this object's own: a companion
    // program (fabkindler, a simulator) beside the one `other` runs. read() and write()
    // still use this object's own root.
    void shareRootOf(const ModelProcess& other) { sharedRoot = other.root(); }

    const std::string& root() const { return sharedRoot.empty() ? tempRoot.dir() : sharedRoot; }
    std::string hostPath(const std::string& unitPath) const;
    void write(const std::string& unitPath, const std::string& contents) const { tempRoot.write(unitPath, contents); }
    std::string read(const std::string& unitPath) const { return tempRoot.read(unitPath); }
    void remove(const std::string& unitPath) const;
    // Holds a front-panel button ("reset" or "system") from power-up on.
    void holdButton(const std::string& button) const;

    // Starts the program without the right to real-time priorities, root or not (no
    // CAP_SYS_NICE, a real-time limit of 0), as a user's `make run` runs: call before start().
    void withoutRealTimeRights() { dropRealTimeRights = true; }
    // Starts the program with the folder `unitPath` of its root ("/" for the whole root)
    // read-only, for root too (a mount namespace of its own, tests/support/readonly-run),
    // made first where the root has none: call before start().
    void readOnly(const std::string& unitPath) { readOnlyPaths.push_back(unitPath); }
    // Starts `model -root ROOT args...`.
    void start(const std::vector<std::string>& args = { "-eth", "lo" }, bool ownNetwork = false);
    // Starts it on another host: in the named network namespace (`ip netns exec`), e.g.
    // the host "peer" of a test declared with TWO_HOSTS (tests/support/two-hosts-run).
    void startOnHost(const std::string& host, const std::vector<std::string>& args);
    // Waits for the next line containing `text`; false when the program ended or the time
    // ran out first.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // waitFor() for each text in turn.
    bool waitForAll(const std::vector<std::string>& texts,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Whether any line so far contains `text`.
    bool saw(const std::string& text) const;
    // Waits until any line, earlier ones included, contains `text`; the order of waits is
    // not touched. For lines whose moment is not tied to the others.
    bool waitToSee(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The first line of a sanitizer's report of a fault (a use after free, undefined
    // behaviour, a data race; not a leak), or empty: under ASan such a report ends the
    // program with status 1, the status of an orderly failed boot, so a status alone does
    // not tell them apart.
    std::string sanitizerReport() const;
    // Everything printed so far.
    std::string output() const;
    std::vector<std::string> lines() const;

    void signal(int signalNumber) const;
    // The running program's resident memory in KiB (VmRSS of /proc/PID/status), -1 when
    // it cannot be read.
    long residentKb() const;
    // Every thread of the running program on `processors` (the threads it makes later
    // inherit it from their makers); false when its threads cannot be listed.
    bool runOn(const cpu_set_t& processors) const;
    bool running() const;
    // The program's process id (-1 before start).
    int processId() const { return pid; }
    // The exit status (128 + the signal for a program ended by a signal), or -1 when it
    // has not ended within the time.
    int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    // Runs `prefix... model -root ROOT args...`.
    void spawn(std::vector<std::string> argv, const std::vector<std::string>& args);
    void readOutput(int fd);
    // The index of the first line from `from` on that contains `text`, or npos when the
    // program ended or the time ran out first.
    std::size_t waitForLine(std::unique_lock<std::mutex>& lock, const std::string& text, std::size_t from,
                            std::chrono::milliseconds timeout);

    TempRoot tempRoot;
    std::string sharedRoot;
    std::string program;
    bool dropRealTimeRights = false;
    std::vector<std::string> readOnlyPaths;
    int pid = -1;
    int status = -1;
    bool ended = false;
    std::thread reader;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> collected;
    std::string partial;
    bool outputClosed = false;
    std::size_t cursor = 0;
};

}

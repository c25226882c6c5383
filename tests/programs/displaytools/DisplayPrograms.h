#pragma once
// Helpers of the display programs' tests: frames caught on a simulated panel, and the
// programs themselves run as child processes against a temporary platform root.
#include "platform/lcd/LcdPanel.h"

#include <string>
#include <vector>

namespace displaytest {

// A panel on the LCD bus for the life of the object; every frame it is sent is kept
// as text ('#' for a pixel the glass shows).
class CaughtPanel {
public:
    CaughtPanel();
    ~CaughtPanel();

    platform::lcd::Panel panel;
    std::vector<std::string> frames;
    std::vector<std::string> trace;
};

// The frames, each under a line "frame N", consecutive repeats left out.
std::string FrameSheet(std::vector<std::string> const& frames);

// The result of a child process.
struct Outcome {
    int status = -1;   // exit status, or -1 when it did not exit by itself
    std::string out;
    std::string err;
};

// Runs the program with the arguments and waits for it (at most 30 s, then kills it).
Outcome RunProgram(std::string const& path, std::vector<std::string> const& args);

// Starts the program, waits until `done()` is true (checked every 20 ms, at most
// 30 s), then stops it with SIGTERM. Returns whether `done()` became true.
bool RunProgramUntil(std::string const& path, std::vector<std::string> const& args, bool (*done)(void*),
                     void* context, Outcome* outcome = nullptr);

// Holds the root's devices (the lock a running `model` takes, platform::ownsRootDevices)
// for the life of the object, as another process: the programs run beside it are told no.
class HeldRoot {
public:
    explicit HeldRoot(std::string const& rootDir);
    ~HeldRoot();
    HeldRoot(HeldRoot const&) = delete;
    HeldRoot& operator=(HeldRoot const&) = delete;

private:
    int fd;
};

// A PBM ("P4") picture as text rows ("" when it is not one of 128 x 64).
std::string PbmText(std::string const& pbm);

}

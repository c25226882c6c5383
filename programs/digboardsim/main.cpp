// digboardsim: the digital audio board on the far side of the unit's serial port
// "/dev/ser5", on a PC, for fabkindler.
//
//     digboardsim -root DIR [-version N] [-programmed-version N] [-monitor]
//
// Publishes the port under the root and answers until it is ended (Ctrl-C, SIGTERM):
// the board's application reports version N (default 1) until the board is programmed
// and restarted from flash, then the programmed version (default N + 1). With -monitor
// the board starts in its boot monitor, as a board without a valid application does.
// At the end it prints what was done to it.
#include "platform/core/Paths.h"
#include "programs/start/ProgramStart.h"
#include "sim/digboard/DigBoardSim.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

const std::string usage = std::string("Usage: digboardsim -root DIR [-version N] [-programmed-version N] [-monitor]\n")
    + programstart::kRootUsage
    + "\t-version N\tThe version the board's application reports, 0 to 255 (default 1)\n"
      "\t-programmed-version N\tThe version it reports once programmed and restarted (default N + 1)\n"
      "\t-monitor\tStart in the boot monitor, as a board without a working application\n"
      "\t-help\t\tShow this help message\n";

bool number(const char* text, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end || parsed < 0 || parsed > 255)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

}

int main(int argc, char** argv)
{
    int status = 0;
    if (!programstart::start("digboardsim", argc, argv, usage, status))
        return status;
    int version = 1;
    int programmed = -1;
    bool monitor = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-monitor") {
            monitor = true;
        } else if ((option == "-version" || option == "-programmed-version") && i + 1 < argc
                   && number(argv[i + 1], option == "-version" ? version : programmed)) {
            ++i;
        } else {
            std::cerr << "digboardsim: " << option
                      << (option == "-version" || option == "-programmed-version" ? " needs a number from 0 to 255"
                                                                                  : " is not an option")
                      << "\n" << usage;
            return 1;
        }
    }
    if (programmed < 0)
        programmed = (version + 1) % 256;

    // The signals that end the program are taken here, in order, not by a handler.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    sim::DigBoardSim board;
    board.setAppVersion(static_cast<std::uint8_t>(version));
    board.setVersionAfterReset(static_cast<std::uint8_t>(programmed));
    board.setMode(monitor ? sim::DigBoardSim::Mode::Monitor : sim::DigBoardSim::Mode::Application);
    try {
        board.start("/dev/ser5");
    } catch (const std::exception& e) {
        std::cerr << "digboardsim: " << e.what() << "\n";
        return 1;
    }
    std::cout << "Digital board on /dev/ser5: " << (monitor ? "boot monitor" : "application version " + std::to_string(version))
              << ", version " << programmed << " once programmed" << std::endl;

    int signal = 0;
    sigwait(&endings, &signal);
    board.stop();
    std::cout << "Digital board: " << board.pageWrites() << " pages written, " << board.resets() << " resets, "
              << (board.bootsFromFlash() ? "boots from flash" : "boots its monitor") << ", "
              << (board.mode() == sim::DigBoardSim::Mode::Application ? "application running" : "monitor running")
              << std::endl;
    return 0;
}

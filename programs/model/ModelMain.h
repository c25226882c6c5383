#pragma once
// The entry of `model`: hardware mute, signal handling, priority, command line, driver
// start-up, framework start-up, node address, brand control laws, the main dispatcher,
// the I/O-service thread, the device manager and the main loop.
#include <boost/asio/io_context.hpp>

#include <functional>
#include <string>

namespace Vorn {
class DispatcherBase;
}

namespace model {

extern const char* const kFirmwareVersion; // "2.0.2.0"
extern const char* const kDspFile;         // "/mnt/nandfs/usr/QuillfarthDsp.ldr"
// The usage text, which "-help" and "--help" print alone.
extern const char* const kUsage;

// The whole program after the start (programs/start) took "-root DIR" out of the
// arguments and answered "-help" and "--help".
int Run(int argc, char** argv);

// Starts the LCD, the DSPs (unless `dsps` is false: "-nodsp"), the FPGA and the audio
// router, and writes the MAC address (of `adapter`, the -eth one) and version files.
void initDrivers(bool load, const std::string& adapter, bool dsps);

// Writes "Rec signal N" with write() and ends the process with _exit: status 0 for SIGINT
// (Ctrl-C, the user's stop), 1 for every other signal. Nothing else is safe in a signal
// handler.
void sigSegv_handler(int signal);

// Runs the service until it is stopped; an error of the run is thrown.
void asioThreadFunction(boost::asio::io_context* service);

// The main loop: wait for a handler, run it. With `catching` (after a normal boot) it
// runs while `running()` holds and prints an exception that escapes a handler as one
// line ("Dispatched open architecture exception: ", "Dispatched std::exception: ",
// "Dispatched unknown exception") before it goes on; without, it runs for ever and an
// escaping exception leaves it.
void runMainLoop(Vorn::DispatcherBase& dispatcher, const std::function<bool()>& running, bool catching);

// The text of "/mnt/nandfs/macAddress.txt" for a hardware address, or for none (all
// address bytes 0).
std::string macAddressLine(const unsigned char* mac);

}

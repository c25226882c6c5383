#pragma once
// The start of a program on the PC. "-root DIR" is taken out of the arguments (see
// platform::takeRootOption); "-help" (or "--help") anywhere prints the usage on the
// standard error stream and ends the program with status 0; without a root the program
// says so with the usage and ends with status 1, before it touches anything of the host
// (the unit's paths would otherwise name the host's own /dev and /mnt).
#include <string>

namespace programstart {

// The usage line of the root, for each program's usage text.
extern const char* const kRootUsage;
// The usage of a program whose only options are "-root" and "-help".
std::string rootOnlyUsage(const char* program);

// True when the program goes on with the arguments left; false when it ends now with
// `status`.
bool start(const char* program, int& argc, char** argv, const std::string& usage, int& status);

// Whether the program may draw on the LCD of its root. False, said on the standard error
// stream, when another process (a running `model`, say) holds the root's devices
// (platform::ownsRootDevices): nothing drawn would reach the picture under the root.
bool rootLcdFree(const char* program);

}

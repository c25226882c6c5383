#pragma once
// Where the unit's absolute paths live on this host.
//
// The code names files as the unit does ("/mnt/nandfs/usr/config.db"). On the unit
// these paths are used as they stand. On a PC the programs take "-root DIR" and every
// absolute path is placed below DIR, so the whole flash image is a folder of the host.
// Every file access of the system goes through hostPath().
#include <string>

namespace platform {

// Sets the host folder that stands for "/" ("" means paths are used unchanged).
void setRoot(const std::string& dir);

// The current root ("" on the unit).
std::string root();

// The host path of a unit path: ROOT + path for an absolute path, the path itself
// otherwise or when no root is set.
std::string hostPath(const std::string& unitPath);

// Takes "-root DIR" out of a program's arguments, sets the root from it and leaves
// the other arguments in order, so that the program's own option parsing sees the
// command line it was written for. Returns false, with a message in `error`, when
// "-root" has no folder after it or the folder does not exist.
bool takeRootOption(int& argc, char** argv, std::string& error);

}

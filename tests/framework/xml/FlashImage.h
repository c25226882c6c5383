#pragma once
// The class files and the eight design files of a small test flash image
// (tests/framework/xml/flash), copied to "/mnt/nandfs/usr/xml" below the current platform
// root (a TempRoot of the test).
#include <string>
#include <vector>

namespace xmltest {

void copyFlashImage();

// The design files in the order the device manager reads them: the main design, then
// configurations 1 to 6, then configuration 0.
std::vector<std::string> designFiles();

}

#pragma once
// The command line of pixelherald:
//     pixelherald [layout [bitmap [line1 ... line8]]]
// Returns the exit status.
namespace pixelherald {
int Run(int argc, char** argv);
// The usage text Run prints for "-help".
const char* UsageText();
}

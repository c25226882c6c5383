#pragma once
// The command line and main loop of pixelprobe:
//     pixelprobe testIndex [ClockRateMhz [bitmap]]
// Returns the exit status (the loop itself ends only when the pacing says so).
namespace pixelprobe {
int Run(int argc, char** argv);
// The usage text Run prints for "-help".
const char* UsageText();
}

// pixelprobe: LCD test patterns at a chosen bus clock, drawn until the program is stopped.
#include "programs/pixelprobe/Probe.h"
#include "programs/start/ProgramStart.h"

#include <string>

int main(int argc, char** argv)
{
    int status = 0;
    const std::string usage = std::string(pixelprobe::UsageText()) + programstart::kRootUsage;
    if (!programstart::start("pixelprobe", argc, argv, usage, status))
        return status;
    return pixelprobe::Run(argc, argv);
}

// pixelherald: the boot screen on the LCD. Without arguments it sets the panel up and
// clears it; with arguments it draws one layout of picture and text lines and ends.
#include "programs/pixelherald/Herald.h"
#include "programs/start/ProgramStart.h"

#include <string>

int main(int argc, char** argv)
{
    int status = 0;
    const std::string usage = std::string(pixelherald::UsageText()) + programstart::kRootUsage;
    if (!programstart::start("pixelherald", argc, argv, usage, status))
        return status;
    return pixelherald::Run(argc, argv);
}

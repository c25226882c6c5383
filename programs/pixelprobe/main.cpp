// pixelprobe: LCD test patterns at a chosen bus clock, drawn until the program is stopped.
#include "platform/core/Paths.h"
#include "programs/pixelprobe/Probe.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string error;
    if (!platform::takeRootOption(argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return pixelprobe::Run(argc, argv);
}

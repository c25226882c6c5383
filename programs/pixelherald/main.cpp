// pixelherald: the boot screen on the LCD. Without arguments it sets the panel up and
// clears it; with arguments it draws one layout of picture and text lines and ends.
#include "platform/core/Paths.h"
#include "programs/pixelherald/Herald.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string error;
    if (!platform::takeRootOption(argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return pixelherald::Run(argc, argv);
}

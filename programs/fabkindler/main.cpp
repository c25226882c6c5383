// fabkindler: keeps the digital audio board's firmware at the version the unit expects.
#include "programs/fabkindler/Loader.h"
#include "platform/core/Paths.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::string error;
    if (!platform::takeRootOption(argc, argv, error)) {
        std::cerr << "fabkindler: " << error << "\n";
        return 1;
    }
    return fabkindler::runLoader(fabkindler::LoaderSettings {}, std::cout, std::cerr);
}

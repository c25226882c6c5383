// fabkindler: keeps the digital audio board's firmware at the version the unit expects.
#include "programs/fabkindler/Loader.h"
#include "programs/start/ProgramStart.h"

#include <iostream>

int main(int argc, char** argv)
{
    int status = 0;
    if (!programstart::start("fabkindler", argc, argv, programstart::rootOnlyUsage("fabkindler"), status))
        return status;
    return fabkindler::runLoader(fabkindler::LoaderSettings {}, std::cout, std::cerr);
}

// fabkindler: keeps the digital audio board's firmware at the version the unit expects.
#include "programs/fabkindler/Loader.h"
#include "programs/start/ProgramStart.h"

#include <iostream>

int main(int argc, char** argv)
{
    int status = 0;
    if (!programstart::start("fabkindler", argc, argv,
                             std::string("Usage: fabkindler -root DIR\n") + programstart::kRootUsage
                                 + "\t-help\t\tShow this help message\n",
                             status))
        return status;
    return fabkindler::runLoader(fabkindler::LoaderSettings {}, std::cout, std::cerr);
}

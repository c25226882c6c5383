// model: the main control program of the unit.
#include "platform/core/Paths.h"
#include "programs/model/ModelMain.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string error;
    if (!platform::takeRootOption(argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return model::Run(argc, argv);
}

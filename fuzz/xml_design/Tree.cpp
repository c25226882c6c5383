// The live tree that scene documents resolve against, built once per process from the
// object-model doubles (a unit of its own: the object model's headers and the parser
// headers do not mix in one unit).
#include "tests/framework/objects/Fixture.h"

Vorn::Device& fuzzDevice()
{
    static Vorn::test::Tree tree;
    return *tree.device;
}

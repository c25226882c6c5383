#include "app/manager/BootHooks.h"

BootHooks& bootHooks()
{
    static BootHooks hooks;
    return hooks;
}

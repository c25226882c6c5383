#include "dspbrowser/CProperty.h"

void* CProperty::operator new(std::size_t size)
{
    return Kelverstone::smalloc(static_cast<unsigned>(size), Kelverstone::kAllocProperty);
}

void CProperty::operator delete(void* block)
{
    if (block)
        Kelverstone::sfree(block, Kelverstone::kAllocProperty);
}

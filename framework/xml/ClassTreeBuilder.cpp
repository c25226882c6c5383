#include "framework/xml/ClassTreeBuilder.h"

#include "framework/core/VornException.h"
#include "framework/objects/ZynObjectFactory.h"

namespace Vorn {

namespace {
ClassTreeBuilder* installed = nullptr;
}

unsigned short ClassTreeBuilder::getProcessingObjectClassID(const ZynString& className)
{
    return ZynObjectFactory::getClassID(className);
}

void setClassTreeBuilder(ClassTreeBuilder* builder)
{
    installed = builder;
}

ClassTreeBuilder& classTreeBuilder()
{
    if (!installed)
        throw VornException("No class definition builder installed");
    return *installed;
}

}

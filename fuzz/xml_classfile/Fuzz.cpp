// Feeds arbitrary text to the class-file parser: the text is read as a class file into a
// real definition tree, through the built-in control laws, and a class that reads is
// registered (which copies it through its stream form) and removed again. Only the
// framework's exception may come out; no crash, leak or undefined behaviour.
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/core/VornException.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/xml/POParser.h"
#include "framework/xml/StructureTreeBuilder.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace Vorn;

// Class scripts are Lua text for the scripting layer: they are not handed over here.
class FuzzBuilder : public StructureTreeBuilder {
public:
    void addObjectScripts(unsigned short, const ZynString&, const ZynString&) override { }
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        ControlLawFactory::startup();
        installStructureTreeBuilder();
        static FuzzBuilder builder;
        setClassTreeBuilder(&builder);
        return true;
    }();
    (void)started;

    const std::string text(reinterpret_cast<const char*>(data), size);
    CPOParser parser;
    CPOClassInfo info;
    try {
        parser.vParseDefinitionData(info, text);
    } catch (const VornException&) {
    }
    for (const auto& entry : info.poClassIds)
        ZynObjectFactory::removeStructure(static_cast<unsigned short>(entry.first));
    for (const auto& entry : info.vdClassIds)
        VDFactory::removeStructure(static_cast<unsigned short>(entry.first));
    return 0;
}

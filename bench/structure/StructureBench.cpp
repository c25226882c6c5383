// Every new object copies its class through the structure stream, so the copy of a class
// with typed definitions is paid once per object. A class with dynamic state-variable
// names turns a name into an id by decoding it against the tree and generating the
// candidate's name again.
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/core/ZynMemoryStream.h"
#include "framework/definitions/TypedDefinitions.h"
#include "framework/objects/ZynObject.h"
#include "framework/structure/MemberGroup.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Vorn;

namespace {

// Sixteen channels of a gain with four enumeration names, a mute and an attribute; the
// gain and the mute name laws the factory holds, as the class files do.
std::unique_ptr<ZynObjectStructure> channelClass(bool dynamicNames)
{
    static const bool laws = (ControlLawFactory::startup(), true);
    (void)laws;
    auto root = std::make_unique<ZynObjectStructure>();
    root->setDynamicSvNames(dynamicNames);
    auto* channels = new MemberGroup(GROUP_CHANNEL, 1, "Chan", 16u, {0, 10}, {0, 1}, {0, 1}, {0, 0});
    auto* gain = new SVDefinition<float>(1, 1606, "Gain", "Vol", 0x50000, 7, -100.0f, 12.0f, 0.0f);
    for (const char* name : {"Low", "Mid", "High", "Max"})
        gain->addMember(new EnumDefinition(name, false));
    channels->addMember(gain);
    channels->addMember(new SVDefinition<signed char>(2, 1600, "Mute", "", 0x50000, 7, 0, 1, 0));
    channels->addMember(new AttributeDefinition<int>(3, "Colour", 0, 255, 7));
    root->addMember(channels);
    return root;
}

void CopyOfAClass(benchmark::State& state)
{
    std::unique_ptr<ZynObjectStructure> structure = channelClass(false);
    for (auto _ : state) {
        std::unique_ptr<ZynObjectStructure> copy(structure->clone());
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(CopyOfAClass);

void DynamicNameToId(benchmark::State& state)
{
    std::unique_ptr<ZynObjectStructure> source = channelClass(true);
    ZynMemoryStream stream;
    source->serializeStructure(stream);
    ZynObject object(static_cast<unsigned short>(1));
    ZynObjectStructure structure;
    structure.deserializeStructure(stream, &object);
    auto* channels = static_cast<MemberGroup*>(structure.getChildrenMap().front());
    for (StructureNode* member : channels->getChildrenMap())
        if (auto* definition = dynamic_cast<SVDefinitionBase*>(member))
            for (unsigned int channel = 0; channel < 16; ++channel)
                object.addSV(definition->createSV(static_cast<unsigned short>(channel * 10 + definition->getId())));
    for (auto _ : state)
        benchmark::DoNotOptimize(structure.findSV("Chan 16 Mute"));
}
BENCHMARK(DynamicNameToId);

}

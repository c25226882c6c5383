// Feeds arbitrary text to the design-side readers: as a design file, as a
// device-abstraction class file, as a scene document against a small live tree, and as a
// static-route document. Only the
// XML wrapper's and the framework's exceptions may come out, and a failing scene or
// route document must leave what it would replace untouched.
#include "framework/config/Configuration.h"
#include "framework/config/RecallTable.h"
#include "framework/objects/DAParameterBase.h"
#include "framework/objects/Device.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"

#include "tests/framework/xml/RecordingBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

Vorn::Device& fuzzDevice();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    xmltest::RecordingBuilder builder;

    Vorn::CPOParser poParser;
    Vorn::CDesignParser parser(poParser);
    try {
        std::list<Vorn::Configuration> configurations;
        Vorn::RecallTable recalls;
        parser.vParseString(text, configurations, recalls);
    } catch (const std::exception&) {
    }

    try {
        std::unique_ptr<Vorn::DeviceAbstractionInterface> interface(Vorn::DAParser().vParseDefinitionData(text));
        for (const auto& entry : interface->getDefinitions()) {
            const Vorn::DAParameterDefinitionBase& definition = *entry.second;
            if (definition.getWidth() * static_cast<unsigned long long>(definition.getHeight())
                > Vorn::DAParameterBase::MAX_ELEMENT_COUNT)
                std::abort();
        }
    } catch (const std::exception&) {
    }

    Vorn::Device& device = fuzzDevice();
    device.getScenes().clear();
    device.getScenes()[77].name = "Kept";
    try {
        parser.vParseScenes(text, device);
    } catch (const std::exception&) {
        if (device.getScenes().size() != 1 || device.getScenes().count(77) != 1)
            std::abort();
    }

    std::vector<Vorn::ZynString> routes{ "kept" };
    try {
        parser.vParseStaticRoutes(text, routes);
    } catch (const std::exception&) {
        if (routes.size() != 1 || !(routes[0] == Vorn::ZynString("kept")))
            std::abort();
    }
    return 0;
}

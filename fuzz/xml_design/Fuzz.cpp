// Feeds arbitrary text to the design-side readers: as a design file (its inline classes
// built into real definition trees, registered and removed again), as a
// device-abstraction class file, as a scene document against a small live tree, and as a
// static-route document, and as a binary design image. Only the XML wrapper's and the
// framework's exceptions may come out, and a failing scene or route document or design
// image must leave what it would replace untouched.
#include "framework/config/Configuration.h"
#include "framework/config/RecallTable.h"
#include "framework/objects/DAParameterBase.h"
#include "framework/objects/Device.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "framework/xml/XmlDeserialiser.h"

#include "fuzz/Check.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

Vorn::Device& fuzzDevice();

namespace {

// Class scripts are Lua text for the scripting layer: they are not handed over here.
class FuzzBuilder : public Vorn::StructureTreeBuilder {
public:
    void addObjectScripts(unsigned short, const Vorn::ZynString&, const Vorn::ZynString&) override { }
};

template <typename Factory> void removeClasses()
{
    while (!Factory::getStructuresMap().empty())
        Factory::removeStructure(Factory::getStructuresMap().begin()->first);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBuilder builder;
    Vorn::setClassTreeBuilder(&builder);
    const std::string text(reinterpret_cast<const char*>(data), size);

    Vorn::CPOParser poParser;
    Vorn::CDesignParser parser(poParser);
    try {
        std::list<Vorn::Configuration> configurations;
        Vorn::RecallTable recalls;
        parser.vParseString(text, configurations, recalls);
    } catch (const std::exception&) {
    }
    removeClasses<Vorn::ZynObjectFactory>();
    removeClasses<Vorn::VDFactory>();

    try {
        std::unique_ptr<Vorn::DeviceAbstractionInterface> interface(Vorn::DAParser().vParseDefinitionData(text));
        for (const auto& entry : interface->getDefinitions()) {
            const Vorn::DAParameterDefinitionBase& definition = *entry.second;
            fuzzcheck::check(definition.getWidth() * static_cast<unsigned long long>(definition.getHeight())
                    <= Vorn::DAParameterBase::MAX_ELEMENT_COUNT,
                "a parameter's shape stays within the element bound");
        }
    } catch (const std::exception&) {
    }

    Vorn::Device& device = fuzzDevice();
    device.getScenes().clear();
    device.getScenes()[77].name = "Kept";
    try {
        parser.vParseScenes(text, device);
    } catch (const std::exception&) {
        fuzzcheck::check(device.getScenes().size() == 1 && device.getScenes().count(77) == 1,
            "a failing scene document leaves the scenes as they were");
    }

    // The same bytes as a binary design image, read into real class structures: an image
    // that fails registers and appends nothing.
    Vorn::installStructureTreeBuilder();
    Vorn::setClassTreeBuilder(&builder);
    Vorn::DeviceAbstractionFactory interfaces;
    std::list<Vorn::Configuration> loaded;
    try {
        Vorn::XmlDeserialiser::loadXmlFromMemory(data, static_cast<unsigned int>(size), interfaces, loaded);
    } catch (const std::exception&) {
        fuzzcheck::check(loaded.empty() && Vorn::ZynObjectFactory::getStructuresMap().empty()
                && Vorn::VDFactory::getStructuresMap().empty(),
            "a failing design image changes nothing");
    }
    removeClasses<Vorn::ZynObjectFactory>();
    removeClasses<Vorn::VDFactory>();

    std::vector<Vorn::ZynString> routes { "kept" };
    try {
        parser.vParseStaticRoutes(text, routes);
    } catch (const std::exception&) {
        fuzzcheck::check(routes.size() == 1 && routes[0] == Vorn::ZynString("kept"),
            "a failing route document leaves the routes as they were");
    }
    return 0;
}

#include "framework/controllaw/ControlLawFactory.h"

#include "framework/core/VornException.h"

namespace Vorn {

// The registries are created on first use and never destroyed: laws are deleted only
// by replacement and shutdown, and whatever is registered at exit stays reachable.
std::map<uint16_t, ControlLawBase*>& ControlLawFactory::getIDMap()
{
    static auto* controlLawsMap = new std::map<uint16_t, ControlLawBase*>();
    return *controlLawsMap;
}

std::map<ZynString, uint16_t>& ControlLawFactory::getNameMap()
{
    static auto* controlLawsNameMap = new std::map<ZynString, uint16_t>();
    return *controlLawsNameMap;
}

void ControlLawFactory::addControlLaw(uint16_t id, ControlLawBase* law)
{
    std::map<uint16_t, ControlLawBase*>& laws = getIDMap();
    auto it = laws.find(id);
    if (it == laws.end()) {
        laws.emplace(id, law);
        return;
    }
    // Registering the very law stored there again must not delete it.
    if (it->second != law)
        delete it->second;
    it->second = law;
}

void ControlLawFactory::addControlLaw(uint16_t id, ControlLawBase* law, const ZynString& name)
{
    addControlLaw(id, law);
    getNameMap()[name] = id;
}

ControlLawBase* ControlLawFactory::getControlLaw(uint16_t id)
{
    const std::map<uint16_t, ControlLawBase*>& laws = getIDMap();
    auto it = laws.find(id);
    if (it == laws.end())
        throw BadSVTypeException(id);
    return it->second;
}

ControlLawBase* ControlLawFactory::getControlLaw(const ZynString& name)
{
    return getControlLaw(getSVClassID(name));
}

uint16_t ControlLawFactory::getSVClassID(const ZynString& name)
{
    const std::map<ZynString, uint16_t>& names = getNameMap();
    auto it = names.find(name);
    if (it == names.end())
        throw BadSVTypeException(ZynString(name));
    return it->second;
}

bool ControlLawFactory::hasControlLaw(uint16_t id)
{
    const std::map<uint16_t, ControlLawBase*>& laws = getIDMap();
    return laws.find(id) != laws.end();
}

bool ControlLawFactory::hasControlLaw(const ZynString& name)
{
    const std::map<ZynString, uint16_t>& names = getNameMap();
    return names.find(name) != names.end();
}

bool ControlLawFactory::findSVClassID(const ZynString& name, uint16_t& id)
{
    const std::map<ZynString, uint16_t>& names = getNameMap();
    auto it = names.find(name);
    if (it == names.end())
        return false;
    id = it->second;
    return true;
}

void ControlLawFactory::shutdown()
{
    std::map<uint16_t, ControlLawBase*>& laws = getIDMap();
    for (auto& entry : laws) {
        delete entry.second;
        entry.second = nullptr;
    }
    laws.clear();
    getNameMap().clear();
}

} // namespace Vorn

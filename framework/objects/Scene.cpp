#include "framework/objects/Scene.h"

#include "framework/objects/SVBase.h"

#include <utility>

namespace Vorn {

Scene::Scene(const ZynString& name, unsigned short number)
    : name(name)
    , number(number)
{
}

bool Scene::accepts(const SVBase& sv) const
{
    unsigned int flags = sv.getFlags();
    return (flags & requiredFlags) == requiredFlags && (flags & excludedFlags) == 0;
}

void Scene::addSV(SVBase& sv)
{
    // The state variables of an object come in address order: the end is the likeliest place.
    if (accepts(sv))
        insert_or_assign(end(), sv.getLocalSVAddress(), sv.getValueAsZynValue(Admin, true));
}

void DefaultValuesScene::addSV(SVBase& sv)
{
    // Attribute 6 of a state variable is its default value.
    if (accepts(sv))
        (*this)[sv.getLocalSVAddress()] = sv.getAttributeAsZynValue(static_cast<unsigned short>(6));
}

void Scene::serialize(ZynStream& stream) const
{
    stream.writeZynString(name);
    stream.writeZynUWord(number);
    stream.writeZynULong(static_cast<unsigned int>(size()));
    for (const auto& entry : *this) {
        entry.first.serialize(stream);
        entry.second.serialize(stream);
    }
}

void Scene::deserialize(ZynStream& stream)
{
    stream.readZynString(name);
    number = stream.readZynUWord();
    clear();
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        LocalSVAddress address;
        address.deserialize(stream);
        ZynValue value;
        value.deserialize(stream);
        // Written in address order: each entry goes at the end; a repeated address takes
        // the later value, as before.
        insert_or_assign(end(), address, std::move(value));
    }
}

}

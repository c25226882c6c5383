#include "framework/objects/ObjectSecurity.h"

namespace Vorn {

ObjectSecurity::ObjectSecurity()
    : userMasks { 0, 0xFFFFFFFF }
{
}

unsigned int ObjectSecurity::getUserPermissions(unsigned short user, unsigned int mask) const
{
    return user < userMasks.size() ? mask & userMasks[user] : 0;
}

unsigned int ObjectSecurity::getSVUserPermissions(unsigned short user, unsigned short svId, unsigned int mask) const
{
    unsigned int granted = user < userMasks.size() ? userMasks[user] : 0;
    auto it = svMasks.find({ svId, user });
    if (it != svMasks.end())
        granted |= it->second;
    return mask & granted;
}

void ObjectSecurity::setUserPermissions(unsigned short user, unsigned int mask)
{
    if (user >= userMasks.size())
        userMasks.resize(static_cast<size_t>(user) + 1, 0);
    userMasks[user] = mask;
}

void ObjectSecurity::setSVUserPermissions(unsigned short user, unsigned short svId, unsigned int mask)
{
    svMasks[{ svId, user }] = mask;
}

void ObjectSecurity::serialize(ZynStream& stream) const
{
    stream.writeZynULong(static_cast<unsigned int>(userMasks.size()));
    for (unsigned int mask : userMasks)
        stream.writeZynULong(mask);
    stream.writeZynULong(static_cast<unsigned int>(svMasks.size()));
    for (const auto& entry : svMasks) {
        stream.writeZynUWord(entry.first.first);
        stream.writeZynUWord(entry.first.second);
        stream.writeZynULong(entry.second);
    }
}

void ObjectSecurity::deserialize(ZynStream& stream)
{
    unsigned int count = stream.readZynULong();
    // User ids are 16 bits wide: a longer table is no table this system wrote.
    if (count > 0x10000)
        throw ZynStreamReadException();
    std::vector<unsigned int> users;
    for (unsigned int i = 0; i < count; ++i)
        users.push_back(stream.readZynULong());
    unsigned int svCount = stream.readZynULong();
    std::map<std::pair<unsigned short, unsigned short>, unsigned int> svs;
    for (unsigned int i = 0; i < svCount; ++i) {
        unsigned short sv = stream.readZynUWord();
        unsigned short user = stream.readZynUWord();
        svs[{ sv, user }] = stream.readZynULong();
    }
    userMasks = std::move(users);
    svMasks = std::move(svs);
}

}

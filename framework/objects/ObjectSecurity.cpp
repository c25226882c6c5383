#include "framework/objects/ObjectSecurity.h"

#include "framework/core/VornException.h"

namespace Vorn {

void SVUser::serialize(ZynStream& stream) const
{
    stream.writeZynUWord(svId);
    stream.writeZynUWord(userId);
}

void SVUser::deserialize(ZynStream& stream)
{
    svId = stream.readZynUWord();
    userId = stream.readZynUWord();
}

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
    if (cacheValid && cacheSvId == svId && cacheUserId == user)
        return mask & cacheMask;
    unsigned int combined = user < userMasks.size() ? userMasks[user] : 0;
    auto it = svMasks.find(SVUser(svId, user));
    if (it != svMasks.end())
        combined |= it->second;
    cacheSvId = svId;
    cacheUserId = user;
    cacheMask = combined;
    cacheValid = true;
    return mask & combined;
}

unsigned int& ObjectSecurity::userMask(unsigned short user)
{
    if (user >= userMasks.size())
        userMasks.resize(static_cast<size_t>(user) + 1, 0);
    return userMasks[user];
}

void ObjectSecurity::setUserPermissions(unsigned short user, unsigned int mask)
{
    cacheValid = false;
    userMask(user) = mask;
}

void ObjectSecurity::modifyUserPermissions(unsigned short user, unsigned int add, unsigned int remove)
{
    cacheValid = false;
    unsigned int& mask = userMask(user);
    mask = (mask | add) & ~remove;
}

void ObjectSecurity::setSVUserPermissions(unsigned short user, unsigned short svId, unsigned int mask)
{
    cacheValid = false;
    svMasks[SVUser(svId, user)] = mask;
}

void ObjectSecurity::modifySVUserPermissions(unsigned short user, unsigned short svId, unsigned int add,
                                             unsigned int remove)
{
    cacheValid = false;
    unsigned int& mask = svMasks[SVUser(svId, user)];
    mask = (mask | add) & ~remove;
}

void ObjectSecurity::deleteUser(unsigned short user)
{
    cacheValid = false;
    if (user < userMasks.size())
        userMasks[user] = 0;
    auto it = svMasks.lower_bound(SVUser(0, user));
    while (it != svMasks.end() && it->first.userId == user)
        it = svMasks.erase(it);
}

void ObjectSecurity::serialize(ZynStream& stream) const
{
    stream.writeZynULong(static_cast<unsigned int>(userMasks.size()));
    for (unsigned int mask : userMasks)
        stream.writeZynULong(mask);
    stream.writeZynULong(static_cast<unsigned int>(svMasks.size()));
    for (const auto& entry : svMasks) {
        entry.first.serialize(stream);
        stream.writeZynULong(entry.second);
    }
}

void ObjectSecurity::deserialize(ZynStream& stream)
{
    cacheValid = false;
    unsigned int count = stream.readZynULong();
    // User ids are 16 bits wide: a longer table is no table this system wrote.
    if (count > 0x10000)
        throw ZynStreamReadException();
    std::vector<unsigned int> users;
    for (unsigned int i = 0; i < count; ++i)
        users.push_back(stream.readZynULong());
    unsigned int svCount = stream.readZynULong();
    std::map<SVUser, unsigned int> svs;
    for (unsigned int i = 0; i < svCount; ++i) {
        SVUser key;
        key.deserialize(stream);
        svs[key] = stream.readZynULong();
    }
    userMasks = std::move(users);
    svMasks = std::move(svs);
}

}

#pragma once
// Per-object permission masks: one object-level mask per user id and extra masks per
// (state variable, user), with a one-entry cache of the last state-variable lookup.
#include "framework/core/ZynStream.h"

#include <map>
#include <vector>

namespace Vorn {

// Key of a per-state-variable permission: ordered by user, then state variable.
class SVUser {
public:
    SVUser() = default;
    SVUser(unsigned short svId, unsigned short userId)
        : svId(svId)
        , userId(userId)
    {
    }

    bool operator<(const SVUser& o) const { return userId != o.userId ? userId < o.userId : svId < o.svId; }
    bool operator==(const SVUser& o) const { return svId == o.svId && userId == o.userId; }
    bool operator!=(const SVUser& o) const { return !(*this == o); }

    void serialize(ZynStream& stream) const;
    void deserialize(ZynStream& stream);

    unsigned short svId = 0;
    unsigned short userId = 0;
};

class ObjectSecurity {
public:
    // User 0 has no rights, user 1 all rights.
    ObjectSecurity();

    // mask AND the user's object-level mask (0 for a user beyond the table).
    unsigned int getUserPermissions(unsigned short user, unsigned int mask) const;
    // mask AND (the user's object-level mask OR the user's mask for that state variable).
    unsigned int getSVUserPermissions(unsigned short user, unsigned short svId, unsigned int mask) const;
    void setUserPermissions(unsigned short user, unsigned int mask);
    // The user's mask becomes (old OR add) AND NOT remove.
    void modifyUserPermissions(unsigned short user, unsigned int add, unsigned int remove);
    void setSVUserPermissions(unsigned short user, unsigned short svId, unsigned int mask);
    void modifySVUserPermissions(unsigned short user, unsigned short svId, unsigned int add, unsigned int remove);
    // The user's object-level mask becomes 0 and its state-variable masks go.
    void deleteUser(unsigned short user);

    void serialize(ZynStream& stream) const;
    // Replaces both tables.
    void deserialize(ZynStream& stream);

    const std::vector<unsigned int>& getUserMasks() const { return userMasks; }
    const std::map<SVUser, unsigned int>& getSVMasks() const { return svMasks; }

    bool operator==(const ObjectSecurity& other) const
    {
        return userMasks == other.userMasks && svMasks == other.svMasks;
    }

private:
    unsigned int& userMask(unsigned short user);

    std::vector<unsigned int> userMasks;
    std::map<SVUser, unsigned int> svMasks;
    // The last state-variable lookup; lookups fill it, changes invalidate it.
    mutable unsigned short cacheSvId = 0;
    mutable unsigned short cacheUserId = 0;
    mutable bool cacheValid = false;
    mutable unsigned int cacheMask = 0;
};

}

#pragma once
// Per-object permission masks: one object mask per user id and extra masks per
// (state variable, user).
#include "framework/core/ZynStream.h"

#include <map>
#include <utility>
#include <vector>

namespace Vorn {

class ObjectSecurity {
public:
    // User 0 has no rights, user 1 all rights.
    ObjectSecurity();

    // mask AND the user's mask (0 for a user beyond the table).
    unsigned int getUserPermissions(unsigned short user, unsigned int mask) const;
    // mask AND (the user's mask OR the extra mask for that state variable and user).
    unsigned int getSVUserPermissions(unsigned short user, unsigned short svId, unsigned int mask) const;
    void setUserPermissions(unsigned short user, unsigned int mask);
    void setSVUserPermissions(unsigned short user, unsigned short svId, unsigned int mask);

    void serialize(ZynStream& stream) const;
    // Replaces both tables.
    void deserialize(ZynStream& stream);

    bool operator==(const ObjectSecurity& other) const
    {
        return userMasks == other.userMasks && svMasks == other.svMasks;
    }

private:
    std::vector<unsigned int> userMasks;
    std::map<std::pair<unsigned short, unsigned short>, unsigned int> svMasks; // (sv, user) -> mask
};

}

#pragma once
// The node's venue recall table: per venue recall id, the local actions to perform.
#include "framework/core/ZynStream.h"

#include <map>
#include <vector>

namespace Vorn {

class Node;

class LocalAction {
public:
    enum LOCAL_ACTION_TYPE : int {
        SVS_ONLY = 0,
        SUBSCRIPTIONS_ONLY = 1,
        SCENE = 2,
        SNAPSHOT = 3,
        PRESET = 4,
        VENUE = 5,
        DO_NOTHING = 6,
    };
    LocalAction() = default;
    LocalAction(unsigned short localRecallId, const ZynString& localRecallString, unsigned char vdId,
                LOCAL_ACTION_TYPE action)
        : localRecallId(localRecallId)
        , localRecallString(localRecallString)
        , vdId(vdId)
        , action(action)
    {
    }
    bool operator==(const LocalAction& o) const
    {
        return localRecallId == o.localRecallId && localRecallString == o.localRecallString && vdId == o.vdId &&
            action == o.action;
    }

    unsigned short localRecallId = 0;
    ZynString localRecallString;
    unsigned char vdId = 0;
    LOCAL_ACTION_TYPE action = DO_NOTHING;
};

class VenueTable {
public:
    // The counts of the stream form are 16 bits wide.
    static constexpr size_t MAX_ENTRIES = 0xFFFF;

    VenueTable();
    explicit VenueTable(ZynDataType type);
    VenueTable(const VenueTable&) = delete;
    VenueTable& operator=(const VenueTable&) = delete;
    virtual ~VenueTable();
    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);
    virtual bool validate() const;

    // A stored type beyond the data-type range reads as ERROR (127): invalid like any
    // type other than UWORD and STRING.
    ZynDataType getRecallDataType() const
    {
        return recallDataType <= 127 ? static_cast<ZynDataType>(recallDataType) : ERROR;
    }
    void setRecallDataType(ZynDataType type) { recallDataType = type; }
    const std::map<unsigned short, std::vector<LocalAction>>& getVenueRecallMap() const { return venueRecallMap; }
    void setParentNode(Node* node) { parentNode = node; }
    const std::vector<LocalAction>* getLocalActions(short venueRecallId) const;
    // Refuses (VornException) an action that would take a count beyond 16 bits.
    bool addLocalAction(unsigned short venueRecallId, LocalAction& action);
    bool deleteLocalAction(unsigned short venueRecallId, LocalAction& action);
    void removeAll();
    void vPrintVenueTable() const;

private:
    void tellNode();

    std::map<unsigned short, std::vector<LocalAction>> venueRecallMap;
    unsigned int recallDataType = UWORD;
    Node* parentNode = nullptr;
};

}

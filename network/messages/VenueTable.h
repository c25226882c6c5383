// The venue table (what this node does for each venue recall id) and its wire form, the
// venue recall mappings.
#pragma once

#include "network/messages/ValueGroups.h"

#include <map>
#include <vector>

namespace zynbuslibrary {

enum LocalActionType : int {
    LOCAL_ACTION_SVS_ONLY = 0,
    LOCAL_ACTION_SUBSCRIPTIONS_ONLY = 1,
    LOCAL_ACTION_SCENE = 2,
    LOCAL_ACTION_SNAPSHOT = 3,
    LOCAL_ACTION_PRESET = 4,
    LOCAL_ACTION_VENUE = 5,
    LOCAL_ACTION_DO_NOTHING = 6,
};

struct LocalAction {
    unsigned short localRecallId = 0;
    STRING localRecallString;
    unsigned char vdId = 0;
    int localAction = 0;

    LocalAction() = default;
    LocalAction(unsigned short id, const STRING& text, unsigned char vd, int action)
        : localRecallId(id), localRecallString(text), vdId(vd), localAction(action)
    {
    }

    bool operator==(const LocalAction& o) const
    {
        return localRecallId == o.localRecallId && localRecallString == o.localRecallString && vdId == o.vdId &&
               localAction == o.localAction;
    }
    // Writes one trace text for the action.
    void print(unsigned char recallDataType) const;
};

class VenueTable {
public:
    using VenueRecallMap = std::map<unsigned short, std::vector<LocalAction>>;

    VenueTable() : _recallDataType(DT_UWORD) {}
    explicit VenueTable(unsigned char recallDataType) : _recallDataType(recallDataType) {}
    virtual ~VenueTable() { removeAll(); }
    VenueTable(const VenueTable&) = default;
    VenueTable& operator=(const VenueTable&) = default;

    // True when every action is at most 6.
    virtual bool validate() const;

    unsigned char getRecallDataType() const { return _recallDataType; }
    VenueRecallMap& getVenueRecallMap() { return _map; }
    const VenueRecallMap& getVenueRecallMap() const { return _map; }
    std::vector<LocalAction>* getLocalActions(unsigned short venueRecallId);

    // Adds the action under the id unless an equal one is already listed; always true.
    bool addLocalAction(unsigned short venueRecallId, const LocalAction& action);
    // Removes the first equal action; an id left empty is removed. False when none matched.
    bool deleteLocalAction(unsigned short venueRecallId, const LocalAction& action);
    void removeAll() { _map.clear(); }
    void vPrintVenueTable() const;

private:
    VenueRecallMap _map;
    unsigned char _recallDataType;
};

template <class T>
class VenueRecallAction;

// A venue action with a numeric local recall id (4 bytes).
template <>
class VenueRecallAction<unsigned short> : public BaseDataTypeValue {
public:
    VenueRecallAction() = default;
    VenueRecallAction(unsigned short id, unsigned char vd, unsigned char action)
        : localRecallId(id), vdId(vd), localAction(action)
    {
    }
    void encode(bytes& out) const override;
    void decode(const bytes& buffer, unsigned int& position) override;
    unsigned int getObjectSize() const override { return 4; }
    VenueRecallAction* copy() const override { return new VenueRecallAction(*this); }

    unsigned short localRecallId = 0;
    unsigned char vdId = 0;
    unsigned char localAction = 0;
};

// A venue action with a text local recall key (6 + 2n bytes).
class VenueRecallActionString : public BaseDataTypeValue {
public:
    VenueRecallActionString() = default;
    VenueRecallActionString(const STRING& text, unsigned char vd, unsigned char action)
        : localRecallString(text), vdId(vd), localAction(action)
    {
    }
    void encode(bytes& out) const override;
    void decode(const bytes& buffer, unsigned int& position) override;
    unsigned int getObjectSize() const override { return 2 + wireStringSize(localRecallString); }
    VenueRecallActionString* copy() const override { return new VenueRecallActionString(*this); }

    STRING localRecallString;
    unsigned char vdId = 0;
    unsigned char localAction = 0;
};

using VenueActionList = ValueGroupsImpl<BaseDataTypeValue, unsigned char>;
using VenueCollection = ValueGroupsCollectionImpl<unsigned short, VenueActionList>;

// Wire form: u16 mapping count, recall data type byte, then each mapping (u16 venue recall
// id, u8 action count, the actions).
class VenueRecallMappings : public VenueCollection {
public:
    VenueRecallMappings() : _recallDataType(DT_UWORD) {}
    explicit VenueRecallMappings(unsigned char recallDataType) : _recallDataType(recallDataType) {}
    // The mappings of a table: one per venue recall id in ascending order, numeric actions
    // when the table's recall data type is 3, text actions otherwise.
    explicit VenueRecallMappings(const VenueTable& table);

    unsigned int getObjectSize() const override;
    void encode(bytes& out) const override;
    // Reads the count and data type; for type 3 or 1 numeric mappings, for 9 text ones, for
    // any other type nothing more. Appends to the mappings already held.
    virtual void decode(const bytes& buffer, unsigned int& position);

    unsigned char getRecallDataType() const { return _recallDataType; }
    void setRecallDataType(unsigned char type) { _recallDataType = type; }

    // The table these mappings describe. Numeric mappings of recall data type 1 become a
    // numeric table (type 3).
    VenueTable toVenueTable() const;

private:
    unsigned char _recallDataType;
};

} // namespace zynbuslibrary

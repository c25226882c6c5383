#pragma once
// A processing object that records what its state variables tell it, grants permissions
// from a table, and lets a test rewrite or refuse values in validation.
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/ZynObject.h"
#include "framework/definitions/TypedDefinitions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace typedtest {

using namespace Vorn;

// A user with only the given state-variable permission bits.
inline InternalAddress user(unsigned short id) { return InternalAddress(id); }

class FakeOwner : public ZynObject {
public:
    FakeOwner() : ZynObject(7) {}

    struct Change {
        unsigned short svId;
        bool changed;
        unsigned short userId;
    };

    bool checkSVPermissions(const GlobalAddress& caller, unsigned short, unsigned int mask) const override
    {
        if (caller.session.userId == 1)
            return true;
        auto it = grants.find(caller.session.userId);
        return it != grants.end() && (it->second & mask) == mask;
    }
    bool isValidationEnabled() const override { return validation; }
    void validateSVChange(SVBase& sv, ZynValue& newValue, const GlobalAddress&) override
    {
        events.push_back("validate");
        if (validator)
            validator(sv, newValue);
    }
    void onSVChange(SVBase& sv, bool changed, const GlobalAddress& caller) override
    {
        events.push_back("change");
        changes.push_back({ sv.getId(), changed, caller.session.userId });
    }
    void onSVRead(unsigned short, const SVBase&) override { events.push_back("read"); }
    void onSvAttributeChange(SVBase&, unsigned short attributeId, const GlobalAddress& caller) override
    {
        attributeChanges.push_back({ attributeId, caller.session.userId });
    }
    void onAttributeChange(unsigned short id, AttributeBase&, const GlobalAddress& caller) override
    {
        attributeChanges.push_back({ id, caller.session.userId });
    }
    void overrideSvFlags(const SVBase&, unsigned int& flags) override { flags ^= flagXor; }
    // The name its class structure would generate for a nameless state variable.
    void getSVName(unsigned short, ZynString& name) override { name = generatedName; }

    void clear()
    {
        events.clear();
        changes.clear();
        attributeChanges.clear();
    }
    size_t count(const std::string& event) const
    {
        size_t n = 0;
        for (const std::string& e : events)
            n += e == event;
        return n;
    }

    std::map<unsigned short, unsigned int> grants;
    bool validation = true;
    std::function<void(SVBase&, ZynValue&)> validator;
    unsigned int flagXor = 0;
    ZynString generatedName = "Gain";
    std::vector<std::string> events;
    std::vector<Change> changes;
    std::vector<std::pair<unsigned short, unsigned short>> attributeChanges;
};

// A definition owned by a fake owner, and state variables made from it.
template <typename T>
struct Bench {
    Bench(const T& min, const T& max, const T& defaultValue, unsigned int flags = 0x10000,
          unsigned short instanceFlags = 1)
        : definition(12, 0, "Gain", "", flags, instanceFlags, min, max, defaultValue)
    {
        unsigned int counter = 40;
        definition.initializeDefinitions(&owner, counter, CURRENT_STREAM_VERSION);
    }
    SV<T>& make(unsigned short id = 12)
    {
        svs.emplace_back(static_cast<SV<T>*>(definition.createSV(id)));
        return *svs.back();
    }

    FakeOwner owner;
    SVDefinition<T> definition;
    std::vector<std::unique_ptr<SV<T>>> svs;
};

// A memory stream that answers a chosen format version.
class VersionStream : public ZynMemoryStream {
public:
    explicit VersionStream(unsigned int version) : version(version) {}
    VersionStream(unsigned int version, const std::vector<unsigned char>& bytes) : version(version)
    {
        for (unsigned char b : bytes)
            writeZynUByte(b);
    }
    unsigned int getProperty(unsigned int id) override
    {
        return id == PROPERTY_VERSION_ID ? version : ZynMemoryStream::getProperty(id);
    }
    std::vector<unsigned char> bytes() const { return getData(); }
    size_t unread() const { return getSize() - getReadPosition(); }

private:
    unsigned int version;
};

}

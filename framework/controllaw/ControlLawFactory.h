#pragma once
// The process-wide registry of control laws, by 16-bit class id and by class name.
// The factory owns every law registered in it: registering another law under an id
// deletes the one stored there, and shutdown deletes them all.
//
// Registration happens on the main thread during start-up; lookups afterwards.
#include <cstdint>
#include <map>

#include "framework/controllaw/ControlLawBase.h"
#include "framework/core/ZynString.h"

namespace Vorn {

class ControlLawFactory {
public:
    // Registers the built-in laws 1500 to 1515 and 1600 to 1613.
    static void startup();
    // Deletes every registered law and empties both registries.
    static void shutdown();

    // Stores the law under the id, deleting a law already stored there.
    static void addControlLaw(uint16_t id, ControlLawBase* law);
    // As above, then maps the name to the id.
    static void addControlLaw(uint16_t id, ControlLawBase* law, const ZynString& name);

    // Throw BadSVTypeException for an id or name that is not registered.
    static ControlLawBase* getControlLaw(uint16_t id);
    static ControlLawBase* getControlLaw(const ZynString& name);
    static uint16_t getSVClassID(const ZynString& name);

    static bool hasControlLaw(uint16_t id);
    static bool hasControlLaw(const ZynString& name);
    // The id the name is mapped to, in one lookup; false when the name has none.
    static bool findSVClassID(const ZynString& name, uint16_t& id);

    static std::map<uint16_t, ControlLawBase*>& getIDMap();
    static std::map<ZynString, uint16_t>& getNameMap();
};

} // namespace Vorn

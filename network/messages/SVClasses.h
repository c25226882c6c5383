// The fixed table that turns a state-variable class id into its class name.
#pragma once

#include "network/messages/Types.h"

#include <map>

namespace zynbuslibrary {

class SVClasses {
public:
    // Builds the table once; later calls keep it.
    static void initialize();
    // Destroys the table; lookups must not run while this does.
    static void uninitialize();
    static SVClasses* instance() { return _instance; }

    // The name of the class, or "not found".
    const STRING& getSVClassName(unsigned short classId) const;

private:
    SVClasses();

    std::map<unsigned short, STRING> _names;
    STRING _notFound;

    static SVClasses* _instance;
};

} // namespace zynbuslibrary

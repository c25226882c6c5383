// Reads arbitrary bytes as the stored forms of the object model: a whole node with its
// virtual devices and objects, object settings, a venue table, a device-abstraction
// interface, a device abstraction and an attribute. The first byte picks the form. Every
// input must end in a result or a framework exception, never in a crash, a hang or a leak;
// whatever was read must then stream out again.
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/Device.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/Node.h"
#include "framework/objects/VenueTable.h"
#include "framework/objects/ZynObjectSettings.h"
#include "tests/framework/objects/Doubles.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    test::installDoubles();
    ZynMemoryStream in;
    in.write(const_cast<uint8_t*>(data + 1), static_cast<unsigned int>(size - 1));
    ZynMemoryStream out;
    try {
        switch (data[0] % 6) {
        case 0: {
            Device device(1, 1, 25, "Node");
            device.getNode()->deserialize(in);
            device.getNode()->serialize(out);
            break;
        }
        case 1: {
            ZynObjectSettings settings;
            settings.deserialize(in);
            settings.serialize(out);
            break;
        }
        case 2: {
            VenueTable table;
            table.deserialize(in);
            table.validate();
            table.serialize(out);
            break;
        }
        case 3: {
            DeviceAbstractionInterface interface;
            interface.deserialize(in);
            interface.serialize(out);
            break;
        }
        case 4: {
            DeviceAbstraction da(nullptr);
            da.deserialize(in);
            da.optionsInit();
            da.serialize(out);
            break;
        }
        case 5: {
            std::unique_ptr<AttributeBase> attribute(AttributeBase::deserializeAttribute(in));
            AttributeBase::serializeAttribute(out, *attribute);
            break;
        }
        }
    } catch (const VornException&) {
    }
    return 0;
}

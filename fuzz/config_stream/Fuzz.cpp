// Reads arbitrary bytes as the stored forms of this layer: a configuration (then written
// out again and printed as design text), a session, object permissions, a scene, one
// user's design permissions and the built-in login setting. The first byte picks the form.
// Every input must end in a result or a framework exception, never in a crash, a hang or
// a leak.
#include "framework/config/Configuration.h"
#include "framework/config/PasswordHash.h"
#include "framework/config/Security.h"
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/ObjectSecurity.h"
#include "framework/objects/Scene.h"
#include "framework/objects/ZynObjectSettings.h"
#include "tests/framework/objects/Doubles.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The typed layer of the object model is supplied by the object model's test doubles.
    test::installDoubles();
    ZynMemoryStream in;
    if (size > 1)
        in.write(const_cast<uint8_t*>(data + 1), static_cast<unsigned int>(size - 1));
    ZynMemoryStream out;
    try {
        switch (data[0] % 6) {
        case 0: {
            Configuration config;
            config.deserialize(in);
            config.serialize(out);
            Configuration again;
            again.deserialize(out);
            ZynStringOStream text;
            again.toXML(text);
            break;
        }
        case 1: {
            Session session(1);
            session.deserialize(in);
            if (session.userId != 0)
                __builtin_trap();
            break;
        }
        case 2: {
            ObjectSecurity security;
            security.deserialize(in);
            security.serialize(out);
            security.getSVUserPermissions(2, 3, 0x30000);
            break;
        }
        case 3: {
            Scene scene;
            scene.deserialize(in);
            scene.serialize(out);
            break;
        }
        case 4: {
            ObjectSecurityUserInstance instance;
            in >> instance;
            out << instance;
            break;
        }
        case 5: {
            // The setting text of the built-in login: parsed, never verified here (a record
            // may ask for many rounds).
            std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
            SecurityManager manager;
            manager.applyLoginSetting(text);
            PasswordHash::isWellFormed(text);
            break;
        }
        }
    } catch (const VornException&) {
    }
    return 0;
}

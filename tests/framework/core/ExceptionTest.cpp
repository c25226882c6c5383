#include "framework/core/VornException.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Vorn;

TEST(Exception, MessagesOfEveryConstructor)
{
    struct Case {
        std::function<void()> raise;
        const char* text;
    } cases[] = {
        { [] { throw VornException(); }, "" },
        { [] { throw VornException("plain"); }, "plain" },
        { [] { throw ZynValueTypeException(); }, "ZynValue type missmatch" },
        { [] { throw UnknownTypeException(); }, "Unknown Zynbus type" },
        { [] { throw ZynStreamReadException(); }, "Stream read error" },
        { [] { throw ZynStreamReadException(-3); }, "Stream read error at offset -3" },
        { [] { throw ZynStreamWriteException(); }, "Stream write error" },
        { [] { throw ZynStreamVersionException(); }, "Incompatible stream version" },
        { [] { throw SocketException(); }, "Socket exception" },
        { [] { throw SecurityException("user cannot set sv"); }, "Security exception : user cannot set sv" },
        { [] { throw BadAttributeException(7); }, "Attribute not found. Attrib id = 7" },
        { [] { throw BadAttributeException(ZynString("gain")); }, "Attribute not found. Attrib name = gain" },
        { [] { throw BadAttributeTypeException(65535); }, "Attribute type missmatch. Attrib id = 65535" },
        { [] { throw DuplicateAttributeException(3); }, "Duplicate attribute found. Attrib id = 3" },
        { [] { throw BadSVException(4); }, "SV not found. SV id = 4" },
        { [] { throw BadSVException(ZynString("mute")); }, "SV not found. SV name = mute" },
        { [] { throw BadSVTypeException(1); }, "SV type missmatch. SV id = 1" },
        { [] { throw BadSVTypeException(ZynString("Law")); }, "SV type missmatch. SV className = Law" },
        { [] { throw DuplicateSVException(2); }, "SV already exists. SV id = 2" },
        { [] { throw DuplicateSVException(ZynString("x")); }, "SV already exists. SV name = x" },
        { [] { throw BadDAParameterException(0); }, "Control not found. Control ID = 0" },
        { [] { throw BadDAParameterTypeException(4294967295u); }, "Incorrect control type. Control ID = 4294967295" },
        { [] { throw BadDAParameterIndexException(7, DAParameterIndex(1, 0)); },
          "Control index out of bounds. Control ID = 7Index = 1, 0" },
        { [] { throw DuplicateDAParameterException(9); }, "Duplicate control found. Control ID = 9" },
        { [] { throw BadDeviceAbstractionException(5, 103, 0); }, "Missing device abstraction. Id = 5" },
        { [] { throw BadDeviceAbstractionException(5, 103, 107); },
          "Incorrect device abstraction. Id = 5. Required 103. Actual 107." },
        { [] { throw BadDeviceAbstractionTypeException(ZynString("EQ")); }, "Unknown device abstraction type = EQ" },
        { [] { throw DuplicateDeviceAbstractionException(8); }, "Duplicate device abstraction. Id = 8" },
        { [] { throw NoDAFactoryException(); }, "Device has no device abstraction factory" },
        { [] { throw ParentPoNotSetException(); }, "PO parent not set." },
        { [] { throw ParentPoAlreadySetException(); }, "PO parent already set." },
        { [] { throw ParentNodeNotSetException(); }, "VD parent node not set." },
        { [] { throw ParentDeviceNotSetException(); }, "Node parent device not set." },
        { [] { throw BadObjectException(16777216u); }, "Object not found. Object id = 16777216" },
        { [] { throw BadObjectException(ZynString("eq1")); }, "Object not found. Object id = eq1" },
        { [] { throw BadVDException(static_cast<unsigned char>(65)); }, "VD not found. VD id = 65" },
        { [] { throw BadVDException(ZynString("main")); }, "VD not found. VD name = main" },
        { [] { throw BadProcessingObjectTypeException(static_cast<unsigned short>(12)); },
          "Unknown processing object type = 12" },
        { [] { throw BadProcessingObjectTypeException(ZynString("Gain")); }, "Unknown processing object type = Gain" },
        { [] { throw VenueTableContentException(); }, "Invalid Venue Table" },
        { [] { throw UserNotFoundException(ZynString("bob")); }, "User not found : bob" },
        { [] { throw UserNotFoundException(static_cast<unsigned short>(3)); }, "User not found" },
        { [] { throw ConsoleException(ZynString("bad command")); }, "bad command" },
        { [] { throw VornKelverstone::OAKelverstoneException("boom"); }, "OpenArchitectureException:boom" },
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown for " << c.text;
        } catch (const VornException& e) {
            EXPECT_STREQ(e.what(), c.text);
            VornException copy(e);
            EXPECT_STREQ(copy.what(), c.text);
        }
    }
}

TEST(Exception, CategoriesCatchTheirOwnOnly)
{
    auto catchesAsParameter = [](const std::function<void()>& raise) {
        try {
            raise();
        } catch (const DAParameterException&) {
            return true;
        } catch (const VornException&) {
            return false;
        }
        return false;
    };
    EXPECT_TRUE(catchesAsParameter([] { throw BadDAParameterException(1); }));
    EXPECT_TRUE(catchesAsParameter([] { throw BadDAParameterTypeException(1); }));
    EXPECT_TRUE(catchesAsParameter([] { throw BadDAParameterIndexException(1, DAParameterIndex()); }));
    EXPECT_FALSE(catchesAsParameter([] { throw DuplicateDAParameterException(1); }));
    try {
        throw BadSVTypeException(1);
    } catch (const SVException&) {
        SUCCEED();
    }
}

TEST(Exception, AddInfoAppendsALine)
{
    VornException e("first");
    e.addInfo("@ LINE : 4");
    EXPECT_STREQ(e.what(), "first\n@ LINE : 4");
}

#include "framework/config/PasswordHash.h"
#include "framework/config/Security.h"
#include "framework/core/ZynMemoryStream.h"
#include "framework/storage/Storage.h"
#include "framework/storage/VornStorage.h"
#include "tests/framework/objects/Fixture.h"
#include "platform/core/Paths.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

const char* const ADMIN_NAME = "quelvorptanik";
const char* const ADMIN_PASSWORD = "quelvorptanik";

// A manager whose built-in login is the unit's default one.
struct Manager {
    Manager() { EXPECT_TRUE(security.applyLoginSetting(SecurityManager::makeLoginSetting(ADMIN_NAME, ADMIN_PASSWORD))); }
    SecurityManager security;
};

// Low-cost hashes keep the tests quick; the rounds do not change what matches.
User cheapUser(const ZynString& name, const ZynString& password, unsigned int maxSessions = 0xFFFFFFFF)
{
    User user;
    user.name = name;
    user.maxSessions = maxSessions;
    user.setPasswordHash(PasswordHash::make(password, 10));
    return user;
}

}

TEST(SecurityManager, BuiltInLoginTakesExactlyItsPassword)
{
    Manager m;
    EXPECT_EQ(m.security.login(ADMIN_NAME, ADMIN_PASSWORD).userId, ADMIN_USER);
    for (const char* wrong : { "", "quelvorp", "quelvorptanik ", "QUELVORPTANIK", "x" })
        EXPECT_EQ(m.security.login(ADMIN_NAME, wrong).userId, 0) << wrong;
    try {
        m.security.login("nobody", ADMIN_PASSWORD);
        FAIL();
    } catch (const UserNotFoundException& e) {
        EXPECT_STREQ(e.what(), "User not found : nobody");
    }
    EXPECT_THROW(m.security.findUser(static_cast<unsigned short>(9)), UserNotFoundException);
    // The built-in user's sessions only grow; logging them out changes nothing.
    EXPECT_EQ(m.security.findUser(ADMIN_USER).activeSessions, 1u);
    m.security.logout(Session(ADMIN_USER));
    m.security.logout(Session(0));
    EXPECT_EQ(m.security.findUser(ADMIN_USER).activeSessions, 1u);
}

TEST(SecurityManager, NoPasswordIsKeptInTheClear)
{
    Manager m;
    unsigned short id = m.security.addUser(User("op", "op-secret", 3));
    for (const auto& entry : m.security.getUsers()) {
        EXPECT_TRUE(PasswordHash::isWellFormed(entry.second.getPasswordHash()));
        EXPECT_EQ(entry.second.getPasswordHash().find("secret"), std::string::npos);
        EXPECT_EQ(entry.second.getPasswordHash().find(ADMIN_PASSWORD), std::string::npos);
    }
    EXPECT_EQ(m.security.login("op", "op-secret").userId, id);
}

TEST(SecurityManager, SessionLimitsAndLogouts)
{
    Manager m;
    unsigned short id = m.security.addUser(cheapUser("op", "pw", 2));
    EXPECT_EQ(id, 2);
    Session first = m.security.login("op", "pw");
    Session second = m.security.login("op", "pw");
    EXPECT_EQ(first.userId, id);
    EXPECT_EQ(second.userId, id);
    EXPECT_EQ(m.security.login("op", "pw").userId, 0);
    m.security.logout(first);
    EXPECT_EQ(m.security.login("op", "pw").userId, id);
    // Never below 0.
    m.security.logout(first);
    m.security.logout(first);
    m.security.logout(first);
    EXPECT_EQ(m.security.findUser(id).activeSessions, 0u);
    // A wrong password opens no session.
    EXPECT_EQ(m.security.login("op", "PW").userId, 0);
    EXPECT_EQ(m.security.findUser(id).activeSessions, 0u);

    m.security.deleteUser(id);
    try {
        m.security.logout(first);
        FAIL();
    } catch (const UserNotFoundException& e) {
        EXPECT_STREQ(e.what(), "User not found");
    }
}

// A password checked ahead of its login stands for the login only while the user of that
// name still has the record it was checked against; the session limit holds either way.
TEST(SecurityManager, AVerdictFoundAheadStandsOnlyForTheRecordItWasFoundAgainst)
{
    Manager m;
    const unsigned short id = m.security.addUser(cheapUser("op", "pw", 1));
    PasswordVerdict right, wrong;
    ASSERT_TRUE(m.security.checkAhead("op", "pw", right));
    ASSERT_TRUE(m.security.checkAhead("op", "guess", wrong));
    EXPECT_TRUE(right.matches);
    EXPECT_FALSE(wrong.matches);
    PasswordVerdict none;
    EXPECT_FALSE(m.security.checkAhead("nobody", "pw", none));

    // Taken as it stands: the password given beside it is not checked again.
    EXPECT_EQ(m.security.login("op", "guess", &wrong).userId, 0);
    EXPECT_EQ(m.security.login("op", "guess", &right).userId, id);
    // The user's one session is open.
    EXPECT_EQ(m.security.login("op", "pw", &right).userId, 0);
    m.security.logout(Session(id));
    // A verdict for another name is not taken.
    PasswordVerdict builtIn;
    ASSERT_TRUE(m.security.checkAhead(ADMIN_NAME, ADMIN_PASSWORD, builtIn));
    EXPECT_EQ(m.security.login("op", "guess", &builtIn).userId, 0);
    // The password changed after the check: the verdict is stale and the login checks anew.
    m.security.findUser(id).setPasswordHash(PasswordHash::make("new", 10));
    EXPECT_EQ(m.security.login("op", "guess", &right).userId, 0);
    EXPECT_EQ(m.security.login("op", "new", &wrong).userId, id);
}

TEST(SecurityManager, UserIdsGrowFromTheLargestAndTheBuiltInUserStays)
{
    Manager m;
    EXPECT_EQ(m.security.addUser(cheapUser("a", "1")), 2);
    EXPECT_EQ(m.security.addUser(cheapUser("b", "1")), 3);
    EXPECT_EQ(m.security.addUser(cheapUser("c", "1")), 4);
    m.security.deleteUser(3);
    EXPECT_EQ(m.security.addUser(cheapUser("d", "1")), 5);
    m.security.deleteUser(ADMIN_USER);
    m.security.deleteUser(77);
    EXPECT_EQ(m.security.findUser(ADMIN_NAME), ADMIN_USER);
    EXPECT_EQ(m.security.getUsers().size(), 4u);

    // Names are found in ascending id order, byte for byte.
    m.security.addUser(cheapUser("a", "2"));
    EXPECT_EQ(m.security.findUser("a"), 2);
    EXPECT_THROW(m.security.findUser("A"), UserNotFoundException);

    // Once id 65535 is taken, the lowest free id is used; with none free, adding fails.
    SecurityManager full;
    for (unsigned int i = 2; i < 0xFFFF; ++i)
        full.addUser(User());
    EXPECT_EQ(full.addUser(User()), 0xFFFF);
    full.deleteUser(40);
    EXPECT_EQ(full.addUser(User()), 40);
    EXPECT_THROW(full.addUser(User()), VornException);
}

TEST(Session, StreamsTheUserIdButReadsNoUserFromAStream)
{
    ZynMemoryStream s;
    Session(0x1234).serialize(s);
    EXPECT_EQ(s.getData(), (std::vector<unsigned char> { 0x12, 0x34 }));
    Session read(1);
    read.deserialize(s);
    EXPECT_EQ(read.userId, 0);
    EXPECT_EQ(s.getReadPosition(), 2u);
    EXPECT_THROW(read.deserialize(s), ZynStreamReadException);
}

TEST(BuiltInLogin, WithoutASettingNobodyLogsInAsTheBuiltInUser)
{
    testsupport::TempRoot root;
    SecurityManager security;
    for (const char* name : { "", ADMIN_NAME })
        for (const char* password : { "", ADMIN_PASSWORD })
            try {
                EXPECT_EQ(security.login(name, password).userId, 0);
            } catch (const UserNotFoundException&) {
            }
    EXPECT_FALSE(security.loadDefaultLogin());
    // A malformed setting locks the built-in user again.
    EXPECT_TRUE(security.applyLoginSetting(SecurityManager::makeLoginSetting("admin", "pw")));
    EXPECT_EQ(security.login("admin", "pw").userId, ADMIN_USER);
    for (const std::string& bad : { std::string("admin"), std::string("admin\npw"), std::string("\n") +
                                        PasswordHash::make("pw", 5) })
        EXPECT_FALSE(security.applyLoginSetting(bad)) << bad;
    EXPECT_EQ(security.login("admin", "pw").userId, 0);
}

TEST(BuiltInLogin, TheSettingIsSeededFromTheDefaultAndChangesTakeEffectAtOnce)
{
    testsupport::TempRoot root;
    root.write(SecurityManager::DEFAULT_LOGIN_FILE, SecurityManager::makeLoginSetting(ADMIN_NAME, ADMIN_PASSWORD));
    MemDataBlockProvider settings;
    {
        SecurityManager security;
        security.useLoginSetting(&settings);
        EXPECT_EQ(security.login(ADMIN_NAME, ADMIN_PASSWORD).userId, ADMIN_USER);
        std::string stored;
        ASSERT_TRUE(settings.getBlockAsString(SecurityManager::LOGIN_SETTING, stored));
        EXPECT_EQ(stored.find(ADMIN_PASSWORD, std::string(ADMIN_NAME).size()), std::string::npos);

        // Changed through the manager: stored in the setting, in force at once.
        ASSERT_TRUE(security.setBuiltinLogin("chief", "n3w pass"));
        EXPECT_EQ(security.login("chief", "n3w pass").userId, ADMIN_USER);
        EXPECT_THROW(security.login(ADMIN_NAME, ADMIN_PASSWORD), UserNotFoundException);
        ASSERT_TRUE(settings.getBlockAsString(SecurityManager::LOGIN_SETTING, stored));
        EXPECT_EQ(stored.find("n3w pass"), std::string::npos);
        EXPECT_FALSE(security.setBuiltinLogin("two\nlines", "x"));

        // Changed in the store by someone else (an upload of the setting): in force at once.
        settings.setBlockFromString(SecurityManager::LOGIN_SETTING, SecurityManager::makeLoginSetting("other", "pw"));
        EXPECT_EQ(security.login("other", "pw").userId, ADMIN_USER);

        // Removed: back to the unit's default, which becomes the setting again.
        settings.deleteDataBlock(SecurityManager::LOGIN_SETTING);
        EXPECT_EQ(security.login(ADMIN_NAME, ADMIN_PASSWORD).userId, ADMIN_USER);
        EXPECT_TRUE(settings.hasDataBlock(SecurityManager::LOGIN_SETTING));

        // A later manager reads the setting kept in the store.
        security.setBuiltinLogin("kept", "pw2");
    }
    SecurityManager later;
    later.useLoginSetting(&settings);
    EXPECT_EQ(later.login("kept", "pw2").userId, ADMIN_USER);
    later.releaseLoginSetting();
    settings.setBlockFromString(SecurityManager::LOGIN_SETTING, SecurityManager::makeLoginSetting("gone", "x"));
    EXPECT_EQ(later.login("kept", "pw2").userId, ADMIN_USER);
}

// A login changed inside a transaction of the settings store that is rolled back does not
// stay in force: the stored one is again.
TEST(BuiltInLogin, ALoginChangeRolledBackWithItsTransactionLeavesTheStoredOneInForce)
{
    testsupport::TempRoot root;
    root.write(SecurityManager::DEFAULT_LOGIN_FILE, SecurityManager::makeLoginSetting(ADMIN_NAME, ADMIN_PASSWORD));
    root.prepare("/mnt/nandfs/usr/settings.db");
    VornStorage::SQLiteDataBlockProvider settings("/mnt/nandfs/usr/settings.db");
    SecurityManager security;
    security.useLoginSetting(&settings);
    {
        BlockTransaction transaction(settings);
        ASSERT_TRUE(security.setBuiltinLogin("chief", "n3w pass"));
        EXPECT_EQ(security.login("chief", "n3w pass").userId, ADMIN_USER);
    }
    EXPECT_EQ(security.login(ADMIN_NAME, ADMIN_PASSWORD).userId, ADMIN_USER);
    EXPECT_THROW(security.login("chief", "n3w pass"), UserNotFoundException);
    security.releaseLoginSetting();
}

TEST(BuiltInLogin, DesignPermissionsNameUsersOfTheInstalledManager)
{
    SecurityManager::install();
    Tree t;
    SecurityManager security;
    t.device->setSecurityManager(&security);
    unsigned short id = security.addUser(cheapUser("guest", "pw"));
    std::map<ZynString, ObjectSecurityUserInstance> table;
    table["guest"].objectMask = 0x1;
    table["guest"].svMasks[ZynValueKey(ZynString("Gain"))] = 0x10000;
    table["stranger"].objectMask = 0xFFFFFFFF;
    t.strip->addInstancePermissions(table);
    EXPECT_EQ(t.strip->getSecurity().getUserPermissions(id, 0xFFFFFFFF), 0x1u);
    EXPECT_EQ(t.strip->getSecurity().getSVUserPermissions(id, 1, 0x30000), 0x10000u);
    EXPECT_EQ(t.strip->getSecurity().getUserMasks().size(), static_cast<std::size_t>(id) + 1);

    // A session from a verified login reads what it was granted and no more.
    NetObjectAddress peer(9, 1, 2);
    peer.session = security.login("guest", "pw");
    EXPECT_NO_THROW(t.sv(t.strip, 1).getValueAsZynValue(peer, false));
    EXPECT_THROW(t.sv(t.strip, 2).getValueAsZynValue(peer, false), SecurityException);
    t.device->setSecurityManager(nullptr);
}

TEST(BuiltInLogin, TheFlashImageCarriesTheDefaultLoginAsAHash)
{
    const std::string previous = platform::root();
    platform::setRoot(VANTLE_DATA_DIR);
    SecurityManager security;
    bool loaded = security.loadDefaultLogin();
    platform::setRoot(previous);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(security.login(ADMIN_NAME, ADMIN_PASSWORD).userId, ADMIN_USER);
    EXPECT_EQ(security.findUser(ADMIN_USER).getPasswordHash().find(ADMIN_PASSWORD), std::string::npos);
}

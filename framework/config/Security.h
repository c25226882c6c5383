#pragma once
// Users, their logins and sessions.
//
// Passwords are never kept in the clear: each user holds a salted PBKDF2 hash of its
// password (PasswordHash). The built-in user (id 1, which every permission check passes)
// has no password in the program: its name and password hash come from the setting
// "AdminLogin" of the settings store, seeded from the unit's default login file when the
// store has none, and re-read whenever that setting changes.
#include "framework/core/Address.h"
#include "framework/core/ZynString.h"
#include "framework/storage/Storage.h"

#include <map>
#include <mutex>
#include <string>

namespace Vorn {

constexpr unsigned short ADMIN_USER = 1;

class User {
public:
    User() = default;
    // Keeps a salted hash of the password, never the password itself.
    User(const ZynString& name, const ZynString& password, unsigned int maxSessions = 0xFFFFFFFF);
    User(const User&) = default;
    User& operator=(const User&) = default;
    virtual ~User() = default;

    // True, with one more active session, when the password is exactly the user's and
    // fewer than maxSessions sessions are open.
    bool login(const ZynString& password);
    // The same for a password already found to match (or not).
    bool admit(bool passwordMatches);
    // One active session fewer, never below 0.
    void logout();
    bool checkPassword(const ZynString& password) const;
    void setPassword(const ZynString& password);
    // A record as PasswordHash writes it; a malformed record matches no password.
    void setPasswordHash(const std::string& record) { passwordHash = record; }
    const std::string& getPasswordHash() const { return passwordHash; }

    ZynString name;
    unsigned int maxSessions = 0xFFFFFFFF;
    unsigned int activeSessions = 0;

private:
    std::string passwordHash;
};

// What a password check found ahead of the login, away from the lock the login runs under:
// whether the password matched the record the user of that name had then.
struct PasswordVerdict {
    ZynString name;
    std::string record;
    bool matches = false;
};

class SecurityManager : public StorageListener {
public:
    // The settings-store block of the built-in login: the user name, a line feed and the
    // password hash record.
    static const char* const LOGIN_SETTING;
    // The unit's default built-in login, in the same form.
    static const char* const DEFAULT_LOGIN_FILE;

    // One user: the built-in user 1, which cannot log in until a login setting is read.
    SecurityManager();
    SecurityManager(const SecurityManager&) = delete;
    SecurityManager& operator=(const SecurityManager&) = delete;
    ~SecurityManager() override;

    // The id of the first user (ascending ids) of exactly that name; else
    // UserNotFoundException "User not found : " and the name.
    unsigned short findUser(const ZynString& name) const;
    // Else UserNotFoundException "User not found".
    User& findUser(unsigned short userId);
    // A session of the user when name and password match and the user has a session left,
    // else a session of user 0. An unknown name throws UserNotFoundException.
    Session login(const ZynString& name, const ZynString& password);
    // The same, taking the match from a verdict found ahead for this name while the user's
    // record is still the one it was found against (else the password is checked now).
    Session login(const ZynString& name, const ZynString& password, const PasswordVerdict* ahead);
    // Checks the password against the record of the user of that name, on any thread, while
    // the users may change on another: false when there is no such user.
    bool checkAhead(const ZynString& name, const ZynString& password, PasswordVerdict& verdict) const;
    // Closes one session of the session's user; users 0 and 1 are not counted. An unknown
    // user throws UserNotFoundException.
    void logout(const Session& session);
    // Stores a copy under the next id (one more than the largest in use, else the lowest
    // free id); throws VornException "No free user id" when all are taken.
    unsigned short addUser(const User& user);
    // Removes the user; user 1 and unknown ids are left alone.
    void deleteUser(unsigned short userId);
    const std::map<unsigned short, User>& getUsers() const { return users; }

    // Reads the built-in login from a text in the setting's form. False, with the built-in
    // user locked (no password matches), when the text is not a valid setting.
    bool applyLoginSetting(const std::string& text);
    // Reads the built-in login from the default login file. False when it is missing or
    // not valid; the built-in user is then locked.
    bool loadDefaultLogin(const std::string& unitPath = DEFAULT_LOGIN_FILE);
    // Makes the settings store the home of the built-in login: its setting is read now
    // (written first from the default login file when the store has none) and again
    // whenever it changes. The store must outlive this use or be released first.
    void useLoginSetting(DataBlockProvider* settings, const std::string& defaultFile = DEFAULT_LOGIN_FILE);
    void releaseLoginSetting();
    // Changes the built-in login: a new salted hash of the password is stored in the
    // setting (when a store is in use) and takes effect at once. False when the store
    // refused the write; nothing changes then.
    bool setBuiltinLogin(const ZynString& name, const ZynString& password);
    // The setting text for a name and password (a new salted hash).
    static std::string makeLoginSetting(const ZynString& name, const ZynString& password);

    void onProviderWrite() override;
    void onProviderRollback() override;
    void onBlockWrite(const std::string& name) override;
    void onBlockRename(const std::string& from, const std::string& to) override;
    void onBlockDelete(const std::string& name) override;

    // The process-wide manager that devices hand out when none was given to them, built
    // on first use with the default login.
    static SecurityManager& getDefault();
    // Lets the object model reach the security layer: devices without a manager of their
    // own use the default one, and design permissions look users up by name.
    static void install();

private:
    void reloadLoginSetting();
    void lockBuiltinUser();
    // The first user (ascending ids) of exactly that name, or the end.
    std::map<unsigned short, User>::const_iterator named(const ZynString& name) const;

    std::map<unsigned short, User> users;
    // Held by whatever changes the users' names, records or the map itself, and by
    // checkAhead, which reads them beside the lock the rest of the unit holds.
    mutable std::mutex recordsMutex;
    DataBlockProvider* settings = nullptr;
    std::string defaultFile;
    bool seeding = false;
};

}

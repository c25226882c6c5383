#include "framework/config/Security.h"

#include "framework/config/PasswordHash.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynDataType.h"
#include "framework/objects/Device.h"
#include "platform/core/Paths.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

namespace Vorn {

const char* const SecurityManager::LOGIN_SETTING = "AdminLogin";
const char* const SecurityManager::DEFAULT_LOGIN_FILE = "/mnt/nandfs/usr/AdminLogin.default";

User::User(const ZynString& name, const ZynString& password, unsigned int maxSessions)
    : name(name)
    , maxSessions(maxSessions)
    , passwordHash(PasswordHash::make(password))
{
}

bool User::checkPassword(const ZynString& password) const { return PasswordHash::verify(password, passwordHash); }

bool User::login(const ZynString& password) { return activeSessions < maxSessions && admit(checkPassword(password)); }

bool User::admit(bool passwordMatches)
{
    if (activeSessions >= maxSessions || !passwordMatches)
        return false;
    ++activeSessions;
    return true;
}

void User::logout()
{
    if (activeSessions > 0)
        --activeSessions;
}

void User::setPassword(const ZynString& password) { passwordHash = PasswordHash::make(password); }

SecurityManager::SecurityManager()
{
    std::lock_guard<std::mutex> lock(recordsMutex);
    users[ADMIN_USER] = User();
}

SecurityManager::~SecurityManager() { releaseLoginSetting(); }

std::map<unsigned short, User>::const_iterator SecurityManager::named(const ZynString& name) const
{
    return std::find_if(users.begin(), users.end(), [&](const auto& entry) { return entry.second.name == name; });
}

unsigned short SecurityManager::findUser(const ZynString& name) const
{
    const auto found = named(name);
    if (found == users.end())
        throw UserNotFoundException(name);
    return found->first;
}

User& SecurityManager::findUser(unsigned short userId)
{
    auto it = users.find(userId);
    if (it == users.end())
        throw UserNotFoundException(userId);
    return it->second;
}

Session SecurityManager::login(const ZynString& name, const ZynString& password)
{
    return login(name, password, nullptr);
}

Session SecurityManager::login(const ZynString& name, const ZynString& password, const PasswordVerdict* ahead)
{
    unsigned short id = findUser(name);
    User& user = users[id];
    if (ahead && ahead->name == name && ahead->record == user.getPasswordHash())
        return Session(user.admit(ahead->matches) ? id : 0);
    return Session(user.login(password) ? id : 0);
}

bool SecurityManager::checkAhead(const ZynString& name, const ZynString& password, PasswordVerdict& verdict) const
{
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        const auto found = named(name);
        if (found == users.end())
            return false;
        verdict.name = name;
        verdict.record = found->second.getPasswordHash();
    }
    verdict.matches = PasswordHash::verify(password, verdict.record);
    return true;
}

void SecurityManager::logout(const Session& session)
{
    if (session.userId == 0 || session.userId == ADMIN_USER)
        return;
    findUser(session.userId).logout();
}

unsigned short SecurityManager::addUser(const User& user)
{
    unsigned short id = 0;
    unsigned int largest = users.empty() ? ADMIN_USER : users.rbegin()->first;
    if (largest < 0xFFFF) {
        id = static_cast<unsigned short>(largest + 1);
    } else {
        for (unsigned int candidate = 2; candidate <= 0xFFFF; ++candidate)
            if (!users.count(static_cast<unsigned short>(candidate))) {
                id = static_cast<unsigned short>(candidate);
                break;
            }
        if (id == 0)
            throw VornException("No free user id");
    }
    std::lock_guard<std::mutex> lock(recordsMutex);
    users[id] = user;
    return id;
}

void SecurityManager::deleteUser(unsigned short userId)
{
    if (userId == ADMIN_USER)
        return;
    std::lock_guard<std::mutex> lock(recordsMutex);
    users.erase(userId);
}

void SecurityManager::lockBuiltinUser()
{
    std::lock_guard<std::mutex> lock(recordsMutex);
    users[ADMIN_USER].setPasswordHash(std::string());
}

bool SecurityManager::applyLoginSetting(const std::string& text)
{
    std::size_t end = text.find('\n');
    std::string name = text.substr(0, end);
    std::string record;
    if (end != std::string::npos) {
        record = text.substr(end + 1);
        while (!record.empty() && (record.back() == '\n' || record.back() == '\r'))
            record.pop_back();
    }
    if (!name.empty() && name.back() == '\r')
        name.pop_back();
    if (name.empty() || !PasswordHash::isWellFormed(record)) {
        lockBuiltinUser();
        std::cerr << "The built-in login setting is not valid: the built-in user cannot log in" << std::endl;
        return false;
    }
    std::lock_guard<std::mutex> lock(recordsMutex);
    User& admin = users[ADMIN_USER];
    admin.name = name;
    admin.setPasswordHash(record);
    return true;
}

namespace {

bool readFile(const std::string& unitPath, std::string& text)
{
    std::ifstream in(platform::hostPath(unitPath), std::ios::binary);
    if (!in)
        return false;
    // A login setting is two short lines: anything longer is no setting of ours.
    const std::size_t limit = 4096;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text.size() <= limit;
}

}

bool SecurityManager::loadDefaultLogin(const std::string& unitPath)
{
    std::string text;
    if (!readFile(unitPath, text)) {
        lockBuiltinUser();
        return false;
    }
    return applyLoginSetting(text);
}

void SecurityManager::useLoginSetting(DataBlockProvider* store, const std::string& defaults)
{
    releaseLoginSetting();
    settings = store;
    defaultFile = defaults;
    if (settings)
        settings->addListener(this);
    reloadLoginSetting();
}

void SecurityManager::releaseLoginSetting()
{
    if (settings)
        settings->removeListener(this);
    settings = nullptr;
}

void SecurityManager::reloadLoginSetting()
{
    if (!settings || seeding)
        return;
    std::string text;
    if (!settings->hasDataBlock(LOGIN_SETTING) || !settings->getBlockAsString(LOGIN_SETTING, text)) {
        // No setting yet (or it was removed): the unit's default login becomes the setting.
        std::string defaults;
        if (!readFile(defaultFile, defaults)) {
            lockBuiltinUser();
            return;
        }
        seeding = true;
        settings->setBlockFromString(LOGIN_SETTING, defaults);
        seeding = false;
        applyLoginSetting(defaults);
        return;
    }
    applyLoginSetting(text);
}

std::string SecurityManager::makeLoginSetting(const ZynString& name, const ZynString& password)
{
    return std::string(name) + "\n" + PasswordHash::make(password) + "\n";
}

bool SecurityManager::setBuiltinLogin(const ZynString& name, const ZynString& password)
{
    if (name.empty() || name.find('\n') != std::string::npos || name.find('\r') != std::string::npos)
        return false;
    std::string text = makeLoginSetting(name, password);
    if (settings && !settings->setBlockFromString(LOGIN_SETTING, text))
        return false;
    return applyLoginSetting(text);
}

void SecurityManager::onProviderWrite() { reloadLoginSetting(); }

// A login changed inside a transaction that was rolled back is no longer the stored one.
void SecurityManager::onProviderRollback() { reloadLoginSetting(); }

void SecurityManager::onBlockWrite(const std::string& name)
{
    if (name == LOGIN_SETTING)
        reloadLoginSetting();
}

void SecurityManager::onBlockRename(const std::string& from, const std::string& to)
{
    if (from == LOGIN_SETTING || to == LOGIN_SETTING)
        reloadLoginSetting();
}

void SecurityManager::onBlockDelete(const std::string& name)
{
    if (name == LOGIN_SETTING)
        reloadLoginSetting();
}

SecurityManager& SecurityManager::getDefault()
{
    static SecurityManager* manager = [] {
        static SecurityManager instance;
        instance.loadDefaultLogin();
        return &instance;
    }();
    return *manager;
}

void SecurityManager::install()
{
    Device::setDefaultSecurityManagerProvider([] { return &getDefault(); });
    Device::setUserLookup([](SecurityManager* manager, const ZynString& name, unsigned short& userId) {
        if (!manager)
            return false;
        try {
            userId = manager->findUser(name);
            return true;
        } catch (const UserNotFoundException&) {
            return false;
        }
    });
}

}

namespace {
// Devices without a manager of their own use the default one after the framework starts.
Vorn::FrameworkServiceRegistration securityService(
    Vorn::FrameworkService::SecurityManager, &Vorn::SecurityManager::install, nullptr);
}

// Keeps this file, and so the service above, in every program linking the configuration layer.
extern "C" void vantle_services_framework_config() {}

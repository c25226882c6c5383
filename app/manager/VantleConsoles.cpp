#include "app/manager/VantleConsoles.h"

#include "app/manager/VantleManager.h"
#include "app/manager/VantleZynbusDevice.h"
#include "framework/config/Security.h"
#include "framework/console/ConsoleServer.h"

#include <sstream>

namespace {

constexpr int telnetPort = 19272;
constexpr int webPort = 19273;

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string setting(Vorn::DataBlockProvider* settings, const char* name)
{
    std::string text;
    if (settings && settings->hasDataBlock(name))
        settings->getBlockAsString(name, text);
    return trimmed(text);
}

Vorn::ConsoleServerSettings serverSettings(Vorn::DataBlockProvider* settings)
{
    Vorn::ConsoleServerSettings result;
    const std::string address = setting(settings, "ConsoleBindAddress");
    if (!address.empty())
        result.bindAddress = address;
    std::istringstream origins(setting(settings, "ConsoleAllowedOrigins"));
    std::string origin;
    while (std::getline(origins, origin))
        if (!trimmed(origin).empty())
            result.allowedOrigins.push_back(trimmed(origin));
    return result;
}

class VantleConsoles : public ConsoleService {
public:
    explicit VantleConsoles(VantleManager& manager)
    {
        Vorn::ZynInterface* iface = manager.getDevice()->getZynInterface();
        local = std::make_unique<Vorn::Console>(iface, false);
        local->setMultiDevice(true);

        Vorn::DataBlockProvider* settings = manager.getSettingsStore();
        const Vorn::ConsoleServerSettings serverOptions = serverSettings(settings);
        Vorn::SecurityManager* security = nullptr;
        if (setting(settings, "ConsoleSecurity") == "on") {
            security = &Vorn::SecurityManager::getDefault();
            if (settings)
                security->useLoginSetting(settings);
        }
        std::mutex* lock = manager.getGlobalLock();
        Vorn::ConsoleLineHandler parseConsoleLine = [lock](Vorn::Console* console, std::string* line) {
            std::lock_guard<std::mutex> guard(*lock);
            *line = console->parseCommand(*line);
        };
        Vorn::DispatcherBase& dispatcher = *manager.getDispatcher();
        telnet = std::make_unique<Vorn::ConsoleManager>(dispatcher, parseConsoleLine, iface, telnetPort, true, true,
                                                        serverOptions);
        telnet->enableSecurity(security);
        telnet->enableStorage(&manager.getStorageManager());
        telnet->setMultiDevice(true);
        web = std::make_unique<Vorn::ConsoleManager>(dispatcher, parseConsoleLine, iface, webPort, false, true,
                                                     serverOptions);
        web->enableSecurity(security);
        web->setMultiDevice(true);
    }

    bool localConsoleRunning() const override { return local->isRunning(); }

private:
    std::unique_ptr<Vorn::Console> local;
    std::unique_ptr<Vorn::ConsoleManager> telnet;
    std::unique_ptr<Vorn::ConsoleManager> web;
};

}

std::unique_ptr<ConsoleService> makeConsoles(VantleManager& manager)
{
    return std::make_unique<VantleConsoles>(manager);
}

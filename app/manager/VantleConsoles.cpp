#include "app/manager/VantleConsoles.h"

#include "app/manager/VantleManager.h"
#include "app/manager/VantleZynbusDevice.h"
#include "framework/config/Security.h"
#include "framework/console/ConsoleServer.h"

#include <iostream>
#include <mutex>
#include <string>

namespace {

constexpr int telnetPort = 19272;
constexpr int webPort = 19273;

class VantleConsoles : public ConsoleService {
public:
    explicit VantleConsoles(VantleManager& manager)
    {
        Vorn::ZynInterface* iface = manager.getDevice()->getZynInterface();
        std::cout << "Creating Console " << static_cast<const void*>(local.get()) << std::endl;
        local = std::make_unique<Vorn::Console>(iface, false);
        local->setMultiDevice(true);

        Vorn::DataBlockProvider* settings = manager.getSettingsStore();
        const Vorn::ConsoleServerSettings serverOptions = Vorn::readConsoleServerSettings(settings);
        Vorn::SecurityManager* security = nullptr;
        if (consoleLoginRequired(settings))
            security = manager.getDevice()->getSecurityManager();
        std::mutex* lock = manager.getGlobalLock();
        Vorn::ConsoleLineHandler parseConsoleLine = [lock](Vorn::Console* console, Vorn::ConsoleLine* line) {
            std::lock_guard<std::mutex> guard(*lock);
            line->text = console->parseCommand(*line);
        };
        Vorn::DispatcherBase& dispatcher = *manager.getDispatcher();
        std::cout << "Creating Telnet Console " << static_cast<const void*>(telnet.get()) << std::endl;
        telnet = std::make_unique<Vorn::ConsoleManager>(dispatcher, parseConsoleLine, iface, telnetPort, true, true,
                                                        serverOptions);
        telnet->enableSecurity(security);
        telnet->enableStorage(&manager.getStorageManager());
        telnet->setMultiDevice(true);
        std::cout << "Creating WebConsole " << static_cast<const void*>(web.get()) << std::endl;
        web = std::make_unique<Vorn::ConsoleManager>(dispatcher, parseConsoleLine, iface, webPort, false, true,
                                                     serverOptions);
        web->enableSecurity(security);
        web->setMultiDevice(true);
        std::cout << "Created WebConsole " << static_cast<const void*>(web.get()) << std::endl;
    }

    bool localConsoleRunning() const override { return local && local->isRunning(); }

    void destroyLocal() override
    {
        if (!local)
            return;
        local.reset();
        std::cout << "delete _console" << std::endl;
    }

    void destroyServers() override
    {
        if (telnet) {
            telnet.reset();
            std::cout << "delete _telnetConsole" << std::endl;
        }
        if (web) {
            web.reset();
            std::cout << "delete _webConsole" << std::endl;
        }
    }

private:
    std::unique_ptr<Vorn::Console> local;
    std::unique_ptr<Vorn::ConsoleManager> telnet;
    std::unique_ptr<Vorn::ConsoleManager> web;
};

}

// A console lets its user change anything the user may: unless the setting
// "ConsoleSecurity" is "off", every console asks for a login first.
bool consoleLoginRequired(Vorn::DataBlockProvider* settings)
{
    std::string text;
    if (settings && settings->hasDataBlock("ConsoleSecurity"))
        settings->getBlockAsString("ConsoleSecurity", text);
    return text.rfind("off", 0) != 0;
}

std::unique_ptr<ConsoleService> makeConsoles(VantleManager& manager)
{
    return std::make_unique<VantleConsoles>(manager);
}

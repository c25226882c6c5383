#pragma once
// The DSP command servers: one line command server per DSP whose clients each get a
// DspcmdProcessor over that DSP's module browser.
#include "diag/Dspcmd.h"
#include "diag/TextSocketServer.h"
#include "drivers/DSPDriver.h"

#include <memory>
#include <string>

// The per-connection processor of a DSP command server.
class DspcmdProcessor : public Dspcmd, public ICommandProcessor {
public:
    explicit DspcmdProcessor(IModuleBrowser* browser) : Dspcmd(browser) {}
    // Leaves the browser's listeners first: a value set on another thread meanwhile reaches
    // no processor that is being destroyed.
    ~DspcmdProcessor() override { Quit(); }

    std::string ProcessCommand(const std::string& line) override;
    std::string TakeData() override { return Dspcmd::TakeData(); }
    bool isOpen() override { return !IsQuit(); }
    std::string OnStarted() override { return "Started Dspcmd processor\n"; }
    std::string OnStopping() override { return "Stopping Dspcmd processor\n"; }
    void SetAsyncMessageSender(IAsyncMessageSender* sender) override;
};

class DspcmdSocketServer : public TextSocketServer {
public:
    DspcmdSocketServer(IModuleBrowser* browser, int port);

    static std::shared_ptr<ICommandProcessor> CreateCommandProcessor(IModuleBrowser* browser);
};

// The DSP driver's factory of DSP command servers: one per DSP on the port the driver
// gives (19274, 19284, 19294, 19304). From the call on, the DSP browsers' trace lines,
// which the servers' clients can have printed at will, are said once a minute per kind.
DSPDriver::CommandServerFactory DspcmdServerFactory();
// Has the DSP driver serve them. Call before the driver is first made.
void InstallDspcmdServers();

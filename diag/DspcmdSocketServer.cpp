#include "diag/DspcmdSocketServer.h"

#include "dspbrowser/Trace.h"

std::string DspcmdProcessor::ProcessCommand(const std::string& line)
{
    std::string reply;
    Run(line, reply);
    return reply;
}

void DspcmdProcessor::SetAsyncMessageSender(IAsyncMessageSender* sender)
{
    if (sender)
        Dspcmd::SetAsyncMessageSender(
            [sender](const std::string& key, ChangeLine make) { sender->SendAsyncMessageLater(key, std::move(make)); });
    else
        Dspcmd::SetAsyncMessageSender(nullptr);
}

DspcmdSocketServer::DspcmdSocketServer(IModuleBrowser* browser, int port)
    : TextSocketServer([browser] { return CreateCommandProcessor(browser); }, port)
{
    // Its clients' lines, and the change lines they are sent, are worked out below the
    // unit's priority: at the DSP they hold a bounded share of the time (dspbrowser/Turns.h),
    // and on the processors they take what the unit's own threads leave.
    RunClientsBelowTheUnit();
}

std::shared_ptr<ICommandProcessor> DspcmdSocketServer::CreateCommandProcessor(IModuleBrowser* browser)
{
    return std::make_shared<DspcmdProcessor>(browser);
}

namespace {

// The DSP driver's handle on one server.
class DriverServer : public DSPDriver::ICommandServer {
public:
    DriverServer(IModuleBrowser* browser, int port) : _server(browser, port) {}
    void Start() override { _server.Start(); }
    void Stop() override { _server.Stop(); }

private:
    DspcmdSocketServer _server;
};

}

DSPDriver::CommandServerFactory DspcmdServerFactory()
{
    // A client of a DSP command server has the browser change threads, or wait in vain
    // (`--timeout 0`), as often as it likes: its lines are said once a minute per kind.
    dspbrowser::setTraceSink(&traceBrowserLine);
    return [](IModuleBrowser* browser, int port) {
        return std::unique_ptr<DSPDriver::ICommandServer>(new DriverServer(browser, port));
    };
}

void InstallDspcmdServers()
{
    DSPDriver::SetCommandServerFactory(DspcmdServerFactory());
}

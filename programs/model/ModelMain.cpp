#include "programs/model/ModelMain.h"

#include "platform/core/QuickEnd.h"

#include "framework/core/PeriodicTrace.h"

#include "app/controllaws/HalvoControlLaws.h"
#include "app/controllaws/PelmorControlLaws.h"
#include "app/controllaws/TlxControlLaws.h"
#include "app/controllaws/vmkControlLaws.h"
#include "app/manager/BootHooks.h"
#include "app/manager/VantleConsoles.h"
#include "app/manager/VantleManager.h"
#include "app/products/ProductRegistration.h"
#include "drivers/DSPDriver.h"
#include "drivers/EthernetInfo.h"
#include "drivers/FPGA.h"
#include "drivers/Hal.h"
#include "framework/core/Dispatcher.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynDataType.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "gfx/LcdDisplay.h"
#include "platform/core/DeviceNodes.h"
#include "platform/core/Paths.h"
#include "platform/interrupt/ThreadControl.h"
#include "sim/unit/SimulatedUnit.h"
#include "ui/FrontPanel.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Process-wide objects, in the order the unit creates them before main.
std::mutex globalLock;
const bool sigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();
boost::asio::io_context ioService;
boost::asio::executor_work_guard<boost::asio::io_context::executor_type> asioWork(ioService.get_executor());
std::thread asioThread;

// The framework's start-up (every linked layer brings its services), with the class-tree
// builder of the running system for the class-file readers.
void startFramework()
{
    Vorn::installStructureTreeBuilder();
    Vorn::startup();
}

// The boot hooks that main fills: the consoles, and the layers above the device manager
// (product classes, front panel, diagnostic servers).
void fillBootHooks()
{
    BootHooks& hooks = bootHooks();
    installProductClasses(hooks);
    InstallFrontPanel(hooks);
    if (!hooks.consoles)
        hooks.consoles = makeConsoles;
    if (hooks.dspCommandServers)
        DSPDriver::SetCommandServerFactory(hooks.dspCommandServers);
    else
        std::cout << "DSP command servers not built: ports 19274, 19284, 19294 and 19304 skipped" << std::endl;
}

// The hardware address of the adapter the unit uses (-eth); an all-zero one (the
// loopback's) counts as none.
bool hardwareAddress(const std::string& adapter, unsigned char mac[6])
{
    unsigned char found[6] = { 0, 0, 0, 0, 0, 0 };
    if (!platform::macAddress(adapter, found) || std::all_of(found, found + 6, [](unsigned char b) { return b == 0; }))
        return false;
    std::memcpy(mac, found, 6);
    return true;
}

void writeStatusFile(const char* unitPath, const std::string& text)
{
    FILE* file = std::fopen(platform::hostPath(unitPath).c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "Couldn't open %s file for write\n", unitPath);
        return;
    }
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

}

namespace model {

const char* const kFirmwareVersion = VantleManager::kFirmwareVersion;
const char* const kDspFile = "/mnt/nandfs/usr/QuillfarthDsp.ldr";
const char* const kUsage = "Usage: "
                           "\t-help\t\tShow this help message\n"
                           "\t-node\tNode address\n"
                           "\t-eth\tEthernet adapter name to use\n"
                           "\t-nodsp\tStart the model with no dsp\n"
                           "\t-nodspload\tPause to manually load DSP <DSP Developers only>\n"
                           "\t-root\tFolder that stands for the unit's file system (required on the PC)\n"
                           "\n";

std::string macAddressLine(const unsigned char* mac)
{
    unsigned char bytes[6] = { 0, 0, 0, 0, 0, 0 };
    if (mac)
        std::memcpy(bytes, mac, 6);
    char line[40];
    std::snprintf(line, sizeof line, "MAC:%02X:%02X:%02X:%02X:%02X:%02X\n", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return line;
}

void sigSegv_handler(int signal)
{
    char text[32] = "Rec signal ";
    std::size_t length = std::strlen(text);
    char digits[12];
    std::size_t count = 0;
    unsigned int value = static_cast<unsigned int>(signal);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < sizeof digits);
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = '\n';
    ssize_t written = ::write(STDOUT_FILENO, text, length);
    (void)written;
    // What the once-a-period traces held back is said before the end.
    Vorn::PeriodicTrace::flushAll();
    platform::removeDeviceNodes();
    // Ctrl-C is the stop the user asked for, not a failure; every other signal is one.
    ::_exit(signal == SIGINT ? 0 : 1);
}

void asioThreadFunction(boost::asio::io_context* service)
{
    boost::system::error_code error;
    service->run(error);
    if (error)
        throw boost::system::system_error(error);
}

void initDrivers(bool load, const std::string& adapter, bool dsps)
{
    Display::getInstance()->Start(true);
    if (dsps)
        DSPDriver::GetInstance().Start(load, kDspFile, kDspFile, kDspFile, kDspFile, true);
    else
        std::cout << "Started with no DSP: DSPs and DSP command servers not started" << std::endl;

    unsigned char mac[6] = { 0, 0, 0, 0, 0, 0 };
    const bool haveMac = hardwareAddress(adapter, mac);
    std::uint32_t word = haveMac ? (static_cast<std::uint32_t>(mac[2]) << 24) | (static_cast<std::uint32_t>(mac[3]) << 16) |
                                       (static_cast<std::uint32_t>(mac[4]) << 8) | mac[5]
                                 : 0xD4000000u;
    FPGA::getFPGAInstance()->Init(word);
    std::fprintf(stderr, "Trevane MAC ADDR %08X\n", word);

    writeStatusFile("/mnt/nandfs/macAddress.txt", macAddressLine(haveMac ? mac : nullptr));
    writeStatusFile("/mnt/nandfs/version.txt", std::string("Firmware Version: ") + kFirmwareVersion + "\n");

    auto* router = new dspRouter(FPGA::getFPGAInstance(), 64);
    router->setOutputRouting(static_cast<dspRouter::eAUDIO_SOURCE>(0));
    router->setOutputRouting(static_cast<dspRouter::eAUDIO_SOURCE>(1));
}

void endServices(std::unique_ptr<Vorn::DispatcherBase> dispatcher)
{
    dispatcher->removeAllHandlers(true, true);
    dispatcher.reset();
    ioService.stop();
    if (asioThread.joinable())
        asioThread.join();
}

void runMainLoop(Vorn::DispatcherBase& dispatcher, const std::function<bool()>& running, bool catching)
{
    if (!catching) {
        for (;;) {
            dispatcher.waitForRun();
            dispatcher.runOne();
        }
    }
    while (running()) {
        try {
            dispatcher.waitForRun();
            dispatcher.runOne();
        } catch (const Vorn::VornException& e) {
            // A peer's messages can make a handler fail without end: each kind a burst a
            // minute, then its count.
            Vorn::traceOutput(std::string("Dispatched open architecture exception: ") + e.what());
        } catch (const std::exception& e) {
            Vorn::traceOutput(std::string("Dispatched std::exception: ") + e.what());
        } catch (...) {
            Vorn::traceOutput("Dispatched unknown exception");
        }
    }
}

int Run(int argc, char** argv)
{
    // The root is the unit's alone: its lock is the first thing taken, before any device,
    // file or port is made, so that of two units started on one root at once the one that
    // holds it is the one that runs, and the other ends before it touches anything.
    // A lock that cannot be taken at all (a root it cannot write) ends it the same way: it
    // cannot tell that no other unit runs there.
    const platform::RootClaim claim = platform::claimRoot();
    if (!claim.owned) {
        if (claim.held)
            std::cerr << "model: the root " << platform::root() << " is " << claim.why
                      << ": a second unit on it is refused" << std::endl;
        else
            std::cerr << "model: the root " << platform::root() << " cannot be locked, " << claim.why
                      << ": the unit does not start on it" << std::endl;
        return 1;
    }
    // The PC's stand-ins for the unit's hardware, there from power-up; they keep their
    // devices and flash below the root.
    // A root whose devices' folder it cannot write ends the start here, with the reason.
    std::unique_ptr<sim::SimulatedUnit> made;
    try {
        made = std::make_unique<sim::SimulatedUnit>();
    } catch (const std::exception& e) {
        std::cerr << "model: the simulated hardware cannot start on the root " << platform::root() << ": "
                  << e.what() << std::endl;
        return 1;
    }
    sim::SimulatedUnit& hardware = *made;
    // A test command can set the panel's LEDs without end: each LED's lines a burst a minute.
    hardware.panel().setEchoSink([](unsigned int led, const std::string& line) {
        Vorn::traceOutput(line, "Panel LED " + std::to_string(led));
    });

    HalSetAnalogMute(true);
    for (int s : { SIGINT, SIGHUP, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM, SIGSTOP })
        std::signal(s, sigSegv_handler);
    std::cout << "Model Version: " << kFirmwareVersion << std::endl;
    platform::setRoundRobinPriority(11);
    std::cout << "Args received: " << argc << std::endl;

    std::string adapter = "emac0";
    std::string nodeText;
    bool load = true;
    bool noDsp = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::cout << arg << std::endl;
        if (arg == "-node" || arg == "-eth") {
            if (i + 1 >= argc) {
                std::cerr << arg << " option requires argument." << std::endl << kUsage;
                return 1;
            }
            (arg == "-node" ? nodeText : adapter) = argv[++i];
        } else if (arg == "-nodsp") {
            noDsp = true;
        } else if (arg == "-nodspload") {
            load = false;
        } else {
            std::cerr << "Unknown option " << arg << " ignored" << std::endl;
        }
    }

    fillBootHooks();
    if (!load) {
        // A developer loads the DSPs by hand; on the PC the simulated DSPs stand loaded.
        for (int dsp = 0; dsp < sim::DspBus::kDSPs; ++dsp)
            hardware.dsps().spi(dsp).setRunning();
    }
    try {
        initDrivers(load, adapter, !noDsp);
    } catch (const std::exception& e) {
        // A driver's server that cannot bind its port, say.
        std::cout << "Device initialisation failed: " << e.what() << std::endl;
        return 1;
    }

    std::cout << "Starting Vorn..." << std::flush;
    startFramework();
    std::cout << "done" << std::endl;

    unsigned char mac[6] = { 0, 0, 0, 0, 0, 0 };
    unsigned short nodeAddress = 0;
    if (hardwareAddress(adapter, mac))
        nodeAddress = static_cast<unsigned short>((mac[4] << 8) | mac[5]);
    std::cout << "Node Address calculated as: " << nodeAddress << std::endl;
    if (!nodeText.empty()) {
        // Read as the C library's atol reads it, to 16 bits; a value that is no address
        // is said, with what it was taken as (0 has the manager draw one).
        char* end = nullptr;
        const long value = std::strtol(nodeText.c_str(), &end, 10);
        nodeAddress = static_cast<unsigned short>(value);
        if (end == nodeText.c_str() || *end != '\0' || value < 0 || value > 65535)
            std::cerr << "-node " << nodeText.substr(0, 64) << " is not a node address from 0 to 65535: taken as "
                      << nodeAddress << std::endl;
    }

    std::cout << "Adding Control Laws..." << std::flush;
    Vorn::addPelmorControlLaws();
    Vorn::addHalvoControlLaws();
    Vorn::add_vmkControlLaws();
    Vorn::add_TlxControlLaws();
    std::cout << "done" << std::endl;

    auto dispatcher = std::make_unique<Vorn::DispatcherBase>();
    asioThread = std::thread(asioThreadFunction, &ioService);

    VantleManager* manager = nullptr;
    try {
        manager = new VantleManager(Vorn::ZynString(adapter), nodeAddress, dispatcher.get(), &globalLock, noDsp,
                                    ioService);
    } catch (...) {
        // The manager has reported the failure; the program ends in order.
        endServices(std::move(dispatcher));
        return 1;
    }
    std::cout << "Running Model" << std::endl;

    runMainLoop(*dispatcher, [manager] { return manager->localConsoleRunning() && !manager->stackFailed(); },
                manager->startMode() == VantleManager::StartMode::Normal);
    // The loop ends when the stack fails after the boot: the manager and its threads (the
    // consoles' input threads, its timers' and scans') still run, so the process ends at
    // once, as at a peer's shutdown, with what its traces hold printed: no exit handler nor
    // static destructor runs under those threads.
    platform::endAtOnce(manager->stackFailed() ? 1 : 0);
}

}

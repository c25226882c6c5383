#include "app/manager/VantleManager.h"

#include "app/blocks/OAKelverstoneClient.h"
#include "app/manager/EthernetManager.h"
#include "app/manager/FrontPanelManager.h"
#include "app/manager/NetworkActivityTimer.h"
#include "app/manager/OAKelverstoneMultiClientMgr.h"
#include "app/manager/TickTimer.h"
#include "app/manager/VantleZynbusClient.h"
#include "app/manager/ProductClasses.h"
#include "app/manager/VantleZynbusDevice.h"
#include "drivers/DSPDriver.h"
#include "drivers/FPGA.h"
#include "drivers/Hal.h"
#include "drivers/Uart.h"
#include "drivers/VantleDigBoardDriver.h"
#include "framework/config/Security.h"
#include "framework/core/Dispatcher.h"
#include "framework/core/ObjectOutput.h"
#include "framework/core/PeriodicTrace.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynConvert.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/storage/VornStorage.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"
#include "network/transport/MessageHandler.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/net/Ethernet.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <utility>
#include <thread>

using Vorn::Admin;

const char* const VantleManager::kFirmwareVersion = "2.0.2.0";
const char* const VantleManager::kEventLogPath = "/mnt/nandfs/usr/eventLog.db";
const char* const VantleManager::kConfigPath = "/mnt/nandfs/usr/config.db";
const char* const VantleManager::kSettingsPath = "/mnt/nandfs/usr/settings.db";
const char* const VantleManager::kDAFolder = "/mnt/nandfs/usr/xml/DA";
const char* const VantleManager::kPOFolder = "/mnt/nandfs/usr/xml/PO";
const char* const VantleManager::kDefaultNodeName = "Corvelan24";

namespace {

// The product classes in the order the boot registers them, after the node (1320).
struct ProductClass {
    unsigned short id;
    const char* name;
};
const ProductClass productClassTable[] = {
    { 1907, "IOManager" },
    { 1916, "QuillfarthUserEQ" },
    { 1915, "QuillfarthBassManager" },
    { 1911, "QuillfarthMonoChannelStrip" },
    { 1912, "QuillfarthSubChannelStrip" },
    { 1913, "QuillfarthBiampChannelStrip" },
    { 1918, "QuillfarthSoloMute" },
    { 1917, "QuillfarthFrameDelay" },
    { 1929, "TlxZQAutoEq" },
    { 1923, "PresetImportExport" },
    { 1914, "QuillfarthTalentChannelStrip" },
    { 1924, "QuillfarthTrevane" },
    { 1925, "QuillfarthTrevaneOutput" },
    { 1927, "QuillfarthTrevaneInput" },
    { 1926, "QuillfarthAnalogOutput" },
    { 1920, "Presets" },
    { 1928, "SignalGenerator" },
};

// Start-up failure texts carry the exception's own text after the fixed message.
class BootStepFailure : public Vorn::VornException {
public:
    using Vorn::VornException::VornException;
};

}

std::vector<std::string> VantleManager::designFiles()
{
    std::vector<std::string> files { "/mnt/nandfs/usr/xml/Config/vantle_main.xml" };
    for (int n = 1; n <= 6; ++n)
        files.push_back("/mnt/nandfs/usr/xml/Config/vantle_config" + std::to_string(n) + ".xml");
    files.push_back("/mnt/nandfs/usr/xml/Config/vantle_config0.xml");
    return files;
}

VantleManager::VantleManager(const Vorn::ZynString& adapterName, unsigned short nodeAddress,
                             Vorn::DispatcherBase* dispatcher, std::mutex* globalLock, bool noDsp,
                             boost::asio::io_context& ioService)
    : dispatcher(dispatcher)
    , adapterName(adapterName)
    , globalLock(globalLock)
    , noDsp(noDsp)
    , ioService(ioService)
    , nodeAddressArgument(nodeAddress)
{
    BootHooks& hooks = bootHooks();
    tickTimer = std::make_unique<TickTimer>(this, ioService, dispatcher, 50);

    FPGA::getFPGAInstance()->FpgaSetAdcEnable(true);
    FPGA::getFPGAInstance()->FpgaSetDacEnable(true);
    HalSetAdcRtaReset(false);
    HalSetAesReset(false);
    HalSetSrcReset(false);

    auto boardPort = std::make_shared<Uart>("/dev/ser5");
    auto board = std::make_shared<VantleDigBoardDriver>(boardPort);
    board->GetVersion();

    if (hooks.frontPanel)
        controller = hooks.frontPanel(*this);
    else
        std::cout << "Front panel user interface not built: boot screens and buttons skipped" << std::endl;

    if (HalGetResetButton()) {
        mode = StartMode::FactoryReset;
        std::cout << "Reset button held: factory reset" << std::endl;
        if (controller)
            controller->enterFactoryReset();
        else
            std::cout << "Front panel user interface not built: factory reset skipped" << std::endl;
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::seconds(1));
        return;
    }
    if (HalGetSystemButton()) {
        mode = StartMode::ManufacturingTest;
        std::cout << "System button held: manufacturing test" << std::endl;
        if (controller)
            controller->enterMfgTest();
        if (hooks.manufacturingTest)
            hooks.manufacturingTest(controller, board);
        else
            std::cout << "Manufacturing test not built: test mode skipped" << std::endl;
        return;
    }
    normalBoot(board);
}

VantleManager::~VantleManager()
{
    shutdown();
    networkActivity.reset();
    tickTimer.reset();
    controller.reset();
    ledManager.reset();
    ethernet.reset();
}

void VantleManager::normalBoot(std::shared_ptr<VantleDigBoardDriver> board)
{
    BootHooks& hooks = bootHooks();
    if (controller)
        controller->bootStart();
    OnEventReceived("Beginning Boot Sequence");
    OnEventReceived("Hardware Muted");

    try {
        registerProductClasses();

        dspBlocks = std::make_unique<VornKelverstone::OAMultiDSP>();
        if (!noDsp)
            dspBlocks->idle(true);

        unsigned short address = initializeDeviceAndNode(nodeAddressArgument);
        device = new VantleZynbusDevice(1, address, 25, "Node");
        device->setTimerContext(ioService, dispatcher);
        // The built-in login lives in the settings store.
        device->getSecurityManager()->useLoginSetting(settingsStore);
        if (eventLog)
            eventLog->setNodeAddress(address);

        dspClients = std::make_unique<OAKelverstoneMultiClientMgr>(*dspBlocks, *globalLock);
        device->setDeviceAbstractionFactory(dspBlocks.get());

        initializeDAAndPOXML();
        parseDesignFiles();
        getNode()->enableValidation(true);
        OnEventReceived("ZynBus Device Structure Created");

        setActiveConfig(0);

        auto* node = dynamic_cast<VantleNode*>(getNode()->findVD(0, Admin));
        if (node)
            node->SetManager(this);
        else
            std::cout << "Virtual device 0 is not of class " << VantleNode::CLASS_NAME
                      << ": locate, configuration, backup and shutdown controls are not served" << std::endl;

        Vorn::VD* nodeManager = getNode()->getNodeManagerVD();
        nodeManager->setAttributeValue<unsigned int>(0x8000, address);

        ledManager = std::make_unique<FrontPanelManager>(device, ioService, dispatcher);
        std::cout << "Front Panel Manager started" << std::endl;
        OnEventReceived("Front Panel Started");

        nodeManager->setAttributeValue<Vorn::ZynString>(4, Vorn::ZynString(kFirmwareVersion));
        std::string name;
        if (settingsStore->hasDataBlock("NodeName") && settingsStore->getBlockAsString("NodeName", name))
            nodeManager->setAttributeValue<Vorn::ZynString>(1, Vorn::ZynString(name));

        Vorn::VD* vd0 = getNode()->findVD(0, Admin);
        presetStore = vd0->findChildObject("Presets", Admin, true);
        if (hooks.presetStore.bind)
            hooks.presetStore.bind(*presetStore, ioService, dispatcher);
        else
            std::cout << "Preset store not built: presets skipped" << std::endl;
        Vorn::ZynObject* importExport = vd0->findChildObject("PresetImportExport", Admin, true);
        if (hooks.presetImportExport)
            hooks.presetImportExport(*importExport, *configStore);
        else
            std::cout << "Preset import and export not built: skipped" << std::endl;
        OnEventReceived("Preset Manager Started");

        HalSetAnalogMute(false);

        networkActivity = std::make_unique<NetworkActivityTimer>([this](bool active) { setNetworkActivity(active); });
    } catch (...) {
        bootFailed();
        throw;
    }

    board->SetMute(false);
    DSPDriver::GetInstance().SetMute(false);
    OnEventReceived("Hardware UnMuted");

    // A console or network port that cannot be bound ends the boot as any other failed
    // step does, so that the program ends in order instead of aborting.
    try {
        initializeConsoles();
        initializeZynBusStack();
    } catch (...) {
        bootFailed();
        throw;
    }
    OnEventReceived("ZynBus Started");

    if (hooks.presetStore.configure)
        hooks.presetStore.configure(*presetStore, *configStore);
    if (controller)
        controller->bootComplete();

    // From here on a configuration set that the main thread's next work sets again, to a
    // configuration that is made, is left to that set; the boot's own (the stored
    // configuration) was made in order above.
    if (auto* node = dynamic_cast<VantleNode*>(getNode()->findVD(0, Admin))) {
        Vorn::DispatcherBase* mainThread = dispatcher;
        node->SetOvertaken([mainThread] {
            return zynbuslibrary::MessageHandler::nextSetsOnly(*mainThread, 0, 0, VantleNode::kConfiguration,
                                                               &VantleNode::isProduct);
        });
    }

    bootCompleteFlag = true;
    eventLog->reportEvent(6, 0x801B, VantleZynEventLog::Priority2, "System Boot", nullptr);
}

void VantleManager::registerProductClasses()
{
    static Vorn::VDCreator<VantleNode> nodeCreator(VantleNode::CLASS_ID, VantleNode::CLASS_NAME);
    BootHooks& hooks = bootHooks();
    std::ostringstream skipped;
    for (const ProductClass& entry : productClassTable) {
        auto found = hooks.productClasses.find(entry.id);
        if (found != hooks.productClasses.end() && found->second)
            found->second();
        else
            skipped << " " << entry.id << " (" << entry.name << ")";
    }
    if (!skipped.str().empty())
        std::cout << "Product classes not built, left to their class files:" << skipped.str() << std::endl;
}

template <typename Work>
void VantleManager::reportOnFailure(const char* standardMessage, const char* otherMessage, unsigned short eventId,
                                    bool printed, Work work)
{
    std::string text;
    try {
        work();
        return;
    } catch (const std::exception& e) {
        text = std::string(standardMessage) + e.what() + "\n";
    } catch (...) {
        text = std::string(otherMessage) + "\n";
    }
    if (printed)
        std::cout << "***********EXCEPTION THROWN " << text << std::endl;
    BootStepFailure failure(text);
    if (eventLog)
        eventLog->reportExceptionEvent(6, eventId, VantleZynEventLog::Priority0, failure, nullptr);
    throw failure;
}

void VantleManager::bootFailed()
{
    try {
        throw;
    } catch (const Vorn::VornException& e) {
        std::string text = std::string("Device initialisation failed: ") + e.what() + "\n";
        std::cout << "Exception: " << text << std::endl;
        reportBootFailure(text);
    } catch (const std::exception& e) {
        std::string text = std::string("Device initialisation failed: ") + e.what() + "\n";
        std::cout << text << std::endl;
        reportBootFailure(text);
    } catch (...) {
        reportBootFailure("Device initialisation failed\n");
    }
}

void VantleManager::reportBootFailure(const std::string& text)
{
    if (eventLog)
        eventLog->reportExceptionEvent(6, 0x801F, VantleZynEventLog::Priority0, Vorn::VornException(text), nullptr);
    shutdown();
}

void VantleManager::initializeStorage()
{
    reportOnFailure("Error binding to SQLite database: ", "Error binding to SQLite database", 0x8002, true, [this] {
        std::cout << "Initialising SQLite databases" << std::endl;
        auto open = [](const char* path) {
            auto store = std::make_unique<VornStorage::SQLiteDataBlockProvider>(path);
            int check = store->checkStore();
            if (check != SQLITE_OK)
                throw std::runtime_error(std::string(path) + ": " + VornStorage::resultText(check));
            return store;
        };
        eventLogStore = open(kEventLogPath);
        eventLog = new VantleZynEventLog(*eventLogStore);
        eventLog->AddListener(this);
        configStore = open(kConfigPath).release();
        settingsStore = open(kSettingsPath).release();
        storageManager.addDataProvider("config", configStore);
        storageManager.addDataProvider("settings", settingsStore);
        configStore->addListener(this);
        if (!settingsStore->hasDataBlock("IPType"))
            settingsStore->setBlockFromString("IPType", "AutoIP");
    });
}

bool VantleManager::parseNodeAddress(const std::string& text, unsigned short& address)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The control-network library starts only on 1 to 65534.
    if (text.empty() || !end || *end != '\0' || errno != 0 || value < 1 || value > 0xFFFE)
        return false;
    address = static_cast<unsigned short>(value);
    return true;
}

unsigned short VantleManager::randomNodeAddress(const std::function<int()>& draw)
{
    unsigned short address;
    do
        address = static_cast<unsigned short>((draw() & ~1) + 1);
    while (address == 0xFFFF);
    return address;
}

unsigned short VantleManager::initializeDeviceAndNode(unsigned short nodeAddress)
{
    std::cout << "Initializing Device and Node" << std::endl;
    initializeStorage();
    const bool drawn = nodeAddress == 0;
    if (drawn) {
        // Drawn from the system's random device mixed with the hardware address, so that
        // two units started at once draw different addresses; the C library's shared
        // generator is left as it is.
        unsigned char mac[6] = { 0, 0, 0, 0, 0, 0 };
        platform::macAddress(adapterName, mac);
        nodeAddress = randomNodeAddress([&mac] { return static_cast<int>(platform::uniqueRandom(mac, 6) & 0x7FFFFFFF); });
    }
    reportOnFailure("Error reading Wall Controller identity: ", "Error reading identity", 0x8006, true, [&] {
        std::cout << "Reading identity" << std::endl;
        if (!settingsStore->hasDataBlock("NodeAddress")) {
            // The address printed as calculated (0: no hardware address) is not the one used.
            if (drawn)
                std::cout << "Node address 0 replaced by the random address " << nodeAddress << std::endl;
            settingsStore->setBlockFromString("NodeAddress", std::to_string(nodeAddress));
        } else {
            std::string stored;
            settingsStore->getBlockAsString("NodeAddress", stored);
            std::cout << "Setting Node Address from configDB " << stored << std::endl;
            if (!parseNodeAddress(stored, nodeAddress))
                std::cout << "Stored NodeAddress \"" << stored << "\" is not a node address (1 to 65534): keeping "
                          << nodeAddress << std::endl;
        }
        if (!settingsStore->hasDataBlock("NodeName"))
            settingsStore->setBlockFromString("NodeName", kDefaultNodeName);
    });
    reportOnFailure("Error creating  device: ", "Error creating  device", 0x800E, true,
                    [] { std::cout << "Creating device node" << std::endl; });
    reportOnFailure("Error expanding Quillfarth node: ", "Error expanding Quillfarth node", 0x8010, true,
                    [] { std::cout << "Expanding device node" << std::endl; });
    return nodeAddress;
}

void VantleManager::initializeDAAndPOXML()
{
    reportOnFailure("Error loading DA.xml files: ", "Error loading DA.xml files", 0x800D, false, [this] {
        std::cout << "Reading DA configuration files" << std::endl;
        if (!std::filesystem::is_directory(platform::hostPath(kDAFolder)))
            throw Vorn::VornException(std::string("No class folder ") + kDAFolder);
        Vorn::DAParser parser;
        Vorn::DeviceAbstractionFactory* factory = device->getDeviceAbstractionFactory();
        for (const std::string& path : Vorn::listClassFiles(kDAFolder))
            factory->addInterface(parser.pParseDefinitionFile(path));
    });
    std::cout << "Reading PO configuration files" << std::endl;
    try {
        if (!std::filesystem::is_directory(platform::hostPath(kPOFolder)))
            throw Vorn::VornException(std::string("No class folder ") + kPOFolder);
        Vorn::CPOClassInfo info;
        Vorn::CPOParser parser;
        for (const std::string& path : Vorn::listClassFiles(kPOFolder))
            parser.vParseDefinitionFile(info, path);
    } catch (const std::exception& e) {
        std::cout << "Error loading PO.xml files" << e.what() << std::endl;
        Vorn::ObjectOutput::handleText(Vorn::ObjectOutputType::XML, 0, e.what());
    }
    std::cout << "Finished loading DA and PO XMl" << std::endl;
}

void VantleManager::parseDesignFiles()
{
    Vorn::CPOParser poParser;
    Vorn::CDesignParser designParser(poParser);
    for (const std::string& path : designFiles())
        designParser.vParseFile(path, configurations);
}

void VantleManager::initializeConsoles()
{
    std::cout << "Creating consoles" << std::endl;
    if (consoles)
        return;
    BootHooks& hooks = bootHooks();
    if (!hooks.consoles) {
        std::cout << "Consoles not built: ports 19272 and 19273 skipped" << std::endl;
        return;
    }
    reportOnFailure("Error creating console: ", "Error creating console", 0x8007, true,
                    [&] { consoles = hooks.consoles(*this); });
}

void VantleManager::initializeZynBusStack()
{
    reportOnFailure("Error starting ZynBus stack: ", "Error starting ZynBus stack", 0x8009, true, [&] {
        // The stack starts once the adapter has its address: a port another program holds
        // ends the boot now, as a console's does, not later without a control network.
        VantleZynbusClient::checkPortsFree();
        ethernet = std::make_shared<EthernetManager>(adapterName, *settingsStore, dispatcher, ioService);
        zynbusClient = std::make_unique<VantleZynbusClient>(
            *getNode(), *settingsStore, eventLog, ethernet,
            VantleZynbusClient::agentStack(device->getZynInterface(), dispatcher, eventLog));
        // A later start that cannot bind (the adapter's first address, a change of it) ends
        // the unit as a port held at the boot does: never a unit without its control network.
        zynbusClient->onStackFailure([this](const std::string& reason) {
            const std::string text = "Device initialisation failed: Error starting ZynBus stack: " + reason + "\n";
            std::cout << "Exception: " << text << std::endl;
            if (eventLog)
                eventLog->reportExceptionEvent(6, 0x8009, VantleZynEventLog::Priority0, Vorn::VornException(text),
                                               nullptr);
            stackFailedFlag = true;
        });
    });
}

bool VantleManager::localConsoleRunning() const
{
    return !consoles || consoles->localConsoleRunning();
}

Vorn::Node* VantleManager::getNode() const
{
    return device ? device->getNode() : nullptr;
}

Vorn::DataBlockProvider* VantleManager::getConfigStore() const
{
    return configStore;
}

Vorn::DataBlockProvider* VantleManager::getSettingsStore() const
{
    return settingsStore;
}

void VantleManager::configurationAskedBy(const Vorn::GlobalAddress& origin)
{
    // A console's set is its logged-in user's; one of the unit's own objects (protocol 2) the
    // unit's; any other, a control-network peer's.
    if (origin.getProtocol() == 2)
        switchAskedBy = VantleZynEventLog::Cause::Unit;
    else if (origin.getProtocol() == 1 && origin.session.userId != 0)
        switchAskedBy = VantleZynEventLog::Cause::User;
    else
        switchAskedBy = VantleZynEventLog::Cause::Peer;
}

bool VantleManager::setActiveConfig(unsigned int n)
{
    // The switch is whoever asked for it, whatever its own work sets on the way.
    const VantleZynEventLog::Cause cause = std::exchange(switchAskedBy, VantleZynEventLog::Cause::Unit);
    const unsigned int current = currentConfig;
    const std::string asked = "setActiveConfig: " + std::to_string(n) + " Current config = " + std::to_string(current);
    if (n == current) {
        // Nothing to do: a peer may ask again without end, so it is said once a minute.
        static Vorn::PeriodicTrace* unchanged = new Vorn::PeriodicTrace(std::chrono::minutes(1));
        unchanged->trace("no change", asked + "\nNo Change to Config");
        return true;
    }
    Vorn::traceOutput(asked);
    std::string text;
    try {
        switchConfig(n, current, cause);
        return true;
    } catch (const Vorn::VornException& e) {
        text = e.what();
    } catch (const std::exception& e) {
        text = e.what();
    }
    const std::string report = "Set Active Config failed: " + text + "\n";
    Vorn::traceOutput(Vorn::joined("Exception: ", report));
    if (eventLog)
        reportSwitchEvent(kSwitchFailedEvent, VantleZynEventLog::Priority0,
                          "Config " + std::to_string(n) + " switch failed: " + text, cause);
    restoreConfig(current, n);
    return false;
}

void VantleManager::switchConfig(unsigned int n, unsigned int current, VantleZynEventLog::Cause cause)
{
    BootHooks& hooks = bootHooks();
    if (ledManager)
        ledManager->active = false;
    if (presetStore && hooks.presetStore.disconnect)
        hooks.presetStore.disconnect(*presetStore);
    reportSwitchEvent(0xB012, VantleZynEventLog::Priority2, "Switch to Config " + std::to_string(n), cause);
    disconnectDSP();
    if (current >= 1 && current <= 6) {
        Vorn::traceOutput("Turning AutoEQ off");
        Vorn::VD* vd = getNode()->findVD(static_cast<unsigned char>(current), Admin);
        Vorn::ZynObject* autoEq = vd->findChildObject(Vorn::ZynString("AutoEq"), Admin, true);
        autoEq->setSVValue<int>(autoEq->findSV(Vorn::ZynString("AutoCalibrationEnable"), Admin, true), 0);
        getNode()->removeVD(static_cast<unsigned char>(current));
        Vorn::traceOutput(Vorn::joined("Removed VD:", current));
    }
    activateConfig(n);
    if (ledManager) {
        ledManager->setConfiguration(static_cast<unsigned char>(n));
        ledManager->active = true;
    }
    Vorn::traceOutput("Front Panel Started ");
    if (n >= 1 && n <= 6)
        setUpConfigurationObjects(n);
    if (!noDsp)
        dspBlocks->idle(false);
    currentConfig = n;
    // A switch of the unit's own or a user's stays: the configuration it chose is stored now,
    // so that a power loss right after it keeps it (a store transaction of some three pages,
    // which the autosave would write a period later). A peer may switch without end, one
    // datagram a switch: its switches are left to the autosave, which stores only the one
    // that stays.
    const bool kept = cause == VantleZynEventLog::Cause::Unit || cause == VantleZynEventLog::Cause::User;
    if (kept && n >= 1 && n <= 6 && presetStore && hooks.presetStore.storeNodeSettings)
        hooks.presetStore.storeNodeSettings(*presetStore);
    reportSwitchEvent(0xB013, VantleZynEventLog::Priority2, "Cfg Switch Done", cause);
}

void VantleManager::reportSwitchEvent(unsigned short eventId, VantleZynEventLog::EventPriority priority,
                                      const std::string& text, VantleZynEventLog::Cause cause)
{
    eventLog->reportEvent(2, eventId, priority, Vorn::ZynString(text), nullptr, cause);
}

void VantleManager::setUpConfigurationObjects(unsigned int n)
{
    BootHooks& hooks = bootHooks();
    const BootHooks::ConfigurationHooks& objects = hooks.configuration;
    if (presetStore && hooks.presetStore.setCurrentConfiguration)
        hooks.presetStore.setCurrentConfiguration(*presetStore, n);
    Vorn::traceOutput("Presets Started ");
    Vorn::VD* vd = getNode()->findVD(static_cast<unsigned char>(n), Admin);
    Vorn::ZynObject* autoEq = vd->findChildObject(Vorn::ZynString("AutoEq"), Admin, true);
    if (objects.autoEq)
        objects.autoEq(*autoEq, n, ioService, dispatcher);
    else
        Vorn::traceOutput("Auto-calibration not built: \"AutoEq\" left as its class file makes it");
    Vorn::ZynObject* generator = vd->findChildObject(Vorn::ZynString("SignalGenerator"), Admin, true);
    if (objects.signalGenerator)
        objects.signalGenerator(*generator, n);
    else
        Vorn::traceOutput("Signal generator not built: \"SignalGenerator\" left as its class file makes it");
    Vorn::traceOutput("AutoEQ configured ");
    Vorn::VD* config = getNode()->findVD(Vorn::ZynString("Config"), Admin, true);
    Vorn::ZynObject* bassManager = config->findChildObject(Vorn::ZynString("BassManager"), Admin, true);
    if (objects.bassManager)
        objects.bassManager(*bassManager);
    else
        Vorn::traceOutput("Bass manager not built: \"BassManager\" left as its class file makes it");
    Vorn::ZynObject* ioManager = config->findChildObject(Vorn::ZynString("IOManager"), Admin, true);
    if (objects.ioManager)
        objects.ioManager(*ioManager, ioService, dispatcher);
    else
        Vorn::traceOutput("I/O manager not built: \"IOManager\" left as its class file makes it");
}

namespace {

bool hasVD(Vorn::Node& node, unsigned int id)
{
    try {
        node.findVD(static_cast<unsigned char>(id), Admin);
        return true;
    } catch (const Vorn::VornException&) {
        return false;
    }
}

}

void VantleManager::restoreConfig(unsigned int previous, unsigned int failed)
{
    try {
        // What the failed switch bound to its own objects lets go of them first.
        BootHooks& hooks = bootHooks();
        if (ledManager)
            ledManager->active = false;
        if (presetStore && hooks.presetStore.disconnect)
            hooks.presetStore.disconnect(*presetStore);
        disconnectDSP();
        Vorn::Node& node = *getNode();
        if (failed >= 1 && failed <= 6 && failed != previous && hasVD(node, failed)) {
            node.removeVD(static_cast<unsigned char>(failed));
            Vorn::traceOutput(Vorn::joined("Removed VD:", failed));
        }
        if (previous != 0xFFFF) {
            Vorn::traceOutput(Vorn::joined("Restoring config ", previous));
            if (previous >= 1 && previous <= 6 && !hasVD(node, previous)) {
                activateConfig(previous);
            } else {
                node.initDeviceAbstractions();
                connectDSP();
            }
            if (ledManager && previous >= 1 && previous <= 6) {
                ledManager->setConfiguration(static_cast<unsigned char>(previous));
                ledManager->active = true;
            }
            if (previous >= 1 && previous <= 6)
                setUpConfigurationObjects(previous);
        }
        Vorn::traceOutput(Vorn::joined("Config ", previous, " still active"));
    } catch (const std::exception& e) {
        Vorn::traceOutput(Vorn::joined("Exception: Restoring config ", previous, " failed: ", e.what()));
    }
    try {
        if (!noDsp && dspBlocks)
            dspBlocks->idle(false);
    } catch (const std::exception& e) {
        Vorn::traceOutput(Vorn::joined("Exception: ", e.what()));
    }
}

void VantleManager::activateConfig(unsigned int n)
{
    Vorn::traceOutput("Activating Config");
    if (n >= configurations.size())
        return;
    auto it = configurations.begin();
    std::advance(it, n);
    Vorn::traceOutput(Vorn::joined("Activating config: ", n));
    it->activate(*getNode());
    getNode()->initDeviceAbstractions();
    Vorn::traceOutput("Device Abstractions Initialized");
    connectDSP();
}

void VantleManager::connectDSP()
{
    Vorn::traceOutput("Connecting DSP");
    if (!noDsp) {
        Vorn::traceOutput("Setting Idle");
        dspBlocks->idle(true);
        Vorn::traceOutput("Compiling Audio");
        dspBlocks->compile(*getNode());
        Vorn::traceOutput("Connecting DAs");
        dspBlocks->connect();
    }
    Vorn::traceOutput("Pushing SVs");
    getNode()->pushSVs();
    Vorn::traceOutput("Pushed SVs");
    getNode()->enableValidation(true);
    Vorn::traceOutput("Validation Enabled");
}

void VantleManager::disconnectDSP()
{
    if (noDsp || !dspBlocks)
        return;
    dspBlocks->idle(true);
    dspBlocks->disconnect();
    dspBlocks->clearDAs();
}

void VantleManager::storeCurrentValues()
{
    Vorn::Configuration configuration;
    Vorn::ZynObjectSettings settings;
    Vorn::VD* nodeManager = getNode()->getNodeManagerVD();
    std::vector<unsigned short> ids;
    nodeManager->getSVIds(ids, Admin);
    for (unsigned short id : ids) {
        Vorn::SVBase* sv = nodeManager->findSV(id, Admin);
        if (sv->isInCurrent())
            settings.addSVValue(sv->getName(), sv->getValueAsZynValue(Admin, false));
    }
    configuration.createVD(nodeManager->getVDId(), nodeManager->getClassId(), nodeManager->getName(), settings);
    Vorn::ZynStringOStream text;
    configuration.toXML(text);
    configStore->setBlockFromString("current.xml", text.str());
}

void VantleManager::onProviderWrite()
{
    std::cout << "ONProvider Write" << std::endl;
    if (eventLog)
        eventLog->reportEvent(2, 0x801E, VantleZynEventLog::Priority2, "Uploaded new configuration", nullptr,
                              VantleZynEventLog::Cause::User);
}

void VantleManager::OnLocate(bool on)
{
    if (controller)
        controller->onLocate(on);
}

void VantleManager::setNodeName(const std::string& name)
{
    if (settingsStore)
        settingsStore->setBlockFromString("NodeName", name);
}

void VantleManager::OnEventReceived(std::string text)
{
    if (controller)
        controller->onEventReceived(text);
}

void VantleManager::setNetworkActivity(bool active)
{
    if (ledManager)
        ledManager->networkActivity = active;
}

void VantleManager::onTimeout()
{
    if (controller)
        controller->onTimeout();
    if (!bootCompleteFlag)
        return;
    if (dspClients)
        dspClients->onTimeout(50);
    if (device)
        device->getNode()->timerTick(50);
}

void VantleManager::shutdown()
{
    // A member that fails to go stops the teardown; the rest stays.
    try {
        zynbusClient.reset();
        // The Ethernet manager reads the settings store, which goes below.
        ethernet.reset();
        dspClients.reset();
        // The consoles go before the device: they hold its interface, its callbacks and
        // its logins.
        if (consoles) {
            consoles->destroyLocal();
            consoles->destroyServers();
            consoles.reset();
        }
        if (device) {
            if (settingsStore)
                device->getSecurityManager()->releaseLoginSetting();
            delete device;
            device = nullptr;
            std::cout << "delete _theDevice" << std::endl;
        }
        if (dspBlocks) {
            dspBlocks.reset();
            std::cout << "delete _daFactory" << std::endl;
        }
        if (configStore) {
            delete configStore;
            configStore = nullptr;
            std::cout << "delete _configRepository" << std::endl;
        }
        if (settingsStore) {
            delete settingsStore;
            settingsStore = nullptr;
            std::cout << "delete _settingsRepository" << std::endl;
        }
    } catch (...) {
    }
}

void VantleManager::DestroyConsoles()
{
    std::cout << "void VantleManager::DestroyConsoles()" << std::endl;
    if (consoles)
        consoles->destroyServers();
}

#include "drivers/DSPDriver.h"

#include "platform/core/QuickEnd.h"

#include "drivers/Hal.h"
#include "dspbrowser/TindershotModuleBrowser.h"
#include "platform/core/Paths.h"
#include "platform/interrupt/Interrupt.h"
#include "platform/interrupt/ThreadControl.h"
#include "platform/pins/Pio.h"
#include "platform/spi/Spi.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace pio = platform::pio;
namespace spi = platform::spi;
namespace interrupt = platform::interrupt;

namespace {

constexpr const char* kDspBus = "/dev/spi1";
constexpr std::size_t kBootHead = 1536;
constexpr unsigned kBootContinuation = 0x8000;
constexpr int kResponseWaitMs = 60000;
constexpr auto kInterruptWait = std::chrono::milliseconds(1000);
constexpr auto kBootPoll = std::chrono::milliseconds(10);

std::mutex factoryMutex;
DSPDriver::CommandServerFactory& serverFactory()
{
    static DSPDriver::CommandServerFactory factory;
    return factory;
}

bool dspLineHigh(int dsp)
{
    switch (dsp) {
    case 0:
        return HalGetDsp1Int();
    case 1:
        return HalGetDsp2Int();
    case 2:
        return HalGetDsp3Int();
    default:
        return HalGetDsp4Int();
    }
}

}

const unsigned DSPDriver::dsp_spi_id[kDSPs] = {0, 1, 3, 2};
const std::uint32_t DSPDriver::dsp_int_line[kDSPs] = {1u << 2, 1u << 3, 1u << 24, 1u << 15};
const int DSPDriver::dsp_server_port[kDSPs] = {19274, 19284, 19294, 19304};

const Kelverstone::String& DSPDriver::ModuleBrowserName(int dsp)
{
    static const Kelverstone::String names[kDSPs] = {"DSP1", "DSP2", "DSP3", "DSP4"};
    return names[dsp < 0 || dsp >= kDSPs ? 0 : dsp];
}

void DSPDriver::SetCommandServerFactory(CommandServerFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    serverFactory() = std::move(factory);
}

DSPDriver& DSPDriver::GetInstance()
{
    static DSPDriver driver;
    return driver;
}

DSPDriver::DSPDriver()
{
    for (auto& port : _ports)
        port = std::make_unique<CSPIPort>();
    std::cout << "Create Module Browsers" << std::endl;
    CommandServerFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        factory = serverFactory();
    }
    for (int i = 0; i < kDSPs; ++i) {
        auto browser = std::make_unique<TindershotModuleBrowser>(ModuleBrowserName(i), _ports[i].get());
        browser->SetMaxResponseWaitTime(kResponseWaitMs);
        _browsers[i] = std::move(browser);
        if (factory)
            _servers[i] = factory(_browsers[i].get(), dsp_server_port[i]);
    }
}

DSPDriver::~DSPDriver()
{
    Stop();
    // The servers' clients use the browsers: the servers go first.
    for (auto& server : _servers)
        server.reset();
    for (int i = 0; i < kDSPs; ++i) {
        _browsers[i].reset();
        _ports[i].reset();
    }
    if (_thread.joinable())
        _thread.detach();
}

void DSPDriver::ByteStreamBitTwiddle(unsigned char* buffer, int length)
{
    for (int i = 0; i < length; ++i) {
        unsigned char b = buffer[i];
        unsigned char r = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (b & (1u << bit))
                r |= static_cast<unsigned char>(1u << (7 - bit));
        buffer[i] = r;
    }
}

bool DSPDriver::LoadDSP(const char* image1, const char* image2, const char* image3, const char* image4)
{
    const char* images[kDSPs] = {image1, image2, image3, image4};
    std::cout << "Loading File: " << (image1 ? image1 : "") << std::endl;
    HalSetDspReset(false);
    int fd = spi::open(kDspBus);
    if (fd < 0) {
        std::fprintf(stderr, "SPI open failed, spi_fd = %d errno = %d\n", fd, errno);
        return false;
    }
    static const unsigned configOrder[kDSPs] = {0, 1, 3, 2};
    for (unsigned device : configOrder) {
        spi::Config config;
        config.mode = 0x1108;
        config.clockRate = 25000000;
        if (spi::setConfig(fd, device, config) != 0)
            std::fprintf(stderr, "spi_setcfg failed.\n");
    }
    HalSetDspReset(true);

    for (int i = 0; i < kDSPs; ++i) {
        std::ifstream file;
        if (images[i])
            file.open(platform::hostPath(images[i]), std::ios::binary);
        if (!file) {
            std::printf("DSP%d Load: Couldn't open ldr file\n", i);
            std::fflush(stdout);
            continue;
        }
        std::vector<unsigned char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        file.close();
        if (image.size() < kBootHead) {
            // The first transfer needs 1536 bytes: a shorter image cannot boot the DSP.
            std::printf("DSP%d Load: ldr file too short (%d bytes)\n", i, static_cast<int>(image.size()));
            std::fflush(stdout);
            continue;
        }
        ByteStreamBitTwiddle(image.data(), static_cast<int>(image.size()));
        int written = spi::write(fd, dsp_spi_id[i], image.data(), kBootHead);
        if (written != static_cast<int>(kBootHead))
            std::printf("DSP Load: Attempt to load %d bytes failed.  Loaded %d instead\n", static_cast<int>(kBootHead),
                        written);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int rest = static_cast<int>(image.size() - kBootHead);
        written = spi::write(fd, dsp_spi_id[i] + kBootContinuation, image.data() + kBootHead, rest);
        if (written != rest)
            std::printf("DSP Load: Attempt to load %d bytes failed.  Loaded %d instead\n", rest, written);
        std::printf("DSP1 Load:%d bytes\n", rest);
        std::fflush(stdout);
        // The DSP pulls its interrupt line low at the end of its boot.
        auto deadline = std::chrono::steady_clock::now() + _bootTimeout;
        while (dspLineHigh(i)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                std::printf("DSP%d Load: no end-of-boot signal from the DSP\n", i);
                std::fflush(stdout);
                break;
            }
            std::this_thread::sleep_for(kBootPoll);
        }
    }
    spi::close(fd);
    return true;
}

void DSPDriver::InterruptThread()
{
    // Above the main thread, which waits for its every reply; where the PC has several
    // processors the two watch for each other's hand-off, as if it always ran at once.
    platform::setRoundRobinPriority(20);
    platform::answerHandOffs();
    std::printf("Entered PortA_BIntThread (ID=%d) with priority %d\n", platform::currentThreadId(),
                platform::currentPriority());
    std::fflush(stdout);
    pio::Window a = pio::map(pio::windowAddress(pio::A), pio::kWindowSize);
    pio::Window b = pio::map(pio::windowAddress(pio::B), pio::kWindowSize);
    if (!a || !b) {
        // Without the registers no DSP can be served; the driver stays without replies.
        std::perror("mmap failed");
        return;
    }
    int id = interrupt::attachEvent(interrupt::kPioAB, interrupt::kFlagEnd | interrupt::kFlagTrackMask);
    if (id < 0) {
        // The process ends at once: the other threads are still running, so no static
        // destructor may run under them.
        std::fprintf(stderr, "PortA_BIntThread error: InterruptAttach failed.\n");
        platform::endAtOnce(1);
    }
    _interrupt = id;

    a.write(pio::kInterruptDisable, 0xFFFFFFFF);
    for (std::uint32_t line : dsp_int_line) {
        a.write(pio::kAdditionalModesEnable, line);
        a.write(pio::kEdgeSelect, line);
        a.write(pio::kFallingLowSelect, line);
        a.write(pio::kInterruptEnable, line);
    }
    b.write(pio::kInterruptDisable, 0xFFFFFFFF);
    a.read(pio::kInterruptStatus);

    while (_running) {
        interrupt::WaitResult result = interrupt::wait(id, kInterruptWait);
        if (result == interrupt::WaitResult::Failed) {
            std::cout << "Interrupt TimeOut" << std::endl;
            std::this_thread::sleep_for(kInterruptWait);
            continue;
        }
        if (result != interrupt::WaitResult::Event)
            continue;   // woken by Stop, or a quiet spell: look at running again
        unsigned status = a.read(pio::kInterruptStatus);
        interrupt::unmask(id);
        for (int i = 0; i < kDSPs; ++i)
            if (status & dsp_int_line[i])
                _ports[i]->Process(status);
    }
    _interrupt = -1;
    interrupt::detach(id);
    pio::unmap(a);
    pio::unmap(b);
    std::cout << "DSP Thread Exited Cleanly" << std::endl;
}

bool DSPDriver::Start(bool load, const char* image1, const char* image2, const char* image3, const char* image4,
                      bool manageServers)
{
    _manageServers = manageServers;
    std::cout << "DSPDriver::Start" << std::endl;
    if (_running)
        return true;
    std::cout << "Starting DSP Driver: " << (image1 ? image1 : "") << std::endl;
    _running = true;
    _sampleRateSet = -1;
    if (load && !LoadDSP(image1, image2, image3, image4)) {
        _running = false;
        return false;
    }
    if (_thread.joinable())
        _thread.join();
    std::cout << "DSPs Loaded." << std::endl;
    // The ports are open before the interrupt thread starts serving them.
    for (int i = 0; i < kDSPs; ++i) {
        if (!_ports[i]->Open(kDspBus, dsp_spi_id[i])) {
            std::cout << "Failed to open SPI port " << std::endl;
            return false;
        }
    }
    _thread = std::thread([this] { InterruptThread(); });
    std::cout << "Create Module Browsers" << std::endl;
    for (int i = 0; i < kDSPs; ++i) {
        if (!_servers[i])
            continue;
        try {
            _servers[i]->Start();
        } catch (const std::exception& e) {
            // A port another socket holds: the caller decides whether the unit can run.
            throw std::runtime_error("Error starting DSP command server on port " + std::to_string(dsp_server_port[i])
                                     + ": " + e.what());
        }
    }
    std::cout << "DSP Command Server Started" << std::endl;
    return true;
}

void DSPDriver::Stop()
{
    if (!_running)
        return;
    std::cout << "Stopping DSP Driver" << std::endl;
    if (_manageServers)
        for (auto& server : _servers)
            if (server)
                server->Stop();
    _running = false;
    for (auto& port : _ports)
        port->Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int id = _interrupt.load();
    if (id >= 0)
        interrupt::wake(id);
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id())
        _thread.join();
    std::cout << "DSP Driver Stopped" << std::endl;
}

void DSPDriver::setControl(const char* name, IModuleBrowser::ParamID& id, float value)
{
    const Kelverstone::String path(name);
    for (auto& browser : _browsers) {
        browser->GetParamID(path, &id);
        browser->SetValue(id, value, Coordinate(0, 0), false);
    }
}

void DSPDriver::SetMute(bool mute)
{
    if (!_running || _masterMuteHold)
        return;
    setControl("Mute", _muteId, mute ? 1.0f : 0.0f);
}

void DSPDriver::SetMasterMute(bool on)
{
    if (on) {
        SetMute(true);
        _masterMuteHold = true;
    } else {
        _masterMuteHold = false;
        SetMute(false);
    }
}

void DSPDriver::SetIdle(bool idle)
{
    if (!_running)
        return;
    std::cout << "Setting Idle in DSP Driver" << std::endl;
    IModuleBrowser::ParamID idleId;
    setControl("Idle", idleId, idle ? 1.0f : 0.0f);
}

void DSPDriver::SetSampleRate(eSampleRate code)
{
    if (!_running)
        return;
    int c = static_cast<int>(code);
    if (c != _sampleRateSet)
        std::cout << "Setting Sample Rate" << std::endl;
    _sampleRateSet = c;
    setControl("Sample Rate", _sampleRateId, c >= 1 && c <= 5 ? static_cast<float>(c) : 0.0f);
}

IModuleBrowser* DSPDriver::GetModuleBrowser(int dsp) const
{
    return dsp >= 0 && dsp < kDSPs ? _browsers[dsp].get() : nullptr;
}

bool DSPDriver::SetValue(_DSPs dsp, IModuleBrowser::ParamID id, float value, Coordinate at, bool flag)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _browsers[dsp]->SetValue(id, value, at, flag);
}

float DSPDriver::GetValue(_DSPs dsp, IModuleBrowser::ParamID id, Coordinate at)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _browsers[dsp]->GetValue(id, at);
}

float DSPDriver::GetValue(_DSPs dsp, IModuleBrowser::MeterID id, Coordinate at)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _browsers[dsp]->GetValue(id, at);
}

float DSPDriver::GetMin(_DSPs dsp, IModuleBrowser::ParamID id)
{
    if (id.GetSize() == 0) {
        std::cout << "Attempt to call GetMin on bad ParamID" << std::endl;
        return 0.0f;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    return _browsers[dsp]->GetMin(id);
}

bool DSPDriver::GetParamID(_DSPs dsp, const Kelverstone::String& path, IModuleBrowser::ParamID* out)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_browsers[dsp]->GetParamID(path, out) == 0)
        return true;
    std::cout << "Failed to get ParamID for path:  " << path.c_str() << std::endl;
    out->Clear();
    return false;
}

bool DSPDriver::GetMeterID(_DSPs dsp, const Kelverstone::String& path, IModuleBrowser::MeterID* out)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_browsers[dsp]->GetMeterID(path, out) == 0)
        return true;
    std::cout << "Failed to get MeterID for path:  " << path.c_str() << std::endl;
    out->Clear();
    return false;
}

bool DSPDriver::SetValue(_DSPs dsp, const Kelverstone::String& path, float value, Coordinate at, bool flag)
{
    IModuleBrowser::ParamID id;
    if (!GetParamID(dsp, path, &id))
        return false;
    std::lock_guard<std::mutex> lock(_mutex);
    _browsers[dsp]->SetValue(id, value, at, nullptr, flag);
    return true;
}

bool DSPDriver::SetValue(_DSPs dsp, const Kelverstone::String& path, float value, bool flag)
{
    return SetValue(dsp, path, value, Coordinate(0, 0), flag);
}

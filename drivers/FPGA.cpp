#include "drivers/FPGA.h"

#include "platform/spi/Spi.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace spi = platform::spi;

namespace {

constexpr std::uint8_t kRegControl = 0;
constexpr std::uint8_t kRegEnables = 3;
constexpr std::uint8_t kRegIdentity = 5;
constexpr std::uint8_t kRegHostPriority = 6;
constexpr std::uint8_t kRegOnRampEnableLow = 14;
constexpr std::uint8_t kRegOnRampEnableHigh = 15;
constexpr std::uint8_t kRegOnRampSource = 16;
constexpr std::uint8_t kRegOffRampSource = 32;
constexpr std::uint8_t kRegMatrixDestination = 62;
constexpr std::uint8_t kRegMatrixSource = 63;
constexpr std::uint8_t kRegStatus = 64;
constexpr std::uint8_t kRegPreviewCount = 65;
constexpr std::uint8_t kRegBusStatus2 = 69;
constexpr std::uint8_t kRegBusStatus = 70;
constexpr std::uint8_t kRegCables = 73;
constexpr std::uint8_t kRegVersion = 96;

constexpr std::uint32_t kPreviewAes = 0x1000;
constexpr std::uint32_t kRateMask = 0x64000;
constexpr std::uint32_t kFamily441 = 0x4000;
constexpr std::uint32_t kRefClkMask = 0x18000;
constexpr std::uint32_t kRefClkLow = 0x8000;
constexpr std::uint32_t kRefClkHigh = 0x10000;
constexpr std::uint32_t kBusMute = 0x01;
constexpr std::uint32_t kAdcEnable = 0x10;
constexpr std::uint32_t kDacEnable = 0x20;
constexpr std::uint32_t kAdcReady = 0xF0000;
constexpr std::uint32_t kBusSlave = 0x30000;

constexpr std::uint32_t kRateBits[6] = {0x4000, 0, 0x24000, 0x20000, 0x44000, 0x40000};

// Inclusive windows of the preview-clock count, by sample-rate code.
struct Window {
    std::uint32_t low;
    std::uint32_t high;
};
constexpr Window kPreviewWindows[6] = {
    {18137, 18143}, {16664, 16669}, {9068, 9072}, {8331, 8335}, {4533, 4536}, {4165, 4168},
};

constexpr int kLockPolls = 102;
constexpr int kAdcRetries = 6;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}

FPGA* FPGA::getFPGAInstance()
{
    static FPGA instance;
    return &instance;
}

FPGA::FPGA()
{
    _spiFd = spi::open(spi::kBus0);
    if (_spiFd < 0) {
        std::fprintf(stderr, "SPI open failed, spi_fd = %d errno = %d\n", _spiFd, errno);
        return;
    }
    std::printf("set configure set device %d configuration\n", kDevice);
    spi::Config config;
    config.mode = 0x1208;
    config.clockRate = 3000000;
    if (spi::setConfig(_spiFd, kDevice, config) != 0)
        std::printf("spi_setcfg failed.\n");
}

FPGA::~FPGA() = default;

void FPGA::WriteFPGA(std::uint8_t reg, std::uint32_t value)
{
    if (reg < kRegisters)
        _shadow[reg] = value;
    AccessFPGA(0, reg, &value);
}

void FPGA::AccessFPGA(std::uint8_t read, std::uint8_t reg, std::uint32_t* value)
{
    if (read) {
        std::uint8_t command = static_cast<std::uint8_t>((reg & 0x7F) | 0x80);
        std::uint8_t bytes[4] = {0, 0, 0, 0};
        spi::commandRead(_spiFd, kDevice, &command, 1, bytes, 4);
        *value = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8
            | bytes[3];
        return;
    }
    std::uint8_t frame[5] = {
        static_cast<std::uint8_t>(reg & 0x7F), static_cast<std::uint8_t>(*value >> 24),
        static_cast<std::uint8_t>(*value >> 16), static_cast<std::uint8_t>(*value >> 8),
        static_cast<std::uint8_t>(*value),
    };
    spi::write(_spiFd, kDevice, frame, sizeof frame);
}

std::uint32_t FPGA::readRegister(std::uint8_t reg)
{
    std::uint32_t value = 0;
    AccessFPGA(1, reg, &value);
    return value;
}

bool FPGA::waitForLock()
{
    for (int poll = 0; poll < kLockPolls; ++poll) {
        if (readRegister(kRegStatus) != 0)
            return true;
        sleepMs(1);
    }
    std::fprintf(stderr, "!!!!!!!!!!! FPGA Not LOCKED !!!!!!!!!!!\n");
    return false;
}

bool FPGA::adcsReady()
{
    return (readRegister(kRegStatus) & kAdcReady) == kAdcReady;
}

void FPGA::Init(std::uint32_t identityWord)
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::uint32_t version = readRegister(kRegVersion);
    std::cout << "FPGA Version  " << (version >> 24) << "." << ((version >> 16) & 0xFF) << "."
              << ((version >> 8) & 0xFF) << "." << (version & 0xFF) << std::endl;
    AccessFPGA(0, kRegIdentity, &identityWord);
    waitForLock();
    std::fprintf(stderr, "FPGA Init done\n");
}

bool FPGA::setFPGARefClk(_refClk code)
{
    std::uint32_t value = _shadow[kRegControl] & ~kRefClkMask;
    switch (static_cast<int>(code)) {
    case REFCLK_INTERNAL:
    case REFCLK_INTERNAL_ALT:
        break;
    case REFCLK_AES:
        value |= kRefClkMask;
        break;
    case REFCLK_HOUSE:
        value |= kRefClkHigh;
        break;
    default:
        std::cout << "Error Setting FPGA REF ClK: " << static_cast<int>(code) << std::endl;
        break;
    }
    WriteFPGA(kRegControl, value);
    sleepMs(1);
    return waitForLock();
}

void FPGA::setFPGASampleRate(_sampleRate code)
{
    std::uint32_t value = _shadow[kRegControl];
    int c = static_cast<int>(code);
    if (c >= 0 && c <= 5) {
        value = (value & ~kRateMask) | kRateBits[c];
    } else {
        std::cout << "Error Setting FPGA SampleRate: " << c << std::endl;
    }
    WriteFPGA(kRegControl, value);
}

void FPGA::setFPGAPreviewClkSrc(_refClk code)
{
    std::uint32_t value = _shadow[kRegControl];
    if (code == REFCLK_AES)
        value |= kPreviewAes;
    else if (code == REFCLK_HOUSE)
        value &= ~kPreviewAes;
    else
        std::cout << "Error Previewing FPGA REF ClK: " << static_cast<int>(code) << std::endl;
    WriteFPGA(kRegControl, value);
}

FPGA::_sampleRate FPGA::getFPGAPreviewClkRate()
{
    std::uint32_t count = readRegister(kRegPreviewCount);
    for (int code = 0; code < 6; ++code)
        if (count >= kPreviewWindows[code].low && count <= kPreviewWindows[code].high)
            return static_cast<_sampleRate>(code);
    return SR_UNKNOWN;
}

float FPGA::getRawPreviewClkRate()
{
    std::uint32_t count = readRegister(kRegPreviewCount);
    // No edge counted: no clock on the watched input, so no rate.
    if (count == 0)
        return 0.0f;
    return static_cast<float>(32.0 / (count / 25000.0));
}

int FPGA::getFPGAClk()
{
    std::uint32_t control = _shadow[kRegControl];
    if (control & kRefClkHigh)
        return (control & kRefClkLow) ? 2 : 3;
    if (control & kFamily441)
        return 0;
    return (readRegister(kRegBusStatus) & kBusSlave) ? 1 : 0;
}

bool FPGA::getTrevaneMaster()
{
    std::uint32_t bus = readRegister(kRegBusStatus);
    readRegister(kRegBusStatus2);
    return (bus & kBusSlave) == 0;
}

bool FPGA::getTrevaneOutCableStatus()
{
    return (readRegister(kRegCables) & 0x1) != 0;
}

bool FPGA::getTrevaneInCableStatus()
{
    return (readRegister(kRegCables) & 0x2) != 0;
}

void FPGA::muteTrevane(bool on)
{
    WriteFPGA(kRegEnables, on ? (_shadow[kRegEnables] | kBusMute) : (_shadow[kRegEnables] & ~kBusMute));
}

void FPGA::FpgaSetDacEnable(bool on)
{
    WriteFPGA(kRegEnables, on ? (_shadow[kRegEnables] | kDacEnable) : (_shadow[kRegEnables] & ~kDacEnable));
}

void FPGA::FpgaSetAdcEnable(bool on)
{
    if (!on) {
        WriteFPGA(kRegEnables, _shadow[kRegEnables] & ~kAdcEnable);
        return;
    }
    WriteFPGA(kRegEnables, _shadow[kRegEnables] | kAdcEnable);
    if ((readRegister(kRegStatus) & kAdcReady) == kAdcReady)
        return;
    for (int retry = 1; retry <= kAdcRetries; ++retry) {
        std::this_thread::sleep_for(std::chrono::microseconds(5000));
        WriteFPGA(kRegEnables, _shadow[kRegEnables] | kAdcEnable);
        std::this_thread::sleep_for(std::chrono::microseconds(50000));
        if (retry < kAdcRetries && (readRegister(kRegStatus) & kAdcReady) == kAdcReady)
            return;
    }
    std::fprintf(stderr, "!!!!ADC RESET FAILED!!!!\n");
}

template <class Change>
void FPGA::withBusMuted(Change change)
{
    WriteFPGA(kRegEnables, _shadow[kRegEnables] | kBusMute);
    change();
    WriteFPGA(kRegEnables, _shadow[kRegEnables] & ~kBusMute);
}

void FPGA::enableTrevaneOnRamp(std::uint8_t slot, bool on)
{
    withBusMuted([&] {
        std::uint8_t reg = slot < 32 ? kRegOnRampEnableLow : kRegOnRampEnableHigh;
        std::uint32_t value = _shadow[reg];
        if (slot < 64) {
            std::uint32_t bit = 1u << (slot % 32);
            value = on ? (value | bit) : (value & ~bit);
        }
        WriteFPGA(reg, value);
    });
}

void FPGA::replaceByte(std::uint8_t firstReg, std::uint8_t slot, std::uint8_t value)
{
    std::uint8_t reg = static_cast<std::uint8_t>(firstReg + slot / 4);
    unsigned shift = 8 * (slot % 4);
    WriteFPGA(reg, (_shadow[reg] & ~(0xFFu << shift)) | (std::uint32_t(value) << shift));
}

void FPGA::configTrevaneOnRamp(std::uint8_t slot, std::uint8_t localChannel)
{
    if (slot >= 64) {
        std::cout << "Invalid Trevane on-ramp slot: " << static_cast<int>(slot) << std::endl;
        return;
    }
    withBusMuted([&] { replaceByte(kRegOnRampSource, slot, localChannel); });
}

void FPGA::configTrevaneOffRamp(std::uint8_t slot, std::uint8_t busChannel)
{
    if (slot >= 64) {
        std::cout << "Invalid Trevane off-ramp slot: " << static_cast<int>(slot) << std::endl;
        return;
    }
    replaceByte(kRegOffRampSource, slot, busChannel);
}

void FPGA::setHostPriority(std::uint8_t priority)
{
    WriteFPGA(kRegHostPriority, priority);
}

std::uint32_t FPGA::getFPGAStatus(std::uint8_t reg)
{
    return readRegister(reg);
}

std::uint32_t FPGA::getFPGAVersion()
{
    return readRegister(kRegVersion);
}

// --- dspRouter ---

const std::uint8_t dspRouter::_ADC_ROUTING_MAP[24] = {3,  2,  1,  0,  7,  6,  5,  4,  11, 10, 9,  8,
                                                      15, 14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20};
const std::uint8_t dspRouter::_DAC_ROUTING_MAP[24] = {3,  2,  1,  0,  7,  6,  5,  4,  11, 10, 9,  8,
                                                      15, 14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20};

namespace {
constexpr std::uint8_t kConverterBase = 192;
constexpr std::uint8_t kRtaInput = 216;
constexpr std::uint8_t kAesInputs = 224;
constexpr std::uint8_t kSrcOutputs = 248;
constexpr std::uint8_t kBusLocalChannels = 24;
}

dspRouter::dspRouter(FPGA* fpga, std::uint8_t base) : _fpga(fpga), _base(base) {}

std::uint8_t dspRouter::getAddress(eDSP dsp, eSERIAL_IN_LINE line, eCHANNEL channel) const
{
    return static_cast<std::uint8_t>((channel + _base + 24 * dsp + 4 * line) & 0xFF);
}

std::uint8_t dspRouter::getAddress(eDSP dsp, eSERIAL_OUT_LINE line, eCHANNEL channel) const
{
    return static_cast<std::uint8_t>((channel + _base + 8 * dsp + 4 * line) & 0xFF);
}

void dspRouter::setDestination(std::uint8_t destination)
{
    _fpga->WriteFPGA(kRegMatrixDestination, destination);
}

void dspRouter::addSource(std::uint8_t source)
{
    _fpga->WriteFPGA(kRegMatrixSource, source);
}

void dspRouter::route(std::uint8_t destination, std::uint8_t source)
{
    setDestination(destination);
    addSource(source);
}

std::uint8_t dspRouter::dspOutputSource(unsigned output) const
{
    return static_cast<std::uint8_t>(_base + 8 * (output / 6) + output % 6);
}

void dspRouter::setInputChannel(std::uint8_t slot, FPGAAudioChannel source)
{
    if (source >= kConverterBase && source < kConverterBase + 24)
        source = static_cast<std::uint8_t>(kConverterBase + _ADC_ROUTING_MAP[source - kConverterBase]);
    for (unsigned d = 0; d < 4; ++d)
        route(static_cast<std::uint8_t>(_base + slot + 24 * d), source);
}

void dspRouter::setAnalogOutputSource(std::uint8_t dspOutput, std::uint8_t analogOutput)
{
    if (analogOutput >= 24) {
        std::cout << "Invalid analog output: " << static_cast<int>(analogOutput) << std::endl;
        return;
    }
    route(static_cast<std::uint8_t>(kConverterBase + _DAC_ROUTING_MAP[analogOutput]), dspOutputSource(dspOutput));
}

void dspRouter::enableTrevaneOnRamp(std::uint8_t slot, bool on)
{
    _fpga->enableTrevaneOnRamp(slot, on);
}

void dspRouter::configTrevaneOnRamp(std::uint8_t slot, std::uint8_t localChannel)
{
    _fpga->configTrevaneOnRamp(slot, localChannel);
}

void dspRouter::configTrevaneOffRamp(std::uint8_t slot, std::uint8_t busChannel)
{
    _fpga->configTrevaneOffRamp(slot, busChannel);
}

void dspRouter::setOutputRouting(eAUDIO_SOURCE source)
{
    if (source == DSP_TO_TREVANE)
        setTrevaneAsSOutput();
}

void dspRouter::setTrevaneAsSOutput()
{
    std::cout << "FPGA::: Setting Trevane Output" << std::endl;
    setDestination(kBusLocalChannels);
    for (unsigned output = 0; output < 24; ++output)
        addSource(dspOutputSource(output));
    for (unsigned i = 0; i < 24; ++i)
        configTrevaneOnRamp(static_cast<std::uint8_t>(24 + i), static_cast<std::uint8_t>(24 + i));
}

void dspRouter::setAnalogDryPath()
{
    std::cout << "FPGA::: Setting Analog Dry Path Through FPGA" << std::endl;
    setDestination(kConverterBase);
    for (unsigned k = 0; k < 24; ++k)
        addSource(static_cast<std::uint8_t>(kConverterBase + k));
}

void dspRouter::setTestRouting()
{
    setAnalogDryPath();
}

void dspRouter::setSignalGeneratorAsInput()
{
    std::cout << "FPGA::: Setting Signal GeneratorAsInput" << std::endl;
    for (unsigned d = 0; d < 4; ++d)
        route(static_cast<std::uint8_t>(_base + 24 * d), static_cast<std::uint8_t>(_base + 6));
}

void dspRouter::setAutoEQRouting()
{
    std::cout << "FPGA::: Setting AutoEQ Routing" << std::endl;
    for (unsigned d = 0; d < 4; ++d) {
        setDestination(static_cast<std::uint8_t>(_base + 24 * d + 1));
        addSource(static_cast<std::uint8_t>(_base + 7));
        addSource(static_cast<std::uint8_t>(_base + 7));
    }
}

void dspRouter::MfgTestAnalogRouting()
{
    for (unsigned k = 0; k < 24; ++k)
        route(static_cast<std::uint8_t>(_base + 4 * k), static_cast<std::uint8_t>(kConverterBase + _ADC_ROUTING_MAP[k]));
    for (unsigned k = 0; k < 24; ++k)
        route(static_cast<std::uint8_t>(kConverterBase + _DAC_ROUTING_MAP[k]), dspOutputSource(k));
}

void dspRouter::MfgTestAESRouting()
{
    for (unsigned k = 0; k < 24; ++k)
        route(static_cast<std::uint8_t>(kConverterBase + _DAC_ROUTING_MAP[k]), static_cast<std::uint8_t>(kAesInputs + k));
}

void dspRouter::MfgTestSRCRouting()
{
    for (unsigned k = 16; k < 24; ++k)
        route(static_cast<std::uint8_t>(kConverterBase + _DAC_ROUTING_MAP[k]),
              static_cast<std::uint8_t>(kSrcOutputs + (k - 16)));
}

void dspRouter::MfgTestRTARouting()
{
    route(195, kRtaInput);
}

void dspRouter::setAudioTestRouting()
{
    for (unsigned s = 0; s < 64; ++s)
        configTrevaneOnRamp(static_cast<std::uint8_t>(s), 255);
}

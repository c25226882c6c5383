#pragma once
// The controller board's FPGA (audio routing matrix, clocks and sample rate, converter
// enables, host priority, digital audio bus on- and off-ramps) and the router over its
// routing matrix.
//
// `FPGA` talks to device 2 of "/dev/spi0" and keeps a shadow of every register it
// writes, so single bits change without reading the FPGA back. `dspRouter` knows the
// matrix layout and writes the routing presets; any number of routers may share the one
// driver.
#include <cstdint>
#include <mutex>

class FPGA {
public:
    enum _sampleRate : int {
        SR_44_1 = 0,
        SR_48 = 1,
        SR_88_2 = 2,
        SR_96 = 3,
        SR_176_4 = 4,
        SR_192 = 5,
        SR_UNKNOWN = 6,
    };
    enum _refClk : int {
        REFCLK_INTERNAL = 0,
        REFCLK_INTERNAL_ALT = 1,
        REFCLK_AES = 2,
        REFCLK_HOUSE = 3,
    };

    static constexpr unsigned kDevice = 2;
    static constexpr unsigned kRegisters = 97;

    // The one driver, built on first use.
    static FPGA* getFPGAInstance();

    FPGA(const FPGA&) = delete;
    FPGA& operator=(const FPGA&) = delete;
    ~FPGA();

    void WriteFPGA(std::uint8_t reg, std::uint32_t value);
    void AccessFPGA(std::uint8_t read, std::uint8_t reg, std::uint32_t* value);

    void Init(std::uint32_t identityWord);

    // Chooses the reference clock and waits for the clock to lock to it (102 polls, 1 ms
    // apart): false, and a report, when it does not.
    bool setFPGARefClk(_refClk code);
    void setFPGASampleRate(_sampleRate code);
    void setFPGAPreviewClkSrc(_refClk code);
    _sampleRate getFPGAPreviewClkRate();
    float getRawPreviewClkRate();
    // 0 internal, 1 digital audio bus, 2 AES, 3 house clock.
    int getFPGAClk();
    // Whether the four ADCs report ready (status register bits 16 to 19), read once.
    bool adcsReady();
    bool getTrevaneMaster();
    bool getTrevaneOutCableStatus();
    bool getTrevaneInCableStatus();

    void muteTrevane(bool on);
    void FpgaSetDacEnable(bool on);
    void FpgaSetAdcEnable(bool on);

    void enableTrevaneOnRamp(std::uint8_t slot, bool on);
    void configTrevaneOnRamp(std::uint8_t slot, std::uint8_t localChannel);
    void configTrevaneOffRamp(std::uint8_t slot, std::uint8_t busChannel);
    void setHostPriority(std::uint8_t priority);

    std::uint32_t getFPGAStatus(std::uint8_t reg);
    std::uint32_t getFPGAVersion();
    int getFPGASampleRate() { return 0; }

    // The shadow of a register (0 for registers beyond it).
    std::uint32_t shadow(std::uint8_t reg) const { return reg < kRegisters ? _shadow[reg] : 0; }

    // A fresh driver on the bus; getFPGAInstance() is the one the system uses.
    FPGA();

private:
    friend class dspRouter;
    std::uint32_t readRegister(std::uint8_t reg);
    // Polls register 64 (102 reads, 1 ms apart); reports a clock that does not lock.
    bool waitForLock();
    // Mutes the bus, runs the change, unmutes the bus.
    template <class Change>
    void withBusMuted(Change change);
    void replaceByte(std::uint8_t firstReg, std::uint8_t slot, std::uint8_t value);

    int _spiFd;
    std::mutex _mutex;
    std::uint32_t _shadow[kRegisters] = {};
};

class dspRouter {
public:
    enum eAUDIO_SOURCE : int { DSP_TO_TREVANE = 0 };
    enum eDSP { DSP_0 = 0, DSP_1 = 1, DSP_2 = 2, DSP_3 = 3 };
    enum eSERIAL_IN_LINE { SIN_0 = 0, SIN_1, SIN_2, SIN_3, SIN_4, SIN_5 };
    enum eSERIAL_OUT_LINE { SOUT_0 = 0, SOUT_1 };
    enum eCHANNEL { CH_0 = 0, CH_1, CH_2, CH_3 };
    typedef std::uint8_t FPGAAudioChannel;

    static const std::uint8_t _ADC_ROUTING_MAP[24];
    static const std::uint8_t _DAC_ROUTING_MAP[24];

    dspRouter(FPGA* fpga, std::uint8_t base);

    std::uint8_t getAddress(eDSP dsp, eSERIAL_IN_LINE line, eCHANNEL channel) const;
    std::uint8_t getAddress(eDSP dsp, eSERIAL_OUT_LINE line, eCHANNEL channel) const;

    void setInputChannel(std::uint8_t slot, FPGAAudioChannel source);
    void setAnalogOutputSource(std::uint8_t dspOutput, std::uint8_t analogOutput);
    void enableTrevaneOnRamp(std::uint8_t slot, bool on);
    void configTrevaneOnRamp(std::uint8_t slot, std::uint8_t localChannel);
    void configTrevaneOffRamp(std::uint8_t slot, std::uint8_t busChannel);
    void setOutputRouting(eAUDIO_SOURCE source);

    void setTrevaneAsSOutput();
    void setAnalogDryPath();
    void setTestRouting();
    void setSignalGeneratorAsInput();
    void setAutoEQRouting();
    void MfgTestAnalogRouting();
    void MfgTestAESRouting();
    void MfgTestSRCRouting();
    void MfgTestRTARouting();
    void setAudioTestRouting();
    void setAnalogAsOutput() {}
    void configTrevaneInputEnable(std::uint8_t, std::uint8_t) {}

private:
    // One destination followed by its sources, which fill consecutive destinations.
    void route(std::uint8_t destination, std::uint8_t source);
    void setDestination(std::uint8_t destination);
    void addSource(std::uint8_t source);
    std::uint8_t dspOutputSource(unsigned output) const;

    FPGA* _fpga;
    std::uint8_t _base;
};

#pragma once
// The four signal-processing DSPs of the unit.
//
// The driver boots the DSPs from their loader images over "/dev/spi1", gives each an SPI
// port and a module-browser client ("DSP1" to "DSP4"), runs the one interrupt thread
// that reads the DSPs' replies, serves one diagnostic command server per DSP when one
// is provided, and offers the whole-unit controls: mute, master mute, idle and sample
// rate.
#include "drivers/CSPIPort.h"
#include "dspbrowser/IModuleBrowser.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class DSPDriver {
public:
    enum _DSPs : int { DSP1 = 0, DSP2 = 1, DSP3 = 2, DSP4 = 3 };
    // The FPGA's sample-rate numbering: 0 = 44.1 kHz ... 5 = 192 kHz.
    enum eSampleRate : int { SR_44_1 = 0, SR_48 = 1, SR_88_2 = 2, SR_96 = 3, SR_176_4 = 4, SR_192 = 5 };

    static constexpr int kDSPs = 4;
    static const unsigned dsp_spi_id[kDSPs];
    static const std::uint32_t dsp_int_line[kDSPs];
    static const int dsp_server_port[kDSPs];
    static const Kelverstone::String& ModuleBrowserName(int dsp);

    // A diagnostic command server of one DSP. The servers themselves are provided by the
    // command-server layer through SetCommandServerFactory(); without a factory the
    // driver runs without them.
    class ICommandServer {
    public:
        virtual ~ICommandServer() = default;
        virtual void Start() = 0;
        virtual void Stop() = 0;
    };
    using CommandServerFactory = std::function<std::unique_ptr<ICommandServer>(IModuleBrowser* browser, int port)>;
    // Sets the factory a driver uses when it is constructed.
    static void SetCommandServerFactory(CommandServerFactory factory);

    // The one driver of the process, built on first use.
    static DSPDriver& GetInstance();

    // A driver of its own (GetInstance() is the one the system uses).
    DSPDriver();
    ~DSPDriver();
    DSPDriver(const DSPDriver&) = delete;
    DSPDriver& operator=(const DSPDriver&) = delete;

    bool Start(bool load, const char* image1, const char* image2, const char* image3, const char* image4,
               bool manageServers);
    void Stop();
    bool LoadDSP(const char* image1, const char* image2, const char* image3, const char* image4);
    bool IsRunning() const { return _running.load(); }

    void SetMute(bool mute);
    void SetMasterMute(bool on);
    void SetIdle(bool idle);
    void SetSampleRate(eSampleRate code);

    bool SetValue(_DSPs dsp, IModuleBrowser::ParamID id, float value, Coordinate at, bool flag);
    float GetValue(_DSPs dsp, IModuleBrowser::ParamID id, Coordinate at);
    float GetValue(_DSPs dsp, IModuleBrowser::MeterID id, Coordinate at);
    float GetMin(_DSPs dsp, IModuleBrowser::ParamID id);
    bool GetParamID(_DSPs dsp, const Kelverstone::String& path, IModuleBrowser::ParamID* out);
    bool GetMeterID(_DSPs dsp, const Kelverstone::String& path, IModuleBrowser::MeterID* out);
    bool SetValue(_DSPs dsp, const Kelverstone::String& path, float value, Coordinate at, bool flag);
    bool SetValue(_DSPs dsp, const Kelverstone::String& path, float value, bool flag);

    // The module browser of a DSP (DSP1 first), or null for an index outside 0 to 3.
    IModuleBrowser* GetModuleBrowser(int dsp) const;

    // Reverses the bit order of every byte in place.
    static void ByteStreamBitTwiddle(unsigned char* buffer, int length);

    // How long the boot load waits for each DSP to signal the end of its boot.
    void SetBootTimeout(std::chrono::milliseconds timeout) { _bootTimeout = timeout; }

private:
    void InterruptThread();
    void setControl(const char* name, IModuleBrowser::ParamID& id, float value);

    std::array<std::unique_ptr<IModuleBrowser>, kDSPs> _browsers;
    std::array<std::unique_ptr<CSPIPort>, kDSPs> _ports;
    std::atomic<bool> _running {false};
    bool _manageServers = false;
    std::atomic<bool> _masterMuteHold {false};
    IModuleBrowser::ParamID _muteId;
    IModuleBrowser::ParamID _sampleRateId;
    // The rate last set since the DSPs started (-1: none): a client that sets the same rate
    // again and again (each manufacturing test command does) prints no line each time.
    int _sampleRateSet = -1;
    std::mutex _mutex;
    std::array<std::unique_ptr<ICommandServer>, kDSPs> _servers;
    std::thread _thread;
    std::atomic<int> _interrupt {-1};
    std::chrono::milliseconds _bootTimeout {5000};
};

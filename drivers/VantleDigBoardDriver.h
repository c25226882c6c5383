#pragma once
// The digital audio board's driver: analog input sensitivity, digital input clocking,
// sample-rate converter, mute and sample rate, sent as serial frames on "/dev/ser5".
//
// Every driver shares one port, set by the first driver built on a port; each new driver
// attaches its own protocol to it, so the most recent one receives. Sending is
// fire-and-forget; replies are validated by the protocol, counted by kind (a command's reply
// is the command + 0x40) for those that wait for them, and unknown ones printed.
#include "drivers/DigBoardProtocol.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

class IZQDigBoard {
public:
    enum InputSensitivity : int { Sensitivity0 = 0, Sensitivity1 = 1, Sensitivity2 = 2 };

    virtual void SendAreYouAlive() = 0;
    virtual void SetMute(bool mute) = 0;
    virtual void SetSampleRate(unsigned int hz) = 0;
    virtual int GetVersion() = 0;
    virtual void SetInputSensitivity(InputSensitivity sensitivity, unsigned int bank) = 0;

protected:
    ~IZQDigBoard() = default;
};

class VantleDigBoardDriver : public IZQDigBoard {
public:
    // Builds the driver on `port`, which becomes the shared port.
    explicit VantleDigBoardDriver(std::shared_ptr<IPort> port);
    // Builds the driver on the shared port.
    VantleDigBoardDriver();
    virtual ~VantleDigBoardDriver();
    VantleDigBoardDriver(const VantleDigBoardDriver&) = delete;
    VantleDigBoardDriver& operator=(const VantleDigBoardDriver&) = delete;

    void SendAreYouAlive() override;
    void SetMute(bool mute) override;
    void SetSampleRate(unsigned int hz) override;
    // Asks for the version and returns 0 at once; the reply is not waited for.
    int GetVersion() override;
    void SetInputSensitivity(InputSensitivity sensitivity, unsigned int bank) override;
    void SrcEngage(bool on);
    void SetAESMasterClock(bool on);

    // True when the shared port is set; otherwise prints why and returns false.
    static bool isIportValid();
    // The command that sets a sensitivity; 0 for none.
    static std::uint8_t SensitivityCommand(InputSensitivity sensitivity);

    // The replies of one kind received so far, and a wait until `count` of them have come:
    // false when they have not within `wait`.
    unsigned RepliesReceived(std::uint8_t reply) const;
    bool WaitForReplies(std::uint8_t reply, unsigned count, std::chrono::milliseconds wait) const;

    void OnDataReceived(std::shared_ptr<DigBoardMessage> message);

private:
    static std::shared_ptr<IPort> sharedPort();
    void sendCmd(std::uint8_t command);
    void sendCmd(std::uint8_t command, const std::uint8_t* data, std::uint32_t length);
    void processMessage(const DigBoardMessage& message);

    void handleAreYouAliveResponse(const DigBoardMessage&) {}
    void handleSetSampleRateResponse(const DigBoardMessage&) {}
    void handleSetAesMasterClock(const DigBoardMessage&) {}
    void handleSetADCSampleRateResponse(const DigBoardMessage&) {}
    void handleMuteResponse(const DigBoardMessage&) {}
    void handleUnMuteResponse(const DigBoardMessage&) {}
    void handleSetGain4Response(const DigBoardMessage&) {}
    void handleSetGain24Response(const DigBoardMessage&) {}
    void handleSetGain28Response(const DigBoardMessage&) {}
    void handleSetSrcEnable(const DigBoardMessage&) {}
    void handleGetVersionResponse(const DigBoardMessage&) {}

    mutable std::mutex _replyMutex;
    mutable std::condition_variable _replyArrived;
    std::map<std::uint8_t, unsigned> _replies;
    DigBoardProtocol _protocol;
    std::uint8_t _txBuffer[SerialFrameMessage::kMaxFrame] = {};
};

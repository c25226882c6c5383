#pragma once
// The front panel's driver on "/dev/ser3": sets single LEDs and asks the panel's
// controller for its firmware version or a sign of life, waiting up to one second (the
// unit's wait; a test may give another).
#include "drivers/FPProtocol.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

typedef unsigned char LED_ID;
typedef unsigned char LED_STATE;
typedef unsigned char LED_COLOR;

class IFrontPanelView {
public:
    virtual void setLED(LED_ID id, LED_STATE state, LED_COLOR color) = 0;
    virtual void setAllLEDs(unsigned char* states, unsigned char count) = 0;
    virtual int getVersion() = 0;
    virtual bool areYouAlive() = 0;
    virtual ~IFrontPanelView() = default;
};

class FrontPanelDriver : public IFrontPanelView, public IPortListener {
public:
    static constexpr std::uint8_t _CMD_SET_LED = 0x86;
    static constexpr std::uint8_t _CMD_GET_VERSION = 0xBF;

    static constexpr std::chrono::milliseconds kReplyWait {1000};

    explicit FrontPanelDriver(std::shared_ptr<IPort> port, std::chrono::milliseconds replyWait = kReplyWait);
    ~FrontPanelDriver() override;
    FrontPanelDriver(const FrontPanelDriver&) = delete;
    FrontPanelDriver& operator=(const FrontPanelDriver&) = delete;

    void setLED(LED_ID id, LED_STATE state, LED_COLOR color) override;
    void setAllLEDs(unsigned char*, unsigned char) override {}
    // The version byte, or -1 when no version reply came within the reply wait.
    int getVersion() override;
    // True when any reply of the panel came within the reply wait.
    bool areYouAlive() override;

    // The LED code byte sent for a state and color.
    static std::uint8_t ledCode(LED_STATE state, LED_COLOR color);

    void OnDataReceived(std::shared_ptr<fpMessage> message);
    // The driver's own raw-byte listener, used only when a caller attaches the driver
    // itself to a port.
    void OnDataReceived(const char* data, unsigned long length) override;

private:
    void sendCmd(std::uint8_t command);
    void sendCmd(std::uint8_t command, const std::uint8_t* data, std::uint32_t length);
    void processMessage(const fpMessage& message);
    void handleFWAreYouAliveResponse();
    void handleGetVersionResponse(const fpMessage& message);

    std::shared_ptr<IPort> _port;
    std::unique_ptr<FPProtocol> _protocol;
    std::uint8_t _txBuffer[SerialFrameMessage::kMaxFrame] = {};
    char _rxBuffer[256] = {};
    std::uint32_t _rxCount = 0;
    std::mutex _mutex;
    std::condition_variable _condition;
    int _version = -1;
    bool _versionReceived = false;
    bool _replied = false;  // any reply since the last question
    const std::chrono::milliseconds _replyWait;
};

#pragma once
// The front panel's serial frame protocol on "/dev/ser3".
#include "drivers/FrameProtocol.h"

class fpMessage : public SerialFrameMessage {
public:
    using SerialFrameMessage::SerialFrameMessage;
};

class FPProtocol : public SerialFrameProtocol<fpMessage> {
public:
    static constexpr std::uint8_t _RES_ARE_YOU_ALIVE = 0xC0;
    static constexpr std::uint8_t _RES_SET_LED = 0xC6;
    static constexpr std::uint8_t _RES_GET_VERSION = 0xFF;

    // Attaches itself as the port's listener.
    explicit FPProtocol(std::shared_ptr<IPort> port);
    // Stops the port delivering to it.
    ~FPProtocol() override;

protected:
    bool frameLength(std::uint8_t command, std::size_t& total) override;
    bool validate(const fpMessage& message) override;
};

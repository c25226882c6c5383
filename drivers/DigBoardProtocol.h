#pragma once
// The digital audio board's serial frame protocol on "/dev/ser5".
#include "drivers/FrameProtocol.h"

class DigBoardMessage : public SerialFrameMessage {
public:
    using SerialFrameMessage::SerialFrameMessage;
};

class DigBoardProtocol : public SerialFrameProtocol<DigBoardMessage> {
public:
    static constexpr std::uint8_t _CMD_ARE_YOU_ALIVE = 0x80;
    static constexpr std::uint8_t _CMD_SAMPLE_RATE = 0x82;
    static constexpr std::uint8_t _CMD_SET_MASTER_SLAVE = 0x83;
    static constexpr std::uint8_t _CMD_ADC_CLK = 0x84;
    static constexpr std::uint8_t _CMD_MUTE = 0x8A;
    static constexpr std::uint8_t _CMD_UNMUTE = 0x8B;
    static constexpr std::uint8_t _CMD_GAIN_4_IN = 0x8C;
    static constexpr std::uint8_t _CMD_GAIN_24_IN = 0x8D;
    static constexpr std::uint8_t _CMD_GAIN_28_IN = 0x8E;
    static constexpr std::uint8_t _CMD_SRC_ENGAGE = 0x8F;
    static constexpr std::uint8_t _CMD_FIRMWARE_UPDATE = 0xBD;
    static constexpr std::uint8_t _CMD_GET_VERSION = 0xBF;

    static constexpr std::uint8_t _RES_ARE_YOU_ALIVE = 0xC0;
    static constexpr std::uint8_t _RES_SAMPLE_RATE = 0xC2;
    static constexpr std::uint8_t _RES_SET_MASTER_SLAVE = 0xC3;
    static constexpr std::uint8_t _RES_ADC_CLK = 0xC4;
    static constexpr std::uint8_t _RES_MUTE = 0xCA;
    static constexpr std::uint8_t _RES_UNMUTE = 0xCB;
    static constexpr std::uint8_t _RES_GAIN_4_IN = 0xCC;
    static constexpr std::uint8_t _RES_GAIN_24_IN = 0xCD;
    static constexpr std::uint8_t _RES_GAIN_28_IN = 0xCE;
    static constexpr std::uint8_t _RES_SRC_ENGAGE = 0xCF;
    static constexpr std::uint8_t _RES_GET_VERSION = 0xFF;

    static constexpr std::size_t _SIZE_ARE_YOU_ALIVE_RESPONSE = 2;
    static constexpr std::size_t _SIZE_GET_VERSION_RESPONSE = 6;

    // Attaches itself as the port's listener.
    explicit DigBoardProtocol(std::shared_ptr<IPort> port);
    // Stops the port delivering to it.
    ~DigBoardProtocol() override;

protected:
    bool frameLength(std::uint8_t command, std::size_t& total) override;
    bool validate(const DigBoardMessage& message) override;
};

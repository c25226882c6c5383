#pragma once
// The serial frame format shared by the front panel and the digital audio board:
//
//   command, command ^ 0xFF, data bytes..., checksum high, checksum low
//
// A frame without data is the two command bytes alone. The checksum starts at 0x00FF
// (the command plus its inverse) and adds every data byte as a signed 8-bit value,
// modulo 65536. A frame is at most 255 bytes.
//
// `SerialFrameProtocol` is the receive state machine and the frame builder; each link
// supplies its table of reply lengths, what it does with a command missing from it, and
// how it validates a complete frame.
#include "dspbrowser/IPort.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class SerialFrameMessage {
public:
    static constexpr std::size_t kMaxFrame = 255;
    static constexpr std::size_t kMaxData = kMaxFrame - 4;

    // A message with `length` data bytes for the caller to fill, checksum 0.
    SerialFrameMessage(std::uint8_t command, std::uint32_t length);
    // A message with a copy of `bytes` and their checksum (checksum 0 without data).
    SerialFrameMessage(std::uint8_t command, std::uint32_t length, const std::uint8_t* bytes);

    static std::uint16_t checksumOf(const std::uint8_t* data, std::size_t length);
    std::uint16_t calculateChecksum() const;
    bool validateChecksum() const;

    std::uint8_t command;
    std::uint8_t inverse;
    std::vector<std::uint8_t> data;
    std::uint32_t length;
    std::uint16_t checksum;
};

template <class Message>
class SerialFrameProtocol : public IPortListener {
public:
    using PacketListener = std::function<void(std::shared_ptr<Message>)>;

    explicit SerialFrameProtocol(std::shared_ptr<IPort> port) : _port(std::move(port)) {}
    ~SerialFrameProtocol() override = default;
    SerialFrameProtocol(const SerialFrameProtocol&) = delete;
    SerialFrameProtocol& operator=(const SerialFrameProtocol&) = delete;

    // Replaces the packet listener; may be called while the port is delivering.
    void setPacketListener(PacketListener listener)
    {
        std::lock_guard<std::mutex> lock(_listenerMutex);
        _listener = std::move(listener);
    }

    // Writes the frame of `message` into `buffer` (at least 255 bytes) and sets `size`.
    // A null buffer writes nothing; a message with more data than a frame holds writes
    // nothing and sets `size` to 0.
    void buildMessage(const Message& message, std::uint8_t* buffer, std::size_t& size) const
    {
        size = 0;
        if (!buffer || message.length > SerialFrameMessage::kMaxData || message.data.size() < message.length)
            return;
        buffer[0] = message.command;
        buffer[1] = static_cast<std::uint8_t>(message.command ^ 0xFF);
        if (message.length == 0) {
            size = 2;
            return;
        }
        for (std::uint32_t i = 0; i < message.length; ++i)
            buffer[2 + i] = message.data[i];
        std::uint16_t sum = SerialFrameMessage::checksumOf(message.data.data(), message.length);
        buffer[2 + message.length] = static_cast<std::uint8_t>(sum >> 8);
        buffer[3 + message.length] = static_cast<std::uint8_t>(sum);
        size = message.length + 4;
    }

    void OnDataReceived(const char* data, unsigned long length) override
    {
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(data);
        while (length > 0) {
            unsigned long used = packetizeMessage(bytes, length);
            bytes += used;
            length -= used;
        }
    }

    // Consumes bytes from the front of a chunk; returns how many (at least one).
    unsigned long packetizeMessage(const std::uint8_t* data, unsigned long length)
    {
        unsigned long used = 0;
        if (_state == State::Idle) {
            std::size_t total = 0;
            if (!frameLength(data[0], total))
                return 1;
            _buffer[0] = data[0];
            _expected = total;
            _collected = 1;
            _state = State::Collecting;
            used = 1;
        }
        while (used < length && _collected < _expected)
            _buffer[_collected++] = data[used++];
        if (_collected >= _expected)
            complete();
        return used;
    }

    bool validateMessage(const Message& message) { return validate(message); }

    void notifyListener(std::shared_ptr<Message> message)
    {
        PacketListener listener;
        {
            std::lock_guard<std::mutex> lock(_listenerMutex);
            listener = _listener;
        }
        if (listener)
            listener(std::move(message));
    }

protected:
    // The total frame length of a command that starts a frame; false to skip the byte.
    virtual bool frameLength(std::uint8_t command, std::size_t& total) = 0;
    virtual bool validate(const Message& message) = 0;

    std::shared_ptr<IPort> _port;
    std::map<std::uint8_t, std::size_t> _replyLengths;

private:
    enum class State { Idle, Collecting };

    void complete()
    {
        std::uint32_t dataLength = _expected >= 5 ? static_cast<std::uint32_t>(_expected - 4) : 0;
        auto message = std::make_shared<Message>(_buffer[0], dataLength);
        if (dataLength > 0) {
            for (std::uint32_t i = 0; i < dataLength; ++i)
                message->data[i] = _buffer[2 + i];
            message->checksum = static_cast<std::uint16_t>(_buffer[_expected - 2] << 8 | _buffer[_expected - 1]);
        }
        _state = State::Idle;
        _expected = 0;
        _collected = 0;
        if (validate(*message))
            notifyListener(std::move(message));
    }

    std::mutex _listenerMutex;
    PacketListener _listener;
    std::uint8_t _buffer[SerialFrameMessage::kMaxFrame] = {};
    State _state = State::Idle;
    std::size_t _expected = 0;
    std::size_t _collected = 0;
};

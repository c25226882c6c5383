#include "drivers/DigBoardProtocol.h"
#include "drivers/FPProtocol.h"

#include <cstdio>
#include <iostream>

// --- SerialFrameMessage ---

SerialFrameMessage::SerialFrameMessage(std::uint8_t cmd, std::uint32_t len)
    : command(cmd), inverse(static_cast<std::uint8_t>(cmd ^ 0xFF)), data(len, 0), length(len), checksum(0)
{
}

SerialFrameMessage::SerialFrameMessage(std::uint8_t cmd, std::uint32_t len, const std::uint8_t* bytes)
    : SerialFrameMessage(cmd, bytes ? len : 0)
{
    if (bytes && len > 0) {
        data.assign(bytes, bytes + len);
        checksum = checksumOf(bytes, len);
    }
}

std::uint16_t SerialFrameMessage::checksumOf(const std::uint8_t* bytes, std::size_t count)
{
    std::uint16_t sum = 0x00FF;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint16_t>(sum + static_cast<std::int8_t>(bytes[i]));
    return sum;
}

std::uint16_t SerialFrameMessage::calculateChecksum() const
{
    return length == 0 ? 0 : checksumOf(data.data(), length);
}

bool SerialFrameMessage::validateChecksum() const
{
    return calculateChecksum() == checksum;
}

// --- FPProtocol ---

FPProtocol::FPProtocol(std::shared_ptr<IPort> port) : SerialFrameProtocol<fpMessage>(std::move(port))
{
    _replyLengths[_RES_ARE_YOU_ALIVE] = 2;
    _replyLengths[_RES_SET_LED] = 2;
    _replyLengths[_RES_GET_VERSION] = 6;
    if (_port)
        _port->SetListener(this);
}

FPProtocol::~FPProtocol()
{
    if (_port)
        _port->ReleaseListener(this);
}

bool FPProtocol::frameLength(std::uint8_t command, std::size_t& total)
{
    auto it = _replyLengths.find(command);
    if (it == _replyLengths.end()) {
        std::cout << "Unkown Message received in FPProtocol: " << static_cast<char>(command) << std::endl;
        return false;
    }
    total = it->second;
    return true;
}

bool FPProtocol::validate(const fpMessage& message)
{
    switch (message.command) {
    case _RES_ARE_YOU_ALIVE:
    case _RES_SET_LED:
        if (message.length != 0) {
            std::cout << "Invalid data size detected in FPProtocol" << std::endl;
            return false;
        }
        if (message.checksum != 0) {
            std::cout << "Invalid Checksum detected in FPProtocol" << std::endl;
            return false;
        }
        return true;
    case _RES_GET_VERSION:
        if (message.length != 2) {
            std::cout << "Invalid data size detected in FPProtocol" << std::endl;
            return false;
        }
        if (!message.validateChecksum()) {
            std::cout << "Invalid Checksum detected in FPProtocol" << std::endl;
            return false;
        }
        return true;
    default: {
        std::cout << "Unknown message in FPProtocol::validateMessage:" << std::endl;
        std::cout << "CMD: " << static_cast<char>(message.command) << std::endl;
        std::cout << "Data: ";
        for (std::uint32_t i = 0; i < message.length; ++i) {
            char text[8];
            std::snprintf(text, sizeof text, " %x ", message.data[i]);
            std::cout << text;
        }
        std::cout << std::endl;
        return false;
    }
    }
}

// --- DigBoardProtocol ---

DigBoardProtocol::DigBoardProtocol(std::shared_ptr<IPort> port)
    : SerialFrameProtocol<DigBoardMessage>(std::move(port))
{
    _replyLengths[_RES_ARE_YOU_ALIVE] = _SIZE_ARE_YOU_ALIVE_RESPONSE;
    _replyLengths[_RES_GET_VERSION] = _SIZE_GET_VERSION_RESPONSE;
    if (_port)
        _port->SetListener(this);
}

DigBoardProtocol::~DigBoardProtocol()
{
    if (_port)
        _port->ReleaseListener(this);
}

bool DigBoardProtocol::frameLength(std::uint8_t command, std::size_t& total)
{
    auto it = _replyLengths.find(command);
    total = it == _replyLengths.end() ? 2 : it->second;
    return true;
}

bool DigBoardProtocol::validate(const DigBoardMessage& message)
{
    if (message.command == _RES_ARE_YOU_ALIVE || message.command == _RES_GET_VERSION) {
        std::uint32_t wanted = message.command == _RES_ARE_YOU_ALIVE ? 0 : 2;
        if (message.length != wanted) {
            std::cout << "Invalid data size detected in DigBoardProtocol" << std::endl;
            return false;
        }
    }
    if (!message.validateChecksum()) {
        std::cout << "Invalid Checksum detected in DigBoardProtocol" << std::endl;
        return false;
    }
    return true;
}

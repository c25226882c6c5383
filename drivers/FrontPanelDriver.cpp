#include "drivers/FrontPanelDriver.h"

#include <cstring>
#include <iostream>
#include <string>

FrontPanelDriver::FrontPanelDriver(std::shared_ptr<IPort> port, std::chrono::milliseconds replyWait)
    : _port(std::move(port)), _replyWait(replyWait)
{
    _protocol = std::make_unique<FPProtocol>(_port);
    _protocol->setPacketListener([this](std::shared_ptr<fpMessage> message) { OnDataReceived(message); });
}

FrontPanelDriver::~FrontPanelDriver()
{
    _protocol->setPacketListener(nullptr);
}

std::uint8_t FrontPanelDriver::ledCode(LED_STATE state, LED_COLOR color)
{
    std::uint8_t base = color == 1 ? 0x10 : 0x20;
    if (state == 0)
        return 0x00;
    if (state > 5)
        return base;
    return static_cast<std::uint8_t>(base + state - 1);
}

void FrontPanelDriver::sendCmd(std::uint8_t command)
{
    sendCmd(command, nullptr, 0);
}

void FrontPanelDriver::sendCmd(std::uint8_t command, const std::uint8_t* data, std::uint32_t length)
{
    fpMessage message(command, length, data);
    std::size_t size = 0;
    _protocol->buildMessage(message, _txBuffer, size);
    if (size > 0 && _port)
        _port->Write(reinterpret_cast<const char*>(_txBuffer), size);
}

void FrontPanelDriver::setLED(LED_ID id, LED_STATE state, LED_COLOR color)
{
    std::uint8_t data[2] = {id, ledCode(state, color)};
    sendCmd(_CMD_SET_LED, data, 2);
}

int FrontPanelDriver::getVersion()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _versionReceived = false;
    }
    sendCmd(_CMD_GET_VERSION);
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_versionReceived) {
        if (_condition.wait_for(lock, _replyWait) == std::cv_status::timeout && !_versionReceived) {
            _version = -1;
            break;
        }
    }
    return _version;
}

bool FrontPanelDriver::areYouAlive()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _replied = false;
    }
    sendCmd(_CMD_GET_VERSION);
    // Any reply within the wait counts, a version reply as well; one that came before the
    // wait began is seen through the flag.
    std::unique_lock<std::mutex> lock(_mutex);
    return _condition.wait_for(lock, _replyWait, [this] { return _replied; });
}

void FrontPanelDriver::OnDataReceived(std::shared_ptr<fpMessage> message)
{
    if (message)
        processMessage(*message);
}

void FrontPanelDriver::processMessage(const fpMessage& message)
{
    switch (message.command) {
    case FPProtocol::_RES_ARE_YOU_ALIVE:
        handleFWAreYouAliveResponse();
        break;
    case FPProtocol::_RES_GET_VERSION:
        handleGetVersionResponse(message);
        break;
    default:
        break;
    }
}

void FrontPanelDriver::handleFWAreYouAliveResponse()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _replied = true;
    _condition.notify_one();
}

void FrontPanelDriver::handleGetVersionResponse(const fpMessage& message)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _version = message.length > 0 ? message.data[0] : -1;
    _versionReceived = true;
    _replied = true;
    _condition.notify_one();
}

void FrontPanelDriver::OnDataReceived(const char* data, unsigned long length)
{
    std::cout << "FrontPanelDriver::OnDataReceived: " << std::string(data, length) << std::endl;
    std::lock_guard<std::mutex> lock(_mutex);
    if (_rxCount + length <= 255) {
        std::memcpy(_rxBuffer + _rxCount, data, length);
        _rxCount += static_cast<std::uint32_t>(length);
    }
}

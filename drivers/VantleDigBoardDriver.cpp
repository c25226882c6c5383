#include "drivers/VantleDigBoardDriver.h"

#include <iostream>
#include <mutex>

namespace {

std::mutex portMutex;
std::shared_ptr<IPort> _port;   // the port every driver shares

std::shared_ptr<IPort> adopt(std::shared_ptr<IPort> port)
{
    std::lock_guard<std::mutex> lock(portMutex);
    _port = port;
    return port;
}

}

std::shared_ptr<IPort> VantleDigBoardDriver::sharedPort()
{
    std::lock_guard<std::mutex> lock(portMutex);
    return _port;
}

VantleDigBoardDriver::VantleDigBoardDriver(std::shared_ptr<IPort> port) : _protocol(adopt(std::move(port)))
{
    _protocol.setPacketListener([this](std::shared_ptr<DigBoardMessage> message) { OnDataReceived(message); });
}

VantleDigBoardDriver::VantleDigBoardDriver() : _protocol(sharedPort())
{
    _protocol.setPacketListener([this](std::shared_ptr<DigBoardMessage> message) { OnDataReceived(message); });
}

VantleDigBoardDriver::~VantleDigBoardDriver()
{
    _protocol.setPacketListener(nullptr);
}

bool VantleDigBoardDriver::isIportValid()
{
    if (sharedPort())
        return true;
    std::cout << "Digital Board Driver is not yet initialized" << std::endl;
    return false;
}

void VantleDigBoardDriver::sendCmd(std::uint8_t command)
{
    sendCmd(command, nullptr, 0);
}

void VantleDigBoardDriver::sendCmd(std::uint8_t command, const std::uint8_t* data, std::uint32_t length)
{
    std::shared_ptr<IPort> port = sharedPort();
    if (!port) {
        std::cout << "Digital Board Driver is not yet initialized" << std::endl;
        return;
    }
    DigBoardMessage message(command, length, data);
    std::size_t size = 0;
    _protocol.buildMessage(message, _txBuffer, size);
    if (size > 0)
        port->Write(reinterpret_cast<const char*>(_txBuffer), size);
}

void VantleDigBoardDriver::SendAreYouAlive()
{
    sendCmd(DigBoardProtocol::_CMD_ARE_YOU_ALIVE);
}

void VantleDigBoardDriver::SetMute(bool mute)
{
    sendCmd(mute ? DigBoardProtocol::_CMD_MUTE : DigBoardProtocol::_CMD_UNMUTE);
}

void VantleDigBoardDriver::SetSampleRate(unsigned int hz)
{
    if (!isIportValid())
        return;
    std::uint8_t code = 0;
    switch (hz) {
    case 44100:
    case 48000:
        code = 1;
        break;
    case 88200:
    case 96000:
        code = 2;
        break;
    case 176400:
    case 192000:
        code = 3;
        break;
    default:
        std::cout << "Invalid Sample Rate Set in VantleDigBoardDriver" << hz << std::endl;
        return;
    }
    sendCmd(DigBoardProtocol::_CMD_SAMPLE_RATE, &code, 1);
}

int VantleDigBoardDriver::GetVersion()
{
    sendCmd(DigBoardProtocol::_CMD_GET_VERSION);
    return 0;
}

void VantleDigBoardDriver::SetInputSensitivity(InputSensitivity sensitivity, unsigned int bank)
{
    if (!isIportValid())
        return;
    if (bank < 1 || bank > 3) {
        std::cout << "Invalid Bank value" << bank << std::endl;
        return;
    }
    const std::uint8_t command = SensitivityCommand(sensitivity);
    if (command == 0)
        return;
    std::uint8_t data = static_cast<std::uint8_t>(bank);
    sendCmd(command, &data, 1);
}

std::uint8_t VantleDigBoardDriver::SensitivityCommand(InputSensitivity sensitivity)
{
    switch (static_cast<int>(sensitivity)) {
    case 0:
        return DigBoardProtocol::_CMD_GAIN_4_IN;
    case 1:
        return DigBoardProtocol::_CMD_GAIN_24_IN;
    case 2:
        return DigBoardProtocol::_CMD_GAIN_28_IN;
    default:
        return 0;
    }
}

unsigned VantleDigBoardDriver::RepliesReceived(std::uint8_t reply) const
{
    std::lock_guard<std::mutex> lock(_replyMutex);
    auto found = _replies.find(reply);
    return found == _replies.end() ? 0 : found->second;
}

bool VantleDigBoardDriver::WaitForReplies(std::uint8_t reply, unsigned count, std::chrono::milliseconds wait) const
{
    std::unique_lock<std::mutex> lock(_replyMutex);
    return _replyArrived.wait_for(lock, wait, [&] {
        auto found = _replies.find(reply);
        return found != _replies.end() && found->second >= count;
    });
}

void VantleDigBoardDriver::SrcEngage(bool on)
{
    std::uint8_t data = on ? 1 : 0;
    sendCmd(DigBoardProtocol::_CMD_SRC_ENGAGE, &data, 1);
}

void VantleDigBoardDriver::SetAESMasterClock(bool on)
{
    std::uint8_t data = on ? 1 : 0;
    sendCmd(DigBoardProtocol::_CMD_SET_MASTER_SLAVE, &data, 1);
}

void VantleDigBoardDriver::OnDataReceived(std::shared_ptr<DigBoardMessage> message)
{
    if (message)
        processMessage(*message);
}

void VantleDigBoardDriver::processMessage(const DigBoardMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(_replyMutex);
        ++_replies[message.command];
    }
    _replyArrived.notify_all();
    switch (message.command) {
    case DigBoardProtocol::_RES_ARE_YOU_ALIVE:
        handleAreYouAliveResponse(message);
        break;
    case DigBoardProtocol::_RES_SAMPLE_RATE:
        handleSetSampleRateResponse(message);
        break;
    case DigBoardProtocol::_RES_SET_MASTER_SLAVE:
        handleSetAesMasterClock(message);
        break;
    case DigBoardProtocol::_RES_ADC_CLK:
        handleSetADCSampleRateResponse(message);
        break;
    case DigBoardProtocol::_RES_MUTE:
        handleMuteResponse(message);
        break;
    case DigBoardProtocol::_RES_UNMUTE:
        handleUnMuteResponse(message);
        break;
    case DigBoardProtocol::_RES_GAIN_4_IN:
        handleSetGain4Response(message);
        break;
    case DigBoardProtocol::_RES_GAIN_24_IN:
        handleSetGain24Response(message);
        break;
    case DigBoardProtocol::_RES_GAIN_28_IN:
        handleSetGain28Response(message);
        break;
    case DigBoardProtocol::_RES_SRC_ENGAGE:
        handleSetSrcEnable(message);
        break;
    case DigBoardProtocol::_RES_GET_VERSION:
        handleGetVersionResponse(message);
        break;
    default:
        std::cout << "Unknown response in Dig Board Driver: " << std::hex << static_cast<int>(message.command)
                  << std::dec << std::endl;
        break;
    }
}

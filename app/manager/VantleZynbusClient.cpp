#include "app/manager/VantleZynbusClient.h"

#include "framework/core/ZynBlock.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynInterface.h"
#include "framework/storage/Storage.h"
#include "network/agent/ZynClientObject.h"
#include "network/agent/ZynConversionUtils.h"
#include "network/agent/ZynEventLog.h"
#include "network/transport/TcpSocket.h"
#include "network/transport/UdpSocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// The device agent as the client's stack: the agent starts and stops the library and
// hands a peer's set-address request to the client.
class AgentStack : public ZynClientObject, public VantleZynbusClient::Stack {
public:
    AgentStack(Vorn::ZynInterface* zynInterface, Vorn::DispatcherBase* dispatcher, ZynEventLog* eventLog)
        : ZynClientObject(zynInterface, dispatcher, eventLog, false)
    {
    }
    ~AgentStack() override { ZynClientObject::stop(); }

    void start(unsigned short, bool dhcp, const unsigned char* mac, const std::string& ip, const std::string& mask,
               const std::string& gateway, const std::string& serial) override
    {
        // The port held since the boot's check is handed to the stack here.
        VantleZynbusClient::releasePorts();
        ZynClientObject::start(dhcp, mac, ip.c_str(), mask.c_str(), gateway.c_str(), serial.c_str());
        if (isZynBusStarted()) {
            std::cout << "Control network on " << ip << " port 3804, node " << getNodeAddress() << std::endl;
            return;
        }
        // Not both sockets: the reason the boot's check would give, when it finds one.
        ZynClientObject::stop();
        std::string reason = "port 3804: the control network did not start on " + ip;
        try {
            VantleZynbusClient::checkPortsFree(false);
        } catch (const std::exception& e) {
            reason = e.what();
        }
        throw std::runtime_error(reason);
    }
    void stop() override { ZynClientObject::stop(); }

    void notifyNewNetworkSettings(unsigned short node, bool dhcp, const unsigned char* mac,
                                  const zynbuslibrary::STRING& ip, const zynbuslibrary::STRING& mask,
                                  const zynbuslibrary::STRING& gateway, const zynbuslibrary::STRING& serial) override
    {
        if (Stack::client)
            Stack::client->notifyNewNetworkSettings(node, dhcp, mac, ZynConversionUtils::utf8(ip),
                                             ZynConversionUtils::utf8(mask), ZynConversionUtils::utf8(gateway),
                                             ZynConversionUtils::utf8(serial));
    }
};

std::string storedText(Vorn::DataBlockProvider& settings, const char* key)
{
    std::string text;
    if (settings.hasDataBlock(key) && !settings.getBlockAsString(key, text))
        text.clear();
    return text;
}

}

namespace {

// Opens and binds a socket with the options the stack's own sockets take: a restarted
// unit's lingering connections do not count, a listener or a bound socket of another
// program does.
template <typename Socket, typename Endpoint>
void bindAsTheStack(Socket& socket, const Endpoint& endpoint, boost::system::error_code& error)
{
    socket.open(endpoint.protocol(), error);
    if (!error)
        socket.set_option(boost::asio::socket_base::reuse_address(true), error);
    if (!error)
        socket.bind(endpoint, error);
}

}

namespace {

// The port as the boot's check found it free, held until the stack starts. The TCP port
// listens, so that no other program can listen on it meanwhile (a socket only bound would let
// a program that binds with address reuse take it), with a full backlog, and a thread of its
// own resets each connection as soon as it is accepted: a peer that connects before the
// stack runs is turned away at once, as by a closed port, and tries again, never left waiting
// for the stack nor unable to connect while the backlog is full.
struct HeldPorts {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor tcp { io };
    boost::asio::ip::udp::socket udp { io };
    std::thread turningAway;

    ~HeldPorts()
    {
        if (turningAway.joinable()) {
            io.stop();
            turningAway.join();
        }
    }

    void turnConnectionsAway()
    {
        acceptAndReset();
        turningAway = std::thread([this] { io.run(); });
    }

    void acceptAndReset()
    {
        tcp.async_accept([this](const boost::system::error_code& error, boost::asio::ip::tcp::socket peer) {
            if (error == boost::asio::error::operation_aborted || !tcp.is_open())
                return;
            boost::system::error_code ignored;
            // A reset, not an orderly end: nothing of it lingers on the port.
            peer.set_option(boost::asio::socket_base::linger(true, 0), ignored);
            peer.close(ignored);
            acceptAndReset();
        });
    }
};

std::mutex heldPortsMutex;
std::unique_ptr<HeldPorts> heldPorts;

}

void VantleZynbusClient::checkPortsFree(bool hold)
{
    static_assert(zynbuslibrary::TcpSocket::PORT == zynbuslibrary::UdpSocket::PORT, "one port for both");
    const unsigned short port = zynbuslibrary::TcpSocket::PORT;
    std::lock_guard<std::mutex> lock(heldPortsMutex);
    // A check while the port is held finds it as it is held: taken by no one else.
    if (heldPorts)
        return;
    auto ports = std::make_unique<HeldPorts>();
    boost::system::error_code error;
    boost::asio::ip::tcp::acceptor& tcp = ports->tcp;
    boost::asio::ip::udp::socket& udp = ports->udp;
    bindAsTheStack(tcp, boost::asio::ip::tcp::endpoint(boost::asio::ip::tcp::v4(), port), error);
    if (!error)
        tcp.listen(boost::asio::socket_base::max_listen_connections, error);
    // UDP without address reuse: a datagram socket that another program bound with it would
    // otherwise share the port with the stack's (which takes reuse, so that peers on this
    // host can bind their own addresses on 3804 beside it), each getting part of the
    // datagrams. No datagram socket lingers after a run, so a restarted unit is not refused.
    if (!error)
        udp.open(boost::asio::ip::udp::v4(), error);
    if (!error)
        udp.bind(boost::asio::ip::udp::endpoint(boost::asio::ip::udp::v4(), port), error);
    if (error)
        throw std::runtime_error("port " + std::to_string(port) + ": " + error.message());
    if (hold) {
        ports->turnConnectionsAway();
        heldPorts = std::move(ports);
    }
}

void VantleZynbusClient::releasePorts()
{
    std::unique_ptr<HeldPorts> released;
    {
        std::lock_guard<std::mutex> lock(heldPortsMutex);
        released.swap(heldPorts);
    }
    // Closed as it goes: both sockets end here, before the stack binds.
}

std::unique_ptr<VantleZynbusClient::Stack> VantleZynbusClient::agentStack(Vorn::ZynInterface* zynInterface,
                                                                          Vorn::DispatcherBase* dispatcher,
                                                                          ZynEventLog* eventLog)
{
    return std::make_unique<AgentStack>(zynInterface, dispatcher, eventLog);
}

VantleZynbusClient::VantleZynbusClient(Vorn::Node& node, Vorn::DataBlockProvider& settings, ZynEventLog* eventLog, std::shared_ptr<EthernetManager> ethernet,
                                       std::unique_ptr<Stack> stack)
    : node(node)
    , settings(settings)
    , eventLog(eventLog)
    , ethernet(std::move(ethernet))
    , stack(std::move(stack))
{
    this->stack->client = this;
    this->ethernet->AddListener(this);
    OnEthernetSettingsChanged();
}

VantleZynbusClient::~VantleZynbusClient()
{
    ethernet->RemoveListener(this);
    if (started)
        stack->stop();
}

void VantleZynbusClient::OnEthernetSettingsChanged()
{
    if (started)
        return;
    const zynbuslibrary::EthernetAdaptor* record = ethernet->GetCurrentAdaptor();
    const std::string ip = record ? record->ipAddress.c_str() : "0.0.0.0";
    if (ip == "0.0.0.0") {
        OnEthernetSettingsChanging();
        return;
    }
    std::cout << "Starting Zynbus" << std::endl;
    started = true;
    const std::string serial = record->serialNumber.c_str();
    Vorn::VD* nodeManager = node.getNodeManagerVD();
    nodeManager->setAttributeValue<Vorn::ZynBlock>(3, Vorn::ZynBlock::fromString(serial.c_str()));
    try {
        stack->start(node.getNodeAddress(), record->dhcp != 0, record->macAddress, ip, record->subnetMask.c_str(),
                     record->gateway.c_str(), serial);
    } catch (const std::exception& e) {
        started = false;
        if (!stackFailure)
            throw;
        stackFailure(e.what());
    }
}

void VantleZynbusClient::OnEthernetSettingsChanging()
{
    if (!started)
        return;
    std::cout << "Stopping Zynbus" << std::endl;
    started = false;
    stack->stop();
}

void VantleZynbusClient::notifyNewNetworkSettings(unsigned short nodeAddress, bool dhcp, const unsigned char*,
                                                  const std::string& ip, const std::string& mask,
                                                  const std::string& gateway, const std::string& serial)
{
    Vorn::Device& device = node.getDevice();
    if (device.getZynInterface())
        device.getZynInterface()->setNodeAddress(nodeAddress);
    else
        node.setNodeAddress(nodeAddress);
    const std::string storedAddress = storedText(settings, "NodeAddress");
    if (settings.hasDataBlock("NodeAddress"))
        std::cout << "Read Node Address: " << storedAddress << std::endl;
    const std::string address = std::to_string(nodeAddress);
    if (address != storedAddress) {
        settings.setBlockFromString("NodeAddress", address);
        std::cout << "wrote Node Address: " << address << std::endl;
        node.getNodeManagerVD()->setAttributeValue<unsigned int>(0x8000, nodeAddress);
    }
    if (storedText(settings, "SerialNumber") != serial)
        settings.setBlockFromString("SerialNumber", serial);
    if (dhcp)
        ethernet->SetDHCPNetwork();
    else
        ethernet->SetStaticNetworkSettings(ip, mask, gateway);
}

void VantleZynbusClient::onError(const std::wstring& text)
{
    if (!eventLog)
        return;
    std::string narrow;
    for (wchar_t c : text)
        narrow += (c >= 0 && c < 0x80) ? static_cast<char>(c) : '?';
    eventLog->reportControlNetworkEvent(0x8000, ZynEventLog::Priority0, zynbuslibrary::STRING(narrow.c_str()),
                                        nullptr);
}

#include "tests/programs/model/AgentPeer.h"

#include "network/messages/DiscoveryMessages.h"
#include "network/messages/EventLogMessages.h"
#include "network/messages/MessageIds.h"
#include "network/messages/VenueMessages.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include <poll.h>
#include <sys/socket.h>

using namespace zynbuslibrary;
using boost::asio::ip::tcp;
using boost::asio::ip::udp;

namespace agentpeer {

namespace {

const unsigned char MAC[6] = { 0, 1, 2, 3, 4, 5 };
constexpr std::size_t HeaderStart = 6;
constexpr std::chrono::milliseconds KeepAlivePeriod(5000);

} // namespace

ValueList ids(std::initializer_list<unsigned short> list)
{
    ValueList out;
    for (unsigned short id : list)
        out.add(BaseValueGroup(id));
    return out;
}

namespace {

template <class T>
bool readAs(const BaseValueGroup* entry, long long& out)
{
    if (const auto* typed = dynamic_cast<const SVInfo<T>*>(entry)) {
        out = static_cast<long long>(typed->getValue());
        return true;
    }
    return false;
}

} // namespace

long long numberOf(const BaseValueGroup* entry)
{
    long long out = -999;
    readAs<char>(entry, out) || readAs<signed char>(entry, out) || readAs<unsigned char>(entry, out) ||
        readAs<short>(entry, out) || readAs<unsigned short>(entry, out) || readAs<int>(entry, out) ||
        readAs<unsigned int>(entry, out);
    return out;
}

bytes encodedOf(const ZynbusMessage& message)
{
    bytes out;
    message.encode(out);
    return out;
}

bytes payloadOf(const bytes& message)
{
    if (message.size() < HeaderStart)
        return bytes();
    const unsigned int header = MessageHeader(message).getHeaderLength();
    return bytes(message.begin() + header, message.end());
}

bool startWithAgent(testsupport::ModelProcess& unit)
{
    unit.start({ "-eth", "lo" });
    return unit.waitForAll({ "Running Model", "Control network on 127.0.0.1 port 3804" });
}

Peer::Peer(const std::string& ip, unsigned short node, unsigned short keepAliveMs)
    : node(node)
    , ip(ip)
    , keepAliveMs(keepAliveMs)
{
    const auto address = boost::asio::ip::make_address_v4(ip);
    const NetworkInfo record(false, MAC, address.to_uint(), 0xFF000000, 0);
    // Discovery by UDP: the answer names the unit's node and serial number.
    udp::socket udpPeer(io, udp::v4());
    udpPeer.set_option(boost::asio::socket_base::reuse_address(true));
    udpPeer.bind(udp::endpoint(address, 3804));
    // A datagram may be lost (a busy host drops what its buffers cannot take): the query is
    // sent again every 2 s until the answer comes, as a peer on the network does.
    const bytes query
        = encodedOf(DiscoInfo(ZynbusAddressImpl(node), ZynbusAddressImpl(0xFFFF), BLOCK(), record, 10000));
    const udp::endpoint unitEndpoint(boost::asio::ip::make_address("127.0.0.1"), 3804);
    bytes reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto resend = std::chrono::steady_clock::now();
    while (reply.empty() && std::chrono::steady_clock::now() < deadline) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= resend) {
            udpPeer.send_to(boost::asio::buffer(query), unitEndpoint);
            resend = now + std::chrono::seconds(2);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(resend - now).count();
        pollfd p { udpPeer.native_handle(), POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(1, wait))) <= 0)
            continue;
        bytes datagram(2048);
        const ssize_t got = ::recv(udpPeer.native_handle(), datagram.data(), datagram.size(), 0);
        if (got < 6)
            continue;
        datagram.resize(static_cast<std::size_t>(got));
        try {
            const MessageHeader header(datagram);
            if (header.getMessageId() == MSG_DISCO_INFO && header.isInformationMessage()
                && header.getDestinationAddress().getNode() == node)
                reply = datagram;
        } catch (const Exception&) {
        }
    }
    if (reply.empty()) {
        failure = "no answer to discovery";
        return;
    }
    const DiscoInfo answer(reply);
    unit = answer.getNodeAddress();
    serial = answer.getSerialNumber();

    session.open(tcp::v4());
    session.bind(tcp::endpoint(address, 0));
    session.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 3804));
    session.set_option(tcp::no_delay(true));
    keepAlive();
    send(Hello(ZynbusAddressImpl(node), ZynbusAddressImpl(unit), 0x4321, 0x012F));
    ok = next(MSG_HELLO, std::chrono::minutes(1)).size() > 0;
    if (!ok)
        failure = "no answer to hello";
}

void Peer::keepAlive()
{
    const NetworkInfo record(false, MAC, boost::asio::ip::make_address_v4(ip).to_uint(), 0xFF000000, 0);
    send(DiscoInfo(ZynbusAddressImpl(node), ZynbusAddressImpl(unit), BLOCK(), record, keepAliveMs));
}

void Peer::send(const ZynbusMessage& message)
{
    sendBytes(encodedOf(message));
}

void Peer::sendBytes(const bytes& data)
{
    boost::asio::write(session, boost::asio::buffer(data));
}

bool Peer::extract(bytes& message)
{
    if (pending.size() < HeaderStart)
        return false;
    const std::size_t length = MessageHeader::getMessageLength(pending);
    if (length < HeaderStart || pending.size() < length)
        return false;
    message.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

bool Peer::receive(std::chrono::steady_clock::time_point deadline)
{
    // False only once the deadline has passed or the session is closed: the wait is rounded
    // up to whole milliseconds (less than one left is no reason to stop), and an interrupted
    // wait or a read with nothing to take waits again. A deadline already passed reads what
    // has arrived.
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p { session.native_handle(), POLLIN, 0 };
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        unsigned char buffer[65536];
        const ssize_t n = ::recv(session.native_handle(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (left.count() <= 0)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        pending.insert(pending.end(), buffer, buffer + n);
        return true;
    }
}

bytes Peer::next(unsigned short id, std::chrono::milliseconds limit)
{
    return next({id}, limit);
}

bytes Peer::next(std::initializer_list<unsigned short> ids, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto sign = std::chrono::steady_clock::now() + KeepAlivePeriod;
    bytes message;
    for (;;) {
        while (extract(message))
            if (std::find(ids.begin(), ids.end(), MessageHeader(message).getMessageId()) != ids.end())
                return message;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return bytes();
        if (now >= sign) {
            keepAlive();
            sign = now + KeepAlivePeriod;
        }
        const auto slice = std::min(deadline, sign);
        // Nothing read before the slice ended means the session closed.
        if (!receive(slice) && std::chrono::steady_clock::now() < slice)
            return bytes();
    }
}

bool Peer::awaitLine(testsupport::ModelProcess& unit, const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (unit.waitFor(text, std::max(std::chrono::milliseconds(0), std::min(left, KeepAlivePeriod))))
            return true;
        if (left <= KeepAlivePeriod)
            return false;
        keepAlive();
    }
}

std::vector<bytes> Peer::take()
{
    while (receive(std::chrono::steady_clock::now())) { }
    std::vector<bytes> messages;
    bytes message;
    while (extract(message))
        messages.push_back(std::move(message));
    return messages;
}

std::optional<std::vector<std::string>> Peer::readEventLog()
{
    send(RequestEventLog(ZynbusAddressImpl(node), at(0, 0)));
    send(GetVenueTable(ZynbusAddressImpl(node), at(0, 0)));
    std::vector<std::string> entries;
    for (;;) {
        const bytes reply = next({ MSG_REQUEST_EVENT_LOG, MSG_GET_VENUE_TABLE });
        if (reply.empty())
            return std::nullopt;
        if (MessageHeader(reply).getMessageId() == MSG_GET_VENUE_TABLE)
            return entries;
        const RequestEventLogInformation info(reply);
        if (info.getEntryCount() != 1)
            return std::nullopt;
        for (unsigned short i = 0; i < info.getEntryCount(); ++i) {
            std::ostringstream line;
            line << info.getEntryAt(i)->getSequence() << " " << info.getEntryAt(i)->getEventId() << " "
                 << info.getEntryAt(i)->getInfo();
            entries.push_back(line.str());
        }
    }
}

} // namespace agentpeer

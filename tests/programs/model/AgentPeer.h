#pragma once
// A control-network peer of a running `model`, over real sockets: it finds the unit by UDP
// discovery on port 3804, opens a TCP session to it and reads the messages the unit sends.
// Used by the agent's model tests and by the agent's bench, which run in a network
// namespace of their own with the program.
#include "network/messages/ValueGroups.h"
#include "network/messages/ZynbusMessage.h"
#include "tests/support/ModelProcess.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace agentpeer {

using zynbuslibrary::bytes;

bytes encodedOf(const zynbuslibrary::ZynbusMessage& message);
// The payload of a message: what follows its header.
bytes payloadOf(const bytes& message);

// A list of ids, as a get names them.
zynbuslibrary::ValueList ids(std::initializer_list<unsigned short> list);
// An integer entry's number, whatever its width; -999 for none.
long long numberOf(const zynbuslibrary::BaseValueGroup* entry);

// Starts `model -eth lo` and waits until it runs and its agent serves port 3804 (the agent
// starts at the Ethernet manager's first check of the adapter).
bool startWithAgent(testsupport::ModelProcess& unit);

class Peer {
public:
    // A peer at `ip` (a loopback address of its own) with node address `node`, announcing
    // the keep-alive period `keepAliveMs` in its DiscoInfo.
    explicit Peer(const std::string& ip = "127.0.0.5", unsigned short node = 3, unsigned short keepAliveMs = 10000);

    void send(const zynbuslibrary::ZynbusMessage& message);
    // Bytes as they are, whatever they hold.
    void sendBytes(const bytes& data);
    // A sign of life (a DiscoInfo over the session), as a peer sends every 10 s: the unit
    // closes the session of a peer silent for 25 s.
    void keepAlive();
    // The next message with that id (others pass by); empty when none came in time. Keeps
    // the session alive while it waits.
    bytes next(unsigned short id, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The next message with any of these ids.
    bytes next(std::initializer_list<unsigned short> ids, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits for the unit's next output line holding `text`, keeping the session alive meanwhile
    // (a configuration switch on a busy host can outlast the unit's silence limit).
    bool awaitLine(testsupport::ModelProcess& unit, const std::string& text, std::chrono::milliseconds limit);
    // The messages complete by now, without waiting.
    std::vector<bytes> take();
    // The entries of every event-log reply to one request, as "sequence id info" (entries a
    // subscription pushes meanwhile among them). The unit answers a session's requests in
    // order, so the reply to a venue-table request sent right after it marks the end of the
    // entries. None when the unit stopped answering or a reply held other than one entry.
    std::optional<std::vector<std::string>> readEventLog();
    int fd() { return session.native_handle(); }

    // The unit's address, VD and object.
    zynbuslibrary::ZynbusAddressImpl at(unsigned char vd, unsigned int object) const
    {
        return zynbuslibrary::ZynbusAddressImpl(unit, vd, object);
    }

    const unsigned short node;
    unsigned short unit = 0;
    zynbuslibrary::BLOCK serial;
    bool ok = false;
    std::string failure; // why there is no session

private:
    // Moves the first complete message out of what was read; false when there is none.
    bool extract(bytes& message);
    // Reads what has arrived, waiting at most until the deadline for something; false when
    // nothing came or the session closed.
    bool receive(std::chrono::steady_clock::time_point deadline);

    std::string ip;
    unsigned short keepAliveMs;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket session { io };
    bytes pending;
};

} // namespace agentpeer

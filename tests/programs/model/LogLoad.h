// The inputs that make a running `model` print, driven all at once for a time: a peer with no
// session switching the configuration by UDP every 0.5 s, a session peer setting values of its
// own (texts of 8 kB, backup values) and Locates, requests by UDP naming state variables that
// do not exist, clients of the DSP command servers asking for verbose copies of commands with
// words of their own, and junk connections on port 3804; each alone or together. Used by the
// model tests (seconds) and by the soak (minutes).
#pragma once

#include "tests/programs/model/HostilePeers.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace logload {

using Clock = std::chrono::steady_clock;

const unsigned short CONFIGURATION = 2; // the node's "Configuration" state variable

enum Input { SWITCHES = 1, VALUES = 2, MISSING_STATE_VARIABLES = 4, COMMANDS = 8, JUNK = 16, ALL = 31 };

// Drives the inputs named (a sum of Input) until stop() or the object's end.
class LogHeavyInputs {
public:
    LogHeavyInputs(const Peer& session, int inputs) : unit(session.unit), node(session.at(0, 0))
    {
        if (inputs & SWITCHES)
            threads.emplace_back([this] { switches(); });
        if (inputs & VALUES)
            threads.emplace_back([this] { values(); });
        if (inputs & MISSING_STATE_VARIABLES)
            threads.emplace_back([this] { missingStateVariables(); });
        for (int client = 0; client < 4 && (inputs & COMMANDS); ++client)
            threads.emplace_back([this, client] { commands(client); });
        if (inputs & JUNK)
            threads.emplace_back([this] { junk(); });
    }
    ~LogHeavyInputs() { stop(); }
    LogHeavyInputs(const LogHeavyInputs&) = delete;
    LogHeavyInputs& operator=(const LogHeavyInputs&) = delete;

    void stop()
    {
        stopping = true;
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
    }
    // Configuration sets sent so far.
    int sets() const { return setsSent; }

private:
    void pause(std::chrono::milliseconds time)
    {
        const auto until = Clock::now() + time;
        while (!stopping && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void switches()
    {
        boost::asio::io_context io;
        auto sender = udpAt(io, "127.0.0.9");
        for (unsigned int i = 0; !stopping; ++i) {
            ValueList sets;
            sets.add(SVInfo<unsigned int>(CONFIGURATION, DT_ULONG, 1 + i % 2));
            boost::system::error_code ignored;
            sender->send_to(boost::asio::buffer(encodedOf(MultiSVSet(ZynbusAddressImpl(9), node, sets))),
                            udp::endpoint(UNIT_ADDRESS, 3804), 0, ignored);
            ++setsSent;
            pause(std::chrono::milliseconds(500));
        }
    }

    // A session of its own: sets of texts and backup values of its own, and Locates.
    void values()
    {
        Peer peer("127.0.0.6", 6);
        if (!peer.ok)
            return;
        const ZynbusAddressImpl me(peer.node);
        for (int i = 0; !stopping; ++i) {
            const std::string text = std::to_string(i) + std::string(8000, static_cast<char>('a' + i % 26));
            ValueList sets;
            sets.add(SVInfo<int>(7, DT_LONG, 2 + i));
            sets.add(SVInfo<STRING>(9, DT_STRING, STRING(text.c_str())));
            peer.send(MultiSVSet(me, node, sets));
            peer.send(Locate(me, node, static_cast<unsigned short>(i), BLOCK()));
            if (i % 100 == 0)
                peer.keepAlive();
            peer.take();
            pause(std::chrono::milliseconds(40));
        }
    }

    void missingStateVariables()
    {
        boost::asio::io_context io;
        auto sender = udpAt(io, "127.0.0.10");
        std::mt19937 random(11);
        while (!stopping) {
            ValueList named;
            named.add(BaseValueGroup(static_cast<unsigned short>(random())));
            const ZynbusAddressImpl at(unit, static_cast<unsigned char>(random() % 250), random() % 100000);
            boost::system::error_code ignored;
            sender->send_to(boost::asio::buffer(encodedOf(MultiSVGet(ZynbusAddressImpl(10), at, named))),
                            udp::endpoint(UNIT_ADDRESS, 3804), 0, ignored);
            pause(std::chrono::milliseconds(20));
        }
    }

    void commands(int client)
    {
        diagtest::Client dsp(19274 + 10 * client);
        if (!dsp.connected)
            return;
        dsp.readUntil("\r\n");
        std::mt19937 random(static_cast<unsigned int>(client));
        for (int i = 0; !stopping; ++i) {
            std::string word;
            for (int letter = 0; letter < 20; ++letter)
                word += static_cast<char>('a' + random() % 26);
            dsp.send(i % 2 ? "--verbose echofile " + word + "\n" : "--verbose echo " + word + "\n");
            dsp.send("--verbose -rc module \"" + word + std::string(2000, 'A') + "\" modules\n");
            dsp.readUntil("\r\n");
            pause(std::chrono::milliseconds(40));
        }
    }

    void junk()
    {
        boost::asio::io_context io;
        std::mt19937 random(5);
        for (int i = 0; !stopping; ++i) {
            try {
                tcp::socket socket(io, tcp::v4());
                socket.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.4"), 0));
                socket.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
                bytes data(200);
                for (auto& byte : data)
                    byte = static_cast<unsigned char>(random());
                if (i % 2)
                    data[0] = 0x02;
                boost::system::error_code ignored;
                boost::asio::write(socket, boost::asio::buffer(data), ignored);
                if (i % 3 == 0)
                    socket.set_option(boost::asio::socket_base::linger(true, 0));
            } catch (const std::exception&) {
            }
            pause(std::chrono::milliseconds(40));
        }
    }

    unsigned short unit;
    ZynbusAddressImpl node;
    std::atomic<bool> stopping { false };
    std::atomic<int> setsSent { 0 };
    std::vector<std::thread> threads;
};

} // namespace logload

#include "framework/console/ConsoleServer.h"

#include "framework/console/ConsoleServerParts.h"
#include "framework/console/WebSocket.h"
#include "framework/core/BoostSocket.h"
#include "framework/core/ZynSocketStream.h"

#include <algorithm>

#include <sys/ioctl.h>

// A connection of a console server: its threads, its queue of output, and the plain-text
// transport (a line a command, with block transfers). The websocket transport reads in
// WebSocketConsole.cpp; both share the output thread here.

namespace Vorn {

namespace {

constexpr unsigned int streamBufferSize = 2000;
// A raw transfer moves at most this many bytes per chunk.
constexpr unsigned int rawChunk = 1000;

// A connection's socket that notes its first byte received: a connection that has sent
// nothing gives way before one that has sent part of a line.
class HearingSocket : public BoostSocket {
public:
    HearingSocket(boost::asio::ip::tcp::socket* socket, std::atomic<bool>& heard)
        : BoostSocket(socket)
        , heard(heard)
        , handle(socket->native_handle())
    {
    }
    // Bytes have come that its reading thread has not taken yet (it may wait for a
    // processor).
    bool bytesWaiting() const
    {
        int count = 0;
        return ::ioctl(handle, FIONREAD, &count) == 0 && count > 0;
    }
    unsigned int blockingRead(signed char* buffer, unsigned int size) override
    {
        const unsigned int got = BoostSocket::blockingRead(buffer, size);
        if (got != 0)
            heard.store(true);
        return got;
    }

private:
    std::atomic<bool>& heard;
    const int handle;
};

}

SocketConsole::SocketConsole(ConsoleManager* manager, ZynInterface* interface, boost::asio::ip::tcp::socket* socket,
                             bool plainText)
    : Console(interface, false)
    , manager(manager)
    , socket(std::make_unique<HearingSocket>(socket, heard))
    , plainText(plainText)
{
    stream = std::make_unique<ZynSocketStream>(*this->socket, streamBufferSize, streamBufferSize);
}

bool SocketConsole::wasHeard() const
{
    return heard.load() || static_cast<const HearingSocket&>(*socket).bytesWaiting();
}

SocketConsole::~SocketConsole()
{
    stream.reset();
    socket.reset();
}

void SocketConsole::start()
{
    // The greeting is queued first: it comes before the reply to any line.
    if (plainText)
        outputString("Zynbus Console\r\n");
    threadsLeft = 2;
    try {
        outputThreadHandle = std::thread([this] {
            outputThread();
            threadEnded();
        });
    } catch (...) {
        clientEnded = true;
        threadsLeft = 0;
        throw;
    }
    try {
        inputThreadHandle = std::thread([this] {
            inputThread();
            threadEnded();
        });
    } catch (...) {
        // The output thread ends the client as the input thread would have.
        {
            std::lock_guard<std::mutex> lock(clientMutex);
            inputFinished = true;
            clientEnded = true;
            queueReady.notify_all();
        }
        threadEnded();
        throw;
    }
}

void SocketConsole::threadEnded()
{
    if (--threadsLeft == 0)
        manager->releaseLater();
}

void SocketConsole::sayExit()
{
    ConsoleLine exitLine("exit\r\n");
    try {
        manager->getLineHandler()(this, &exitLine);
    } catch (const std::exception&) {
    }
    manager->getDispatcher().removeHandlers(this, true);
}

void SocketConsole::stop(bool)
{
    sayExit();
    release();
}

void SocketConsole::release()
{
    try {
        socket->close();
    } catch (const std::exception&) {
        // The socket is closed even when its shutdown failed.
    }
    {
        std::lock_guard<std::mutex> lock(clientMutex);
        clientEnded = true;
        wakeAll();
    }
    {
        // A wait for a login's turn ends at once.
        std::lock_guard<std::mutex> lock(loginMutex);
        if (loginWaiter)
            loginWaiter->wake();
    }
    if (inputThreadHandle.joinable())
        inputThreadHandle.join();
    if (outputThreadHandle.joinable())
        outputThreadHandle.join();
}

void SocketConsole::outputString(const std::string& text)
{
    std::lock_guard<std::mutex> lock(clientMutex);
    if (clientEnded)
        return;
    if (queuedBytes + text.size() > manager->getSettings().maxQueuedBytes) {
        // A client that reads nothing while output piles up is ended.
        clientEnded = true;
        outputQueue.clear();
        queuedBytes = 0;
        wakeAll();
        try {
            socket->close();
        } catch (const std::exception&) {
        }
        return;
    }
    outputQueue.push_back(text);
    queuedBytes += text.size();
    queueReady.notify_all();
}

void SocketConsole::wakeAll()
{
    queueReady.notify_all();
    inputDone.notify_all();
    chunkDone.notify_all();
    transferDone.notify_all();
}

void SocketConsole::callback(const ZynString& text) { outputString(text); }

bool SocketConsole::handOver(ConsoleLine& line, std::condition_variable& done)
{
    std::unique_lock<std::mutex> lock(clientMutex);
    if (clientEnded)
        return false;
    bool finished = false;
    manager->getDispatcher().post(
        (new HandlerInfo(manager, this, &line, &clientMutex, &done, &finished, this))
            ->takingTurns(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this))));
    // Only the item itself releases the wait: run, or taken off the queue by stop. Until
    // then it points at this line.
    done.wait(lock, [&] { return finished; });
    return !clientEnded.load();
}

void SocketConsole::drop()
{
    dropped = true;
    try {
        socket->close();
    } catch (const std::exception&) {
        // The socket is closed even when its shutdown failed.
    }
    // A wait for a login's turn ends at once (loginMutex is held).
    if (loginWaiter)
        loginWaiter->wake();
}

void SocketConsole::ended()
{
    clientEnded = true;
    {
        std::lock_guard<std::mutex> lock(clientMutex);
        wakeAll();
    }
    {
        // A wait for a login's turn ends at once, and a blocked read with the connection.
        std::lock_guard<std::mutex> lock(loginMutex);
        if (loginWaiter)
            loginWaiter->wake();
    }
    try {
        socket->close();
    } catch (const std::exception&) {
    }
}

bool SocketConsole::connected() { return keepGoing() && !dropped && socket->isOpen() && !socket->hungUp(); }

void SocketConsole::inputThread()
{
    try {
        if (plainText)
            plainTextInput();
        else
            websocketInput();
    } catch (const std::exception&) {
        // The peer closed, shut its sending side or broke the connection, stop closed it,
        // or a limit was passed.
    }
    // The output thread sends what is queued, every reply to a line received included, and
    // then ends the client (at once when it has ended already).
    std::lock_guard<std::mutex> lock(clientMutex);
    inputFinished = true;
    queueReady.notify_all();
}

void SocketConsole::plainTextInput()
{
    unsigned int rawInput = 0;
    while (keepGoing()) {
        std::string text;
        if (rawInput == 0) {
            stream->readLine(text, '\n');
            applyBackspaces(text);
        } else {
            text.resize(std::min(rawInput, rawChunk));
            stream->read(&text[0], static_cast<unsigned int>(text.size()));
        }
        if (!runLine(text, rawInput == 0))
            return;
        rawInput = getWriteRemaining();
        if (getReadRemaining() != 0)
            awaitTransfer();
    }
}

bool SocketConsole::runLine(const std::string& text, bool command)
{
    ConsoleLine line(text);
    LoginTurn turn;
    if (command && !awaitLoginCheck(line, turn))
        return false;
    const bool handed = handOver(line, inputDone);
    endLoginCheck(turn);
    if (!handed)
        return false;
    if (!line.text.empty())
        outputString(line.text);
    return true;
}

void SocketConsole::awaitTransfer()
{
    std::unique_lock<std::mutex> lock(clientMutex);
    transferDone.wait(lock, [this] { return getReadRemaining() == 0 || !keepGoing(); });
}

void SocketConsole::outputThread()
{
    try {
        std::unique_lock<std::mutex> lock(clientMutex);
        for (;;) {
            if (clientEnded.load())
                break;
            while (!outputQueue.empty() && !clientEnded.load()) {
                std::string text = std::move(outputQueue.front());
                outputQueue.pop_front();
                queuedBytes -= text.size();
                unsigned int block = getReadRemaining();
                lock.unlock();
                std::unique_lock<std::mutex> writing(writeMutex);
                if (plainText) {
                    stream->write(text.empty() ? nullptr : &text[0], static_cast<unsigned int>(text.size()));
                    stream->flush();
                    // Only the reply to "read" starts the block transfer.
                    if (block != 0 && text.compare(0, 6, "readr ") == 0) {
                        while (running.load() && block > 0) {
                            ConsoleLine chunk("");
                            if (!handOver(chunk, chunkDone) || chunk.text.empty())
                                break;
                            stream->write(&chunk.text[0], static_cast<unsigned int>(chunk.text.size()));
                            block -= std::min<unsigned int>(block, static_cast<unsigned int>(chunk.text.size()));
                        }
                        stream->flush();
                        std::lock_guard<std::mutex> sent(clientMutex);
                        transferDone.notify_all();
                    }
                } else {
                    std::string frame = newFraming ? websocket::newFrame(text) : websocket::oldFrame(text);
                    stream->write(&frame[0], static_cast<unsigned int>(frame.size()));
                    stream->flush();
                }
                writing.unlock();
                lock.lock();
            }
            if (clientEnded.load() || inputFinished)
                break;
            queueReady.wait(lock);
        }
        if (!clientEnded.load() && !closeReply.empty()) {
            const std::string frame = closeReply;
            lock.unlock();
            writeDirect(frame);
        }
    } catch (const std::exception&) {
    }
    ended();
}

}

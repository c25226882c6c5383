#include "diag/TextSocketServer.h"

#include "framework/core/ZynString.h"

bool LineBuffer::TakeLine(std::string& line)
{
    std::size_t lf = _pending.find('\n');
    if (lf == std::string::npos || lf + 1 > _maxLine)
        return false;
    line.assign(_pending, 0, lf + 1);
    _pending.erase(0, lf + 1);
    return true;
}

bool LineBuffer::Overflowed() const
{
    std::size_t lf = _pending.find('\n');
    return lf == std::string::npos ? _pending.size() >= _maxLine : lf + 1 > _maxLine;
}

TextSocketServer::TextSocketServer(ProcessorFactory factory, int port) : SocketServer(port), _factory(std::move(factory))
{
}

TextSocketServer::~TextSocketServer()
{
    // Before the factory goes, so no accept can reach a half-destroyed server.
    Stop();
}

SocketServer::ClientConnection* TextSocketServer::CreateClientConnection(Socket* socket)
{
    std::shared_ptr<ICommandProcessor> processor = _factory ? _factory() : nullptr;
    if (!processor)
        return nullptr;
    return new TextClientConnection(this, std::move(processor), socket);
}

std::string TextSocketServer::FormatLines(const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos)
            break;
        if (lf > start) {
            out.append(text, start, lf - start);
            out += "\r\n";
        }
        start = lf + 1;
    }
    return out;
}

std::string TextSocketServer::EditLine(const std::string& raw)
{
    std::string line = raw;
    Vorn::applyBackspaces(line);
    return line;
}

TextSocketServer::TextClientConnection::TextClientConnection(TextSocketServer* server,
                                                             std::shared_ptr<ICommandProcessor> processor,
                                                             Socket* socket)
    : ClientConnection(server, socket), _processor(std::move(processor))
{
}

TextSocketServer::TextClientConnection::~TextClientConnection()
{
    // The processor goes first: once it is destroyed nothing can call the sender.
    _processor.reset();
}

void TextSocketServer::TextClientConnection::OnStarted()
{
    // The greeting first: what the processor tells unasked follows it.
    outputString(_processor->OnStarted());
    _processor->SetAsyncMessageSender(this);
}

void TextSocketServer::TextClientConnection::OnStopping()
{
    outputString(_processor->OnStopping());
}

void TextSocketServer::TextClientConnection::SendAsyncMessage(const std::string& text)
{
    outputString(text);
}

void TextSocketServer::TextClientConnection::SendAsyncMessageLater(const std::string& key,
                                                                  std::function<std::string()> make)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_overflowed)
            return;
        auto waiting = _later.find(key);
        if (waiting != _later.end()) {
            _queue.erase(waiting->second);
            _later.erase(waiting);
        }
        _later.emplace(key, _queue.insert(_queue.end(), Entry {std::string(), std::move(make), key}));
    }
    _condition.notify_all();
}

void TextSocketServer::TextClientConnection::outputString(const std::string& text, const std::string& data)
{
    std::string out = FormatLines(text) + data;
    if (out.empty())
        return;
    queue(std::move(out));
}

bool TextSocketServer::TextClientConnection::queue(std::string text)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_overflowed)
            return false;
        if (_queuedBytes + text.size() <= kMaxQueuedBytes) {
            _queuedBytes += text.size();
            _queue.push_back(Entry {std::move(text), nullptr, std::string()});
        } else {
            // The client stopped reading while its output piles up: it is dropped. The
            // shutdown also ends a send blocked on the full connection.
            std::list<Entry>().swap(_queue);
            std::unordered_map<std::string, std::list<Entry>::iterator>().swap(_later);
            _queuedBytes = 0;
            _overflowed = true;
            shutdownSocket();
        }
    }
    _condition.notify_all();
    return true;
}

bool TextSocketServer::TextClientConnection::readLine(std::string& raw)
{
    char buffer[512];
    while (!_input.TakeLine(raw)) {
        if (_input.Overflowed())
            return false;
        unsigned n = _client.blockingRead(buffer, sizeof buffer);
        _input.Append(buffer, n);
    }
    return true;
}

void TextSocketServer::TextClientConnection::inputThread()
{
    try {
        std::string raw;
        while (_processor->isOpen()) {
            if (!readLine(raw))
                break;
            const std::string reply = _processor->ProcessCommand(EditLine(raw));
            outputString(reply, _processor->TakeData());
        }
    } catch (...) {
        // The client went away, a read failed or the processor gave up: the connection ends
        // once the replies already queued are sent.
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _inputEnded = true;
    }
    _condition.notify_all();
}

void TextSocketServer::TextClientConnection::outputThread()
{
    std::unique_lock<std::mutex> lock(_mutex);
    try {
        for (;;) {
            // Checked before every wait: stop() and the input thread's end set their flags
            // under this mutex, so their wake-up cannot be missed.
            if (_dead || _overflowed)
                break;
            if (!_queue.empty()) {
                Entry entry = std::move(_queue.front());
                _queue.pop_front();
                if (entry.make)
                    _later.erase(entry.key);
                else
                    _queuedBytes -= entry.text.size();
                lock.unlock();
                if (entry.make)
                    entry.text = FormatLines(entry.make());
                _client.writeAll(entry.text.data(), entry.text.size());
                lock.lock();
                continue;
            }
            // Everything queued is sent: a connection whose input has ended (also after the
            // processor finished, once its last reply is queued) ends now.
            if (_inputEnded)
                break;
            _condition.wait(lock);
        }
    } catch (...) {
        // A failed send: the client has gone.
    }
    if (lock.owns_lock())
        lock.unlock();
    markDead();
}

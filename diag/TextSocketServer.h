#pragma once
// A line-based text command server: every client gets its own command processor from
// the owner's factory; each line the client sends goes to the processor and its reply
// goes back, and the processor may send unsolicited text at any time. Text to the
// client leaves as lines ended by carriage return and line feed; empty lines are not
// sent. Used by the DSP command servers and the manufacturing test server.
#include "diag/SocketServer.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

// The channel through which a processor sends text its client did not ask for.
class IAsyncMessageSender {
public:
    virtual void SendAsyncMessage(const std::string& text) = 0;
    // Text made only when its turn to be sent comes, on the connection's own output thread:
    // the work of making it (asking a DSP) falls on that client and not on the thread that had
    // something to tell. It tells of the value named by `key`: while it waits, a later one of
    // the same key takes its place (at the end, as the latest news), so that what waits is
    // bounded by the values there are, whatever number of changes they go through.
    virtual void SendAsyncMessageLater(const std::string& key, std::function<std::string()> make)
    {
        (void)key;
        SendAsyncMessage(make());
    }

protected:
    ~IAsyncMessageSender() = default;
};

// The per-client side of a line command server.
class ICommandProcessor {
public:
    // Text sent when the client has connected (a greeting).
    virtual std::string OnStarted() = 0;
    // Text queued when the connection is stopped.
    virtual std::string OnStopping() = 0;
    // Handles one received line (with its line feed) and returns the reply text.
    virtual std::string ProcessCommand(const std::string& line) = 0;
    // Bytes sent as they are, not cut into lines, right after the reply to the last line
    // (a block of data whose length that reply gives); empty: none.
    virtual std::string TakeData() { return std::string(); }
    // False once the processor has finished; the connection then ends once the reply to
    // the last line is sent. Asked from the connection's input thread.
    virtual bool isOpen() = 0;
    // The connection's channel for unsolicited text (null: none).
    virtual void SetAsyncMessageSender(IAsyncMessageSender* sender) = 0;
    virtual ~ICommandProcessor() = default;
};

// Cuts a received byte stream into lines, each ended by a line feed; what follows a line
// feed is kept for the next line.
class LineBuffer {
public:
    explicit LineBuffer(std::size_t maxLine) : _maxLine(maxLine) {}
    void Append(const char* data, std::size_t length) { _pending.append(data, length); }
    // Takes the next complete line with its line feed; false when there is none or the
    // next line passes the length limit.
    bool TakeLine(std::string& line);
    // The next line passes the limit: it is longer, or no line feed came within it.
    bool Overflowed() const;

private:
    std::size_t _maxLine;
    std::string _pending;
};

class TextSocketServer : public SocketServer {
public:
    using ProcessorFactory = std::function<std::shared_ptr<ICommandProcessor>()>;

    // Longest line a client may send, line feed included; a longer one ends the connection.
    static constexpr std::size_t kMaxLineLength = 4096;
    // Text waiting for a client that does not read; more ends the connection.
    static constexpr std::size_t kMaxQueuedBytes = 1024 * 1024;

    TextSocketServer(ProcessorFactory factory, int port);
    ~TextSocketServer() override;

    class TextClientConnection : public SocketServer::ClientConnection, public IAsyncMessageSender {
    public:
        TextClientConnection(TextSocketServer* server, std::shared_ptr<ICommandProcessor> processor, Socket* socket);
        ~TextClientConnection() override;

        void SendAsyncMessage(const std::string& text) override;
        void SendAsyncMessageLater(const std::string& key, std::function<std::string()> make) override;
        // Cuts the text into its complete, non-empty lines and queues them, followed by
        // `data` as it is, as one entry.
        void outputString(const std::string& text, const std::string& data = std::string());

    protected:
        void inputThread() override;
        void outputThread() override;
        void OnStarted() override;
        void OnStopping() override;

    private:
        // The next line from the client, read through the kept input; false when the
        // line would pass the length limit.
        bool readLine(std::string& raw);
        // Queues text, or drops the client when the text waiting would pass its bound; false
        // when nothing more is queued.
        bool queue(std::string text);

        // What waits to be sent: text as it goes, or made when its turn comes (with the key
        // of the value it tells of).
        struct Entry {
            std::string text;
            std::function<std::string()> make;
            std::string key;
        };
        std::list<Entry> _queue;
        // The entries to be made, by key: at most one waits for each.
        std::unordered_map<std::string, std::list<Entry>::iterator> _later;
        // The bytes of the text entries waiting.
        std::size_t _queuedBytes = 0;
        // Set when the input thread has ended (the client shut its sending side, a read
        // failed, a line was too long or the processor finished): the output thread sends
        // what is queued and then ends the connection.
        bool _inputEnded = false;
        // Set when the queue passed its bound: the socket is shut down and nothing more is
        // queued.
        bool _overflowed = false;
        std::shared_ptr<ICommandProcessor> _processor;
        LineBuffer _input {kMaxLineLength};
    };

    // The text that outputString() queues for `text` ("" when nothing would be sent).
    static std::string FormatLines(const std::string& text);
    // A received line with its backspaces applied.
    static std::string EditLine(const std::string& raw);

protected:
    ClientConnection* CreateClientConnection(Socket* socket) override;

private:
    ProcessorFactory _factory;
};

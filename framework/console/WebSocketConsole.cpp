#include "framework/console/ConsoleServer.h"

#include "framework/console/ConsoleServerParts.h"
#include "framework/console/WebSocket.h"
#include "framework/core/ZynSocketStream.h"

// The websocket transport of a connection: the handshake, then frames whose text is lines.
// Its replies are framed by the output thread (TcpConsole.cpp).

namespace Vorn {

using consoleserver::clientTrace;

void SocketConsole::websocketInput()
{
    std::string requestLine;
    stream->readLine(requestLine, '\n');
    const ZynString request(requestLine);
    std::vector<ConsoleString> tokens;
    tokenise(request, tokens);
    if (tokens.size() != 3) {
        clientTrace().trace("Expected 3 tokens", "Expected 3 tokens");
        return;
    }
    websocket::Headers headers;
    for (;;) {
        std::string line;
        stream->readLine(line, '\n');
        if (websocket::addHeaderLine(line, headers))
            break;
    }
    if (!websocket::originAllowed(headers, manager->getSettings().allowedOrigins)) {
        writeDirect("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (headers.count("Sec-WebSocket-Key"))
        websocketNewInputThread(tokens[2].str(), tokens[1].str(), headers);
    else
        websocketOldInputThread(tokens[2].str(), tokens[1].str(), headers);
}

void SocketConsole::writeDirect(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(writeMutex);
    std::string copy = bytes;
    stream->write(copy.empty() ? nullptr : &copy[0], static_cast<unsigned int>(copy.size()));
    stream->flush();
}

void SocketConsole::handLinesOver(const std::string& payload)
{
    std::vector<std::string> lines;
    websocket::splitLines(payload, lines);
    for (std::string& line : lines)
        if (!runLine(line))
            return;
}

void SocketConsole::websocketNewInputThread(const std::string& version, const std::string&,
                                            std::map<std::string, std::string>& headers)
{
    newFraming = true;
    // A browser that asks for the console's subprotocol fails the connection unless the
    // answer names it.
    const std::string response = websocket::newHandshakeResponse(
        version, headers["Sec-WebSocket-Key"], websocket::offersSubprotocol(headers, "console") ? "console" : "");
    clientTrace().trace("websocket response", "Sending response\n" + response);
    writeDirect(response);
    std::string payload;
    while (keepGoing()) {
        const websocket::NewFrame frame = websocket::readNewFrame(*stream, payload, manager->getSettings().maxFrameBytes);
        if (frame == websocket::NewFrame::close) {
            // The peer's Close is answered with a Close, after the replies queued before it.
            std::lock_guard<std::mutex> lock(clientMutex);
            closeReply = websocket::closeFrame(payload);
            return;
        }
        if (frame != websocket::NewFrame::text)
            return;
        handLinesOver(payload);
    }
}

void SocketConsole::websocketOldInputThread(const std::string& version, const std::string& resource,
                                            std::map<std::string, std::string>& headers)
{
    newFraming = false;
    unsigned char body[8];
    stream->read(body, 8);
    clientTrace().trace("websocket body", "Got body data\r\n" + websocket::oldKeyLines(headers));
    std::string response;
    // A key without a space has no quotient: the request is not answered.
    if (!websocket::oldHandshakeResponse(version, resource, headers, body, response))
        return;
    clientTrace().trace("websocket old response",
                        "Sending response\n" + response.substr(0, response.size() - 16));
    writeDirect(response);
    std::string payload;
    while (keepGoing()) {
        if (websocket::readOldFrame(*stream, payload, manager->getSettings().maxFrameBytes)
            == websocket::OldFrame::close) {
            writeDirect(std::string(1, static_cast<char>(0xFF)));
            unsigned char last = 0;
            stream->read(&last, 1);
            writeDirect(std::string(1, '\0'));
            return;
        }
        // The bytes of an older frame are one line, line feeds and all.
        if (!runLine(payload))
            return;
    }
}

}

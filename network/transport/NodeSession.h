// The session with one peer: Hello handshake, Goodbye, the session-number check of
// received messages and the session number stamped on sent ones. The three states hold
// no data and are shared by every peer node.
#pragma once

#include "network/messages/ZynbusMessage.h"

namespace zynbuslibrary {

class NodeSessionState;

// What the session states need of a peer node.
class NodeSessionStateDelegate {
public:
    virtual void setState(NodeSessionState* next, bool trace) = 0;
    virtual void sendHello(bool information) = 0;
    virtual void sendGoodbye() = 0;
    virtual void sendDiscoInfo(bool information) = 0;
    virtual void sendErrorMessage() = 0;
    virtual void onSend(ZynbusMessage& message) = 0;
    virtual bool matchesHostSessionNumber(unsigned short session) = 0;
    virtual void replaceSession(const bytes& hello) = 0;
    virtual unsigned short getPeerSessionNumber() = 0;
    virtual void dataMessageReceived(const bytes& message) = 0;
    virtual void goodbyeReceived() = 0;
    virtual void onSessionStart() = 0;
    virtual void onSessionStop() = 0;

protected:
    ~NodeSessionStateDelegate() = default;
};

class NodeSessionState {
public:
    virtual void onStart(NodeSessionStateDelegate*) {}
    virtual void onStop(NodeSessionStateDelegate*) {}
    virtual void onTimeout(NodeSessionStateDelegate*) {}
    virtual void onHello(NodeSessionStateDelegate*, const bytes&) {}
    virtual void onGoodbye(NodeSessionStateDelegate* delegate) { delegate->goodbyeReceived(); }
    virtual void onDataMessage(NodeSessionStateDelegate*, const bytes&) {}
    virtual void onSend(NodeSessionStateDelegate* delegate, ZynbusMessage& message) { delegate->onSend(message); }
    virtual const STRING& getName() const = 0;

    static void changeState(NodeSessionStateDelegate* delegate, NodeSessionState* next, bool trace)
    {
        delegate->setState(next, trace);
    }
    // The state every node starts in: Closed.
    static NodeSessionState* instance();

protected:
    ~NodeSessionState() = default;
};

class NodeSessionStateClosed : public NodeSessionState {
public:
    void onStart(NodeSessionStateDelegate* delegate) override;
    void onStop(NodeSessionStateDelegate* delegate) override;
    void onHello(NodeSessionStateDelegate* delegate, const bytes& hello) override;
    void onDataMessage(NodeSessionStateDelegate* delegate, const bytes& message) override;
    const STRING& getName() const override;
    static NodeSessionStateClosed* instance();
};

class NodeSessionStateWaitForHello : public NodeSessionState {
public:
    void onStart(NodeSessionStateDelegate* delegate) override;
    void onStop(NodeSessionStateDelegate* delegate) override;
    void onTimeout(NodeSessionStateDelegate* delegate) override;
    void onHello(NodeSessionStateDelegate* delegate, const bytes& hello) override;
    void onDataMessage(NodeSessionStateDelegate* delegate, const bytes& message) override;
    const STRING& getName() const override;
    static NodeSessionStateWaitForHello* instance();
};

class NodeSessionStateStarted : public NodeSessionState {
public:
    void onStart(NodeSessionStateDelegate* delegate) override;
    void onStop(NodeSessionStateDelegate* delegate) override;
    void onTimeout(NodeSessionStateDelegate* delegate) override;
    void onHello(NodeSessionStateDelegate* delegate, const bytes& hello) override;
    void onGoodbye(NodeSessionStateDelegate* delegate) override;
    void onDataMessage(NodeSessionStateDelegate* delegate, const bytes& message) override;
    void onSend(NodeSessionStateDelegate* delegate, ZynbusMessage& message) override;
    const STRING& getName() const override;
    static NodeSessionStateStarted* instance();
};

} // namespace zynbuslibrary

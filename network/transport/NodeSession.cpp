#include "network/transport/NodeSession.h"

namespace zynbuslibrary {

namespace {

void startHandshake(NodeSessionStateDelegate* delegate)
{
    NodeSessionState::changeState(delegate, NodeSessionStateWaitForHello::instance(), false);
    delegate->sendDiscoInfo(true);
    delegate->sendHello(false);
}

// Outside a started session a message that carries a session number belongs to none.
void outsideSession(NodeSessionStateDelegate* delegate, const bytes& message)
{
    if (MessageHeader(message).hasSessionNumber())
        delegate->sendErrorMessage();
    else
        delegate->dataMessageReceived(message);
}

} // namespace

NodeSessionState* NodeSessionState::instance()
{
    return NodeSessionStateClosed::instance();
}

// ---- Closed

NodeSessionStateClosed* NodeSessionStateClosed::instance()
{
    static NodeSessionStateClosed* state = new NodeSessionStateClosed;
    return state;
}

const STRING& NodeSessionStateClosed::getName() const
{
    static const STRING* name = new STRING("Closed");
    return *name;
}

void NodeSessionStateClosed::onStart(NodeSessionStateDelegate* delegate)
{
    startHandshake(delegate);
}

void NodeSessionStateClosed::onStop(NodeSessionStateDelegate* delegate)
{
    delegate->sendGoodbye();
}

void NodeSessionStateClosed::onHello(NodeSessionStateDelegate* delegate, const bytes& hello)
{
    changeState(delegate, NodeSessionStateStarted::instance(), false);
    delegate->replaceSession(hello);
    delegate->sendHello(true);
    delegate->sendDiscoInfo(true);
}

void NodeSessionStateClosed::onDataMessage(NodeSessionStateDelegate* delegate, const bytes& message)
{
    outsideSession(delegate, message);
}

// ---- WaitForHello

NodeSessionStateWaitForHello* NodeSessionStateWaitForHello::instance()
{
    static NodeSessionStateWaitForHello* state = new NodeSessionStateWaitForHello;
    return state;
}

const STRING& NodeSessionStateWaitForHello::getName() const
{
    static const STRING* name = new STRING("WaitForHello");
    return *name;
}

void NodeSessionStateWaitForHello::onStart(NodeSessionStateDelegate* delegate)
{
    delegate->sendDiscoInfo(true);
    delegate->sendHello(false);
}

void NodeSessionStateWaitForHello::onStop(NodeSessionStateDelegate* delegate)
{
    changeState(delegate, NodeSessionStateClosed::instance(), false);
    delegate->sendGoodbye();
}

void NodeSessionStateWaitForHello::onTimeout(NodeSessionStateDelegate* delegate)
{
    changeState(delegate, NodeSessionStateClosed::instance(), false);
}

void NodeSessionStateWaitForHello::onHello(NodeSessionStateDelegate* delegate, const bytes& hello)
{
    changeState(delegate, NodeSessionStateStarted::instance(), false);
    delegate->replaceSession(hello);
    if (MessageHeader(hello).isInformationMessage())
        delegate->onSessionStart();
    else
        delegate->sendHello(true);
    delegate->sendDiscoInfo(true);
}

void NodeSessionStateWaitForHello::onDataMessage(NodeSessionStateDelegate* delegate, const bytes& message)
{
    outsideSession(delegate, message);
}

// ---- Started

NodeSessionStateStarted* NodeSessionStateStarted::instance()
{
    static NodeSessionStateStarted* state = new NodeSessionStateStarted;
    return state;
}

const STRING& NodeSessionStateStarted::getName() const
{
    static const STRING* name = new STRING("Started");
    return *name;
}

void NodeSessionStateStarted::onStart(NodeSessionStateDelegate* delegate)
{
    startHandshake(delegate);
}

void NodeSessionStateStarted::onStop(NodeSessionStateDelegate* delegate)
{
    changeState(delegate, NodeSessionStateClosed::instance(), false);
    delegate->onSessionStop();
    delegate->sendGoodbye();
}

void NodeSessionStateStarted::onTimeout(NodeSessionStateDelegate* delegate)
{
    changeState(delegate, NodeSessionStateClosed::instance(), false);
}

void NodeSessionStateStarted::onHello(NodeSessionStateDelegate* delegate, const bytes& hello)
{
    delegate->replaceSession(hello);
    delegate->onSessionStart();
}

void NodeSessionStateStarted::onGoodbye(NodeSessionStateDelegate* delegate)
{
    changeState(delegate, NodeSessionStateClosed::instance(), false);
    delegate->goodbyeReceived();
}

void NodeSessionStateStarted::onDataMessage(NodeSessionStateDelegate* delegate, const bytes& message)
{
    const MessageHeader header(message);
    if (!header.hasSessionNumber()) {
        delegate->dataMessageReceived(message);
    } else if (delegate->matchesHostSessionNumber(header.getSessionNumber())) {
        delegate->dataMessageReceived(message);
    } else {
        delegate->sendErrorMessage();
        delegate->sendGoodbye();
    }
}

void NodeSessionStateStarted::onSend(NodeSessionStateDelegate* delegate, ZynbusMessage& message)
{
    message.setSessionNumber(delegate->getPeerSessionNumber());
    message.setFlags(static_cast<Flags>(message.getFlags() | FLAG_GUARANTEED | FLAG_SESSION));
    delegate->onSend(message);
}

} // namespace zynbuslibrary

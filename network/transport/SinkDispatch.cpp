#include "network/transport/MessageHandler.h"

#include "network/messages/MessageHeader.h"

namespace zynbuslibrary {

// Every message is decoded once per sink; a message the sink does not act on is ignored.

void MessageHandlerBase::notifyDataMessage(const bytes& message, ProviderEventSink*)
{
    MessageHeader header(message);
    (void)header;
}

void MessageHandlerBase::notifyDataMessage(const bytes& message, ConsumerEventSink*)
{
    MessageHeader header(message);
    (void)header;
}

void MessageHandlerBase::notifyDataMessage(const bytes& message, EventLogEventSink*)
{
    MessageHeader header(message);
    (void)header;
}

} // namespace zynbuslibrary

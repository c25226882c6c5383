// The library's error-handling service (failures reported as texts to one application
// sink) and its event-log service (event-log sinks subscribed at the message handler).
#pragma once

#include "network/transport/MessageHandler.h"

#include <list>

namespace zynbuslibrary {

class ErrorHandlingEventSink {
public:
    // The text is valid only during the call.
    virtual void onError(const char* text) = 0;

protected:
    ~ErrorHandlingEventSink() = default;
};

class ErrorHandling {
public:
    virtual void subscribe(ErrorHandlingEventSink* sink) = 0;
    virtual void unsubscribe(ErrorHandlingEventSink* sink) = 0;

protected:
    ~ErrorHandling() = default;
};

template <class T>
class DispatchEventSink {
public:
    virtual void onDispatch(const T& value) = 0;

protected:
    ~DispatchEventSink() = default;
};

template <class T>
class DispatchBase {
public:
    virtual ~DispatchBase() = default;
    virtual void subscribe(DispatchEventSink<T>* sink) = 0;
    virtual void unsubscribe(DispatchEventSink<T>* sink) = 0;
    virtual void postImpl(const T& value) = 0;
};

// Hands each posted value at once, on the calling thread, to every sink in order.
template <class T>
class Dispatch : public DispatchBase<T> {
public:
    void subscribe(DispatchEventSink<T>* sink) override { _sinks.push_back(sink); }
    void unsubscribe(DispatchEventSink<T>* sink) override { _sinks.remove(sink); }
    void postImpl(const T& value) override
    {
        for (DispatchEventSink<T>* sink : _sinks)
            if (sink)
                sink->onDispatch(value);
    }

private:
    std::list<DispatchEventSink<T>*> _sinks;
};

class ErrorHandlingImpl : public ErrorHandling, public DispatchEventSink<STRING> {
public:
    ErrorHandlingImpl() { _dispatch.subscribe(this); }
    ~ErrorHandlingImpl() { _dispatch.unsubscribe(this); }
    ErrorHandlingImpl(const ErrorHandlingImpl&) = delete;
    ErrorHandlingImpl& operator=(const ErrorHandlingImpl&) = delete;

    // One sink at most: the given one replaces the previous.
    void subscribe(ErrorHandlingEventSink* sink) override { _sink = sink; }
    // Clears the sink, whatever the argument.
    void unsubscribe(ErrorHandlingEventSink*) override { _sink = nullptr; }
    void onDispatch(const STRING& text) override
    {
        if (_sink)
            _sink->onError(text.c_str());
    }
    void onError(const STRING& text) { _dispatch.postImpl(text); }
    ErrorHandling* getErrorHandling() { return this; }

private:
    ErrorHandlingEventSink* _sink = nullptr;
    Dispatch<STRING> _dispatch;
};

class EventLog {
public:
    virtual void subscribe(EventLogEventSink* sink) = 0;
    virtual void unsubscribe(EventLogEventSink* sink) = 0;

protected:
    ~EventLog() = default;
};

class EventLogImpl : public EventLog {
public:
    explicit EventLogImpl(MessageHandler& handler) : _handler(handler) {}
    void subscribe(EventLogEventSink* sink) override { _handler.subscribe(sink); }
    void unsubscribe(EventLogEventSink* sink) override { _handler.unsubscribe(sink); }
    EventLog* getEventLog() { return this; }

private:
    MessageHandler& _handler;
};

} // namespace zynbuslibrary

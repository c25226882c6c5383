#pragma once
// A byte port (SPI or serial) and the receiver of its incoming bytes.

class IPortListener {
public:
    virtual ~IPortListener() = default;
    // Called on the port's reader thread with one run of received bytes.
    virtual void OnDataReceived(char const* data, unsigned long length) = 0;
};

class IPort {
public:
    virtual ~IPort() = default;
    // Sends the bytes; the caller gets no result.
    virtual void Write(char const* data, unsigned long length) = 0;
    // Makes `listener` the one receiver of incoming bytes; a later call replaces it.
    virtual void SetListener(IPortListener* listener) = 0;
    // Called by a listener that is going away: when it is still the receiver, the port stops
    // delivering to it, and once this returns no delivery to it is running. A port that
    // outlives its listeners must override it; the default suits ports that deliver only on
    // the caller's own thread and never outlive their listener.
    virtual void ReleaseListener(IPortListener* listener) { (void)listener; }
};

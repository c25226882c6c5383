// Discovery, session, address, locate and reset messages.
#pragma once

#include "network/messages/ListEntries.h"
#include "network/messages/MessageIds.h"
#include "network/messages/NetworkInfo.h"
#include "network/messages/ZynbusMessage.h"

namespace zynbuslibrary {

// Discovery and keep-alive (0x0000).
class DiscoInfo : public ZynbusMessage {
public:
    static constexpr unsigned char COST = 1;
    static constexpr unsigned int MAX_MESSAGE_SIZE = 32768;

    DiscoInfo(const ZynbusAddress& source, const ZynbusAddress& destination, const BLOCK& serialNumber,
              const NetworkInfo& networkInfo, unsigned short keepAlivePeriod);
    explicit DiscoInfo(const bytes& message);

    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override;

    unsigned short getNodeAddress() const { return _nodeAddress; }
    unsigned char getCost() const { return _cost; }
    const BLOCK& getSerialNumber() const { return _serialNumber; }
    unsigned int getMaxMessageSize() const { return _maxMessageSize; }
    unsigned short getKeepAlivePeriod() const { return _keepAlivePeriod; }
    void setKeepAlivePeriod(unsigned short period) { _keepAlivePeriod = period; }
    const NetworkInfo& getNetworkInfo() const { return _networkInfo; }
    void setNetworkInfo(const NetworkInfo& record) { _networkInfo = record; }
    unsigned char getRecordPrefix() const { return _recordPrefix; }

private:
    unsigned short _nodeAddress = 0;
    unsigned char _cost = 0;
    BLOCK _serialNumber;
    unsigned int _maxMessageSize = 0;
    unsigned short _keepAlivePeriod = 0;
    unsigned char _recordPrefix = 0;
    NetworkInfo _networkInfo;
};

class GetNetworkInfoBase : public ZynbusMessage {
public:
    const BLOCK& getSerialNumber() const { return _serialNumber; }

protected:
    GetNetworkInfoBase(const ZynbusAddress& source, const ZynbusAddress& destination, const BLOCK& serialNumber)
        : ZynbusMessage(MessageHeader(MSG_GET_NETWORK_INFO, source, destination)), _serialNumber(serialNumber)
    {
    }
    explicit GetNetworkInfoBase(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}

    BLOCK _serialNumber;
};

class GetNetworkInfo : public GetNetworkInfoBase {
public:
    GetNetworkInfo(const ZynbusAddress& source, const ZynbusAddress& destination, const BLOCK& serialNumber);
    explicit GetNetworkInfo(const bytes& message);
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override;
};

class GetNetworkInfoInformation : public GetNetworkInfoBase {
public:
    // One interface entry: 0x0000FFFF, kind 1, the record.
    GetNetworkInfoInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                              const BLOCK& serialNumber, const NetworkInfo& networkInfo);
    GetNetworkInfoInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                              const BLOCK& serialNumber, const NetworkInfoInterfaceList& interfaces);
    explicit GetNetworkInfoInformation(const bytes& message);
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override;

    unsigned short getEntryCount() const { return static_cast<unsigned short>(_interfaces.size()); }
    NetworkInfoInterface* getEntryAt(unsigned short index) const { return _interfaces.getObjectAt(index); }

private:
    NetworkInfoInterfaceList _interfaces;
};

// A message whose whole payload is one u16 (RequestAddress 0x0004, Goodbye 0x0007).
template <unsigned short Id>
class NodeAddressMessage : public ZynbusMessage {
public:
    NodeAddressMessage(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short nodeAddress)
        : ZynbusMessage(MessageHeader(Id, source, destination)), _nodeAddress(nodeAddress)
    {
        updateMessageLength();
    }
    explicit NodeAddressMessage(const bytes& message) : ZynbusMessage(MessageHeader(message))
    {
        NodeAddressMessage::decodePayload(message);
    }
    void encodePayload(bytes& out) const override { putU16(out, _nodeAddress); }
    void decodePayload(const bytes& message) override
    {
        unsigned int position = _header.getHeaderLength();
        _nodeAddress = ValueDecoder::readU16(message, position);
    }
    unsigned int calculatePayloadLength() const override { return 2; }
    unsigned short getNodeAddress() const { return _nodeAddress; }

private:
    unsigned short _nodeAddress = 0;
};

class RequestAddress : public NodeAddressMessage<MSG_REQUEST_ADDRESS> {
public:
    using NodeAddressMessage::NodeAddressMessage;
};

class Goodbye : public NodeAddressMessage<MSG_GOODBYE> {
public:
    using NodeAddressMessage::NodeAddressMessage;
};

// The address asked for is taken (0x0005); no payload.
class AddressUsed : public ZynbusMessage {
public:
    AddressUsed(const ZynbusAddress& source, const ZynbusAddress& destination)
        : ZynbusMessage(MessageHeader(MSG_ADDRESS_USED, source, destination))
    {
        updateMessageLength();
    }
    explicit AddressUsed(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}
    void encodePayload(bytes&) const override {}
    void decodePayload(const bytes&) override {}
    unsigned int calculatePayloadLength() const override { return 0; }
    unsigned short getZynbusNode() const { return getSourceAddress().getNode(); }
};

// Tells the device with the serial number to take a new node address and settings (0x0006).
class SetAddress : public ZynbusMessage {
public:
    SetAddress(const ZynbusAddress& source, const ZynbusAddress& destination, const BLOCK& serialNumber,
               unsigned short newNodeAddress, const NetworkInfo& networkInfo);
    explicit SetAddress(const bytes& message);
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override;

    const BLOCK& getSerialNumber() const { return _serialNumber; }
    unsigned short getNewNodeAddress() const { return _newNodeAddress; }
    const NetworkInfo& getNetworkInfo() const { return _networkInfo; }
    unsigned char getRecordPrefix() const { return _recordPrefix; }

private:
    BLOCK _serialNumber;
    unsigned short _newNodeAddress = 0;
    unsigned char _recordPrefix = 0;
    NetworkInfo _networkInfo;
};

// Opens a session (0x0008): session number and flag mask.
class Hello : public ZynbusMessage {
public:
    Hello(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short sessionNumber,
          unsigned short flagMask);
    explicit Hello(const bytes& message);
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override { return 4; }

    unsigned short getSessionNumber() const { return _sessionNumber; }
    unsigned short getFlagMask() const { return _flagMask; }

private:
    unsigned short _sessionNumber = 0;
    unsigned short _flagMask = 0;
};

// Asks the device with the serial number to make itself known for a time (0x0129).
class Locate : public ZynbusMessage {
public:
    Locate(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short time,
           const BLOCK& serialNumber);
    explicit Locate(const bytes& message);
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override { return 2 + _serialNumber.getObjectSize(); }

    unsigned short getTime() const { return _time; }
    const BLOCK& getSerialNumber() const { return _serialNumber; }

private:
    unsigned short _time = 0;
    BLOCK _serialNumber;
};

// Asks the device with the serial number to reset (0x012A).
class Reset : public ZynbusMessage {
public:
    Reset(const ZynbusAddress& source, const ZynbusAddress& destination, const BLOCK& serialNumber);
    explicit Reset(const bytes& message);
    void encodePayload(bytes& out) const override { ValueEncoder::encode(_serialNumber, out); }
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override { return _serialNumber.getObjectSize(); }

    const BLOCK& getSerialNumber() const { return _serialNumber; }

private:
    BLOCK _serialNumber;
};

} // namespace zynbuslibrary

#pragma once
// The watcher of the unit's Ethernet adapter (the one named with -eth, "emac0" by
// default). Every 10 s it rescans the interfaces, keeps a copy of the adapter's record
// (name, address, mask, gateway, serial text, MAC, DHCP flag) and brings the adapter in
// line with the IP settings of the settings store: "IPType" "AutoIP" (DHCP, also when the
// key is missing) or "Fixed" with "IPAddress", "SubnetMask" and "Gateway".
//
// Listeners hear that the settings are about to change (the control-network client stops
// its stack) and that they have changed (it starts the stack on the adapter's address).
// Everything runs on the dispatcher thread; the listener lock only guards the list
// against listeners that come and go on other threads, and is held while they run, so a
// listener must not add or remove listeners from its callback.
//
// Address texts are taken only as strict dotted quads: each setter parses its text and
// stores the re-formatted address; a text that does not parse is refused with a line and
// changes nothing.
#include "framework/core/Dispatcher.h"
#include "network/transport/DiscoLayer.h"

#include <boost/asio/io_context.hpp>

#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace Vorn {
class DataBlockProvider;
}

class EthernetManager : public Vorn::DispatchTimer {
public:
    class IListener {
    public:
        virtual ~IListener() {}
        virtual void OnEthernetSettingsChanging() = 0;
        virtual void OnEthernetSettingsChanged() = 0;
    };

    // The check period in milliseconds.
    static const unsigned int _timeout; // 10000

    // The first check runs one period after construction. `settings` is the settings
    // store; it outlives the manager.
    EthernetManager(const std::string& adapterName, Vorn::DataBlockProvider& settings, Vorn::DispatcherBase* dispatcher,
                    boost::asio::io_context& ioService);
    ~EthernetManager() override;

    void AddListener(IListener* listener);
    // Removes the first entry equal to the listener; nothing when it is not listed.
    void RemoveListener(IListener* listener);
    void NotifyListenersEthernetSettingsChanging();
    void NotifyListenersEthernetSettingsChanged();

    // Switch to DHCP.
    void SetDHCPNetwork();
    // Switch to fixed settings. A text that is not a dotted IPv4 address refuses the
    // whole request: nothing is stored, no listener is told.
    void SetStaticNetworkSettings(const std::string& ip, const std::string& mask, const std::string& gateway);
    // Records the mode; true when the stored mode changed.
    bool SetDhcpEnabled(bool enable);
    // Store one setting (and switch the stored mode to "Fixed"); true when the address
    // differs from the stored one or from the adapter's. A malformed text is refused:
    // false, nothing stored.
    bool SetIpAddress(const std::string& text);
    bool SetSubnetMask(const std::string& text);
    bool SetGateway(const std::string& text);
    // Re-applies the stored settings after the adapter's record changed.
    void EthernetSettingsHaveChanged();
    // The periodic check.
    void onTimeout() override;

    // The current record's addresses (all zero with no record).
    void GetIpAddress(unsigned char out[4]);
    void GetSubnetMask(unsigned char out[4]);
    void GetGateway(unsigned char out[4]);
    void GetMacAddress(unsigned char out[6]);
    // "Disconnected" with no record, else "%02X:%02X:%02X:%02X:%02X:%02X".
    std::string GetMacAddressAsString();
    // The current record, or null while the adapter has not been seen.
    const zynbuslibrary::EthernetAdaptor* GetCurrentAdaptor() const { return current.get(); }
    const std::string& GetAdapterName() const { return adapterName; }

    // Dotted text to four bytes: exactly four pieces, each an optional sign and decimal
    // digits (leading zeros allowed, not octal), each at most 255. Throws
    // std::invalid_argument for a malformed text or piece, std::out_of_range for a value
    // above 255; bytes stored before the failing piece stay.
    static void ConvertIpAddressStringToArray(const std::string& text, unsigned char out[4]);
    static std::string ConvertIpAddressToString(const unsigned char address[4]);
    // The text re-formatted from its four bytes; false (and `canonical` untouched) when it
    // does not convert.
    static bool CanonicalIpAddress(const std::string& text, std::string& canonical);

private:
    enum class Setting { Address, Mask, Gateway };
    bool storeSetting(Setting setting, const std::string& text);
    std::string stored(const char* key, bool checkExists = true);

    std::string adapterName;
    std::unique_ptr<zynbuslibrary::EthernetAdaptor> current;
    Vorn::DataBlockProvider& settings;
    zynbuslibrary::DiscoLayer adaptors;
    std::mutex listenerLock;
    bool staticChangePending = false;
    std::list<IListener*> listeners;
};

#pragma once
// The unit's agent on the control network, as far as the application drives it: it ties
// the protocol stack to the Ethernet adapter (started once the Ethernet manager holds a
// record with a real address, stopped before every change of the IP settings and started
// again after it), publishes the unit's serial number in the node manager's
// "Serial_Number" attribute (3) at every start, and applies the settings a peer assigns to
// the unit (node address, DHCP or fixed IP settings), keeping "NodeAddress" and
// "SerialNumber" in the settings store.
//
// The stack it starts is the device agent (network/agent), which serves the object model
// to peers and hands their set-address requests back here. Everything runs on the
// dispatcher thread: the Ethernet manager's notices come from its timer handler, and the
// agent posts a peer's request there.
#include "app/manager/EthernetManager.h"

#include <functional>
#include <memory>
#include <string>

namespace Vorn {
class DataBlockProvider;
class Node;
class ZynInterface;
}
class ZynEventLog;

class VantleZynbusClient : public EthernetManager::IListener {
public:
    // The protocol stack the client starts and stops (tests give their own). start() throws,
    // with the reason, when the stack does not run with both its sockets bound.
    class Stack {
    public:
        virtual ~Stack() = default;
        virtual void start(unsigned short nodeAddress, bool dhcp, const unsigned char* mac, const std::string& ip,
                           const std::string& mask, const std::string& gateway, const std::string& serial) = 0;
        virtual void stop() = 0;

        // Where the stack hands the settings a peer assigns; set by the client.
        VantleZynbusClient* client = nullptr;
    };
    // Throws, naming the port and the system's reason, when another program holds the
    // control network's port 3804 (TCP or UDP) on any address, as the stack would find it
    // when it starts on the adapter's address. With `hold` the port stays bound by this
    // process from the check on (no other program can take it meanwhile) until the stack
    // starts, or releasePorts(); a check while it is held finds it free. While held, each TCP
    // connection to it is reset as soon as it is made.
    static void checkPortsFree(bool hold = true);
    // Lets go of the port the check holds; the stack's start does this just before it binds.
    static void releasePorts();
    // The device agent of this process on the control-network library (port 3804).
    static std::unique_ptr<Stack> agentStack(Vorn::ZynInterface* zynInterface, Vorn::DispatcherBase* dispatcher,
                                             ZynEventLog* eventLog);

    // Registers with the Ethernet manager and asks once to start (nothing starts while the
    // manager holds no record).
    VantleZynbusClient(Vorn::Node& node, Vorn::DataBlockProvider& settings, ZynEventLog* eventLog,
                       std::shared_ptr<EthernetManager> ethernet, std::unique_ptr<Stack> stack);
    // Stops the stack if it runs and leaves the Ethernet manager's listeners.
    ~VantleZynbusClient() override;
    VantleZynbusClient(const VantleZynbusClient&) = delete;
    VantleZynbusClient& operator=(const VantleZynbusClient&) = delete;

    // Starts the stack when it is not running and the adapter has an address.
    void OnEthernetSettingsChanged() override;
    // Stops the stack when this client started it.
    void OnEthernetSettingsChanging() override;

    // Settings a peer assigned to this unit: renumbers the node, stores "NodeAddress"
    // and "SerialNumber" when they differ, sets attribute 0x8000, then hands DHCP or the
    // fixed settings to the Ethernet manager. The MAC is not used.
    void notifyNewNetworkSettings(unsigned short nodeAddress, bool dhcp, const unsigned char* mac,
                                  const std::string& ip, const std::string& mask, const std::string& gateway,
                                  const std::string& serial);
    // An error of the protocol library given as a wide text: control-network event
    // 0x8000, priority 0.
    void onError(const std::wstring& text);

    bool stackStarted() const { return started; }
    // Called with the reason (the port and the system's reason, "port 3804: Address already
    // in use") when the stack cannot start on the adapter's address, both sockets bound;
    // without it the start's failure is thrown to whoever asked for the start.
    void onStackFailure(std::function<void(const std::string&)> handler) { stackFailure = std::move(handler); }

private:
    Vorn::Node& node;
    Vorn::DataBlockProvider& settings;
    ZynEventLog* eventLog;
    std::shared_ptr<EthernetManager> ethernet;
    std::unique_ptr<Stack> stack;
    bool started = false;
    std::function<void(const std::string&)> stackFailure;
};

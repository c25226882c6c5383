#pragma once
// The client of the module framework of one DSP: sends each request as one frame on the
// DSP's byte port, assembles the replies the port's reader thread delivers, and waits for
// the response that carries the request's serial number.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dspbrowser/IModuleBrowser.h"
#include "dspbrowser/IPort.h"
#include "dspbrowser/Message.h"
#include "dspbrowser/RxMessageStream.h"
#include "dspbrowser/TxMessageStream.h"
#include "dspbrowser/Turns.h"
#include "dspbrowser/ZkString.h"

class TindershotModuleBrowser : public IModuleBrowser, public IPortListener {
public:
    static constexpr int kDefaultResponseWaitMs = 60000;

    // The listeners of one parameter, ordered by pointer value; owns none of them.
    class ParamRelay {
    public:
        ~ParamRelay() { _listeners.clear(); }
        void Add(IModuleBrowserListener* listener) { _listeners.insert(listener); }
        void Remove(IModuleBrowserListener* listener) { _listeners.erase(listener); }
        bool Empty() const { return _listeners.empty(); }
        const std::set<IModuleBrowserListener*>& Listeners() const { return _listeners; }

    private:
        std::set<IModuleBrowserListener*> _listeners;
    };

    // First-in, first-out queue of received messages: the port's reader thread fills it,
    // a requesting thread waits on it.
    class RxMessageQueue {
    public:
        using Clock = std::chrono::steady_clock;

        RxMessageQueue() = default;
        RxMessageQueue(const RxMessageQueue&) = delete;
        RxMessageQueue& operator=(const RxMessageQueue&) = delete;

        void AddMessage(RxMessageStream* message);
        // Takes the first message, waiting up to `timeout` ms for one.
        IModuleBrowser::RC GetMessage(unsigned int timeout, RxMessageStream** message, ILog* log);
        // Takes the first message, waiting until `deadline`; a wake-up with nothing queued
        // waits on. `timeout` is the wait the caller asked for, as printed on a time-out.
        IModuleBrowser::RC GetMessageUntil(Clock::time_point deadline, unsigned int timeout,
                                           RxMessageStream** message, ILog* log);
        // Waits until a message is queued or `deadline`; whether one is queued. Takes none.
        bool WaitUntil(Clock::time_point deadline);

    private:
        std::condition_variable _condition;
        std::mutex _mutex;
        RxMessageStream* _head = nullptr;
        RxMessageStream* _tail = nullptr;
        // Whether _head is set, for a waiter watching without the lock.
        std::atomic<bool> _nonEmpty { false };
    };

    TindershotModuleBrowser(Kelverstone::String const& name, IPort* port);
    ~TindershotModuleBrowser() override;
    TindershotModuleBrowser(const TindershotModuleBrowser&) = delete;
    TindershotModuleBrowser& operator=(const TindershotModuleBrowser&) = delete;

    // IPortListener: one run of received bytes, on the port's reader thread.
    void OnDataReceived(char const* data, unsigned long length) override;

    String const& GetName() const override { return _name; }
    String const& GetGuid() const override;
    std::vector<String> GetModules(String const& path) const override;
    std::vector<String> GetParams(String const& path) const override;
    std::vector<String> GetMeters(String const& path) const override;
    std::vector<ModuleID> GetModuleAddresses(ModuleID const& module) const override;
    std::vector<ParamID> GetParamAddresses(ModuleID const& module) const override;
    std::vector<MeterID> GetMeterAddresses(ModuleID const& module) const override;
    void AddListener(IModuleBrowserListener* listener) override;
    void RemoveListener(IModuleBrowserListener* listener) override;

    RC GetModuleID(String const& path, ModuleID* id) const override;
    String GetPath(ModuleID module) override;
    void AddListener(ModuleID module, IModuleBrowserListener* listener) override;
    void RemoveListener(ModuleID module, IModuleBrowserListener* listener) override;
    void RemoveAllListeners(ModuleID module) override;
    String GetName(ModuleID const& module) const override;

    RC GetParamID(String const& path, ParamID* id) override;
    String GetPath(ParamID param) override;
    void AddListener(ParamID param, IModuleBrowserListener* listener) override;
    void RemoveListener(ParamID param, IModuleBrowserListener* listener) override;
    void RemoveAllListeners(ParamID param) override;
    float GetMin(ParamID param) const override;
    float GetMax(ParamID param) const override;
    int GetNumTicks(ParamID param) const override;
    float GetDefaultValue(ParamID param) const override;
    int GetType(ParamID param) const override;
    bool IsAutomatable(ParamID param) const override;
    Coordinate GetDimensions(ParamID param) const override;
    float GetValue(ParamID param, Coordinate coord) const override;
    bool SetValue(ParamID param, float value, Coordinate coord, bool flag) override;
    bool SetValue(ParamID param, float value, Coordinate coord, void const* tag, bool flag) override;
    String GetName(ParamID param) const override;
    String GetValueText(ParamID param, float value, Coordinate coord) const override;
    bool HasTickValueText(ParamID param) const override;
    String GetTickValueText(ParamID param, int tick) const override;
    String GetUnits(ParamID param) const override;
    bool IsActive(ParamID param) const override;

    RC GetMeterID(String const& path, MeterID* id) override;
    String GetPath(MeterID meter) override;
    float GetMin(MeterID meter) const override;
    float GetMax(MeterID meter) const override;
    int GetNumTicks(MeterID meter) const override;
    String GetName(MeterID meter) const override;
    String GetValueText(MeterID meter, float value, Coordinate coord) const override;
    bool HasTickValueText(MeterID meter) const override;
    String GetTickValueText(MeterID meter, int tick) const override;
    int GetType(MeterID meter) const override;
    String GetUnits(MeterID meter) const override;
    bool IsActive(MeterID meter) const override;
    float GetValue(MeterID meter, Coordinate coord) override;
    bool GetValue(MeterID meter, Coordinate coord, float* value) override;
    Coordinate GetDimensions(MeterID meter) const override;

    bool SendPOSpec(ModuleID module, String const& className, String const& instanceName) override;
    bool SendPOSpecProperty(ModuleID module, String const& instanceName, CProperty const& property) override;
    bool SendRoute(ModuleID module, String const& source, unsigned int sourcePin, String const& destination,
                   unsigned int destinationPin, unsigned int count) override;
    bool SendClearConfig(ModuleID module) override;
    bool SendReconfigure(ModuleID module) override;

    int PingServer(int const& value) override;
    unsigned int TestServerEcho(char const* data, unsigned int length, char* out) override;
    String GetServerProtocolVersion();
    // The calling thread's wait; a thread that never set one waits the default wait.
    void SetMaxResponseWaitTime(int milliseconds) override;
    unsigned TimedOutExchanges() const override;
    // The wait of every thread that has not set its own.
    void SetDefaultResponseWaitTime(int milliseconds) { _maxResponseWaitTime.store(milliseconds); }

    void PrintStats() {}
    void ResetStats() {}

    // Splits a path at its last "/" into the module part and the leaf name.
    static void SplitPath(String const& path, String& parent, String& leaf);

private:
    template <class T>
    typename T::ResponseType* SendRequest(CTindershotAddress const& address, T const& request,
                                          unsigned int timeout) const;
    RC SendMessage(CTindershotAddress const& address, Message const& message, ILog* log) const;
    template <class R>
    RC ParseResponse(RxMessageStream* message, R** response, ILog* log) const;
    // Runs one exchange and deletes the answer; true when an answer came.
    template <class T>
    bool Exchange(CTindershotAddress const& address, T const& request) const;
    template <class Req, class Id>
    CTindershotAddress GetAddressesForGroup(ModuleID const& module, CTindershotAddress const& continuation,
                                            std::vector<Id>& ids) const;
    template <class Req, class Id>
    std::vector<Id> ListAddresses(ModuleID const& module) const;
    template <class Req, class NameReq>
    std::vector<String> ListNames(String const& path) const;
    template <class Req, class Id>
    RC ResolveLeaf(String const& path, Id* id);
    template <class Req, class Id>
    String CachedPath(std::map<Id, String>& cache, Id const& id);
    template <class Req, class Value, class Field>
    Value Ask(CTindershotAddress const& address, Req const& request, Value failed, Field field) const;
    // The information of `param` (`meter`), asked for when the cache holds another's; null
    // when the exchange failed. The cache holds the last one asked for.
    ParamInfoResponse const* InfoOf(ParamID param) const;
    MeterInfoResponse const* InfoOf(MeterID meter) const;
    unsigned ResponseWait() const;
    void NoteCallingThread() const;

    String _name;
    IPort* _port;
    mutable std::string _threadId;
    mutable std::thread::id _threadIdValue;
    std::map<ParamID, ParamRelay*> _paramRelays;
    ParamRelay _listeners;
    std::map<ParamID, String> _paramPaths;
    std::map<ModuleID, String> _modulePaths;
    std::map<MeterID, String> _meterPaths;
    // Held by every operation for its whole run (recursive): the unit's own work and the
    // command servers' clients take it in turns.
    mutable dspbrowser::TurnGate _mutex;
    mutable TxMessageStream _txStream;
    RxMessageStream* _rxMessage = nullptr;
    mutable RxMessageQueue _asyncQueue;
    mutable RxMessageQueue _responseQueue;
    std::atomic<int> _maxResponseWaitTime{kDefaultResponseWaitMs};
    // Tells this browser's entries in the threads' wait tables from those of a browser that
    // lived at the same address before.
    const unsigned long long _instance;
    mutable ParamID _paramInfoId;
    mutable ParamInfoResponse* _paramInfo = nullptr;
    mutable MeterID _meterInfoId;
    mutable MeterInfoResponse* _meterInfo = nullptr;
    // The serial numbers of the requests whose callers gave the DSP way while waiting for
    // their answers, and such answers that came meanwhile, kept for them.
    mutable std::set<uint16_t> _awaited;
    mutable std::map<uint16_t, RxMessageStream*> _parked;
};

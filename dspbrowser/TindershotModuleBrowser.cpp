#include "dspbrowser/TindershotModuleBrowser.h"

#include "dspbrowser/Trace.h"
#include "platform/interrupt/ThreadControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

using Kelverstone::String;

namespace {

using Lock = std::lock_guard<dspbrowser::TurnGate>;

// How often a command server's client waiting for its answer looks whether it is to give way.
constexpr auto kGiveWayLook = std::chrono::milliseconds(5);

String decimal(unsigned value)
{
    return String(value, 1u);
}

}

// ---- receive queue ---------------------------------------------------------------------

void TindershotModuleBrowser::RxMessageQueue::AddMessage(RxMessageStream* message)
{
    message->SetLink(nullptr);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_tail)
            _tail->SetLink(message);
        else
            _head = message;
        _tail = message;
        _nonEmpty.store(true, std::memory_order_release);
    }
    _condition.notify_one();
}

IModuleBrowser::RC TindershotModuleBrowser::RxMessageQueue::GetMessage(unsigned int timeout,
                                                                       RxMessageStream** message, ILog* log)
{
    return GetMessageUntil(Clock::now() + std::chrono::milliseconds(timeout), timeout, message, log);
}

IModuleBrowser::RC TindershotModuleBrowser::RxMessageQueue::GetMessageUntil(Clock::time_point deadline,
                                                                            unsigned int timeout,
                                                                            RxMessageStream** message, ILog* log)
{
    // The reply comes from the interrupt thread; on another processor it comes within
    // microseconds, and watching for it spares a sleep and a wake-up across processors.
    if (!platform::answersHandOffs())
        platform::watchForHandOff([this] { return _nonEmpty.load(std::memory_order_acquire); });
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_condition.wait_until(lock, deadline, [this] { return _head != nullptr; })) {
        dspbrowser::trace("Timed out waiting for response",
              "TindershotModuleBrowser::Timed out waiting for response:" + std::to_string(timeout));
        if (log)
            log->Error("Timed out waiting for response from server.");
        *message = nullptr;
        return IModuleBrowser::kTimeout;
    }
    RxMessageStream* first = _head;
    _head = first->GetLink();
    if (!_head) {
        _tail = nullptr;
        _nonEmpty.store(false, std::memory_order_relaxed);
    }
    first->SetLink(nullptr);
    *message = first;
    return IModuleBrowser::kSuccess;
}

bool TindershotModuleBrowser::RxMessageQueue::WaitUntil(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _condition.wait_until(lock, deadline, [this] { return _head != nullptr; });
}

// ---- construction ----------------------------------------------------------------------

namespace {

std::atomic<unsigned long long> nextInstance{1};

// The waits a thread set, by browser instance; they go with the thread.
std::map<unsigned long long, int>& threadWaits()
{
    thread_local std::map<unsigned long long, int> waits;
    return waits;
}

// The exchanges of a thread that ran out of their wait, by browser instance.
std::map<unsigned long long, unsigned>& threadTimeouts()
{
    thread_local std::map<unsigned long long, unsigned> timeouts;
    return timeouts;
}

}

TindershotModuleBrowser::TindershotModuleBrowser(String const& name, IPort* port)
    : _name(name), _port(port), _instance(nextInstance++)
{
    if (_port)
        _port->SetListener(this);
}

TindershotModuleBrowser::~TindershotModuleBrowser()
{
    {
        Lock lock(_mutex);
        delete _rxMessage;
        _rxMessage = nullptr;
        NullLog log;
        for (RxMessageQueue* queue : {&_asyncQueue, &_responseQueue}) {
            RxMessageStream* message = nullptr;
            while (queue->GetMessage(0, &message, &log) == kSuccess)
                delete message;
        }
        delete _paramInfo;
        _paramInfo = nullptr;
        delete _meterInfo;
        _meterInfo = nullptr;
        for (auto& entry : _parked)
            delete entry.second;
        _parked.clear();
        for (auto& entry : _paramRelays)
            delete entry.second;
        _paramRelays.clear();
    }
}

String const& TindershotModuleBrowser::GetGuid() const
{
    static const String* fakeGuid = new String("fake-guid");
    return *fakeGuid;
}

// ---- receive path ----------------------------------------------------------------------

void TindershotModuleBrowser::OnDataReceived(char const* data, unsigned long length)
{
    // A run may hold the end of one message and the start of the next: every byte of it
    // goes to a message.
    unsigned long offset = 0;
    while (offset < length) {
        if (!_rxMessage)
            _rxMessage = new RxMessageStream;
        unsigned long chunk = length - offset;
        if (chunk > 0xFFFFFFFFul)
            chunk = 0xFFFFFFFFul;
        unsigned taken = _rxMessage->Write(data + offset, static_cast<unsigned>(chunk));
        offset += taken;
        if (_rxMessage->IsValid()) {
            _responseQueue.AddMessage(_rxMessage);
            _rxMessage = nullptr;
        } else if (taken == 0) {
            break;
        }
    }
}

// ---- the exchange ----------------------------------------------------------------------

void TindershotModuleBrowser::NoteCallingThread() const
{
    std::thread::id caller = std::this_thread::get_id();
    if (caller != _threadIdValue || _threadId.empty()) {
        std::ostringstream id;
        id << std::hex << std::showbase << caller;
        _threadIdValue = caller;
        _threadId = id.str();
        const std::string kind = std::string("New ThreadID in ModuleBrowser: ") + _name.c_str();
        dspbrowser::trace(kind, kind + ": " + _threadId);
    }
}

IModuleBrowser::RC TindershotModuleBrowser::SendMessage(CTindershotAddress const& address, Message const& message,
                                                        ILog* log) const
{
    _txStream.Clear();
    _txStream.WriteAddress(address, false);
    if (message.Serialize(_txStream) != 0) {
        log->Error("Unable to serialize message for transmission");
        return kRequestFailed;
    }
    if (_port)
        _port->Write(_txStream.GetBuffer(), _txStream.GetLength());
    return kSuccess;
}

template <class R>
IModuleBrowser::RC TindershotModuleBrowser::ParseResponse(RxMessageStream* message, R** response, ILog* log) const
{
    unsigned type = Message::GetType(message);
    Message::GetSize(message);
    if (type == R::kType) {
        uint16_t serial = static_cast<uint16_t>(Message::GetSerialNumber(message));
        R* parsed = R::ReadPayload(*message, serial);
        if (message->HasOverrun()) {
            // A count or text ran past the bytes the DSP sent.
            delete parsed;
            log->Error("Malformed response");
            return kUnexpectedResponse;
        }
        *response = parsed;
        return kSuccess;
    }
    if (type == FailureResponse::kType) {
        FailureResponse* failure = FailureResponse::Deserialize(message);
        log->Error(String("server returned failure response: ", failure->GetReason()));
        delete failure;
        return kRequestFailed;
    }
    log->Error("Unexpected response type");
    return kUnexpectedResponse;
}

template <class T>
typename T::ResponseType* TindershotModuleBrowser::SendRequest(CTindershotAddress const& address, T const& request,
                                                               unsigned int timeout) const
{
    using R = typename T::ResponseType;
    NoteCallingThread();
    NullLog log;
    if (SendMessage(address, request, &log) != kSuccess)
        return nullptr;

    auto deadline = RxMessageQueue::Clock::now() + std::chrono::milliseconds(timeout);
    // A client of a command server whose request the DSP does not answer holds the DSP only
    // within its share: while the unit's own work waits, the client gives the DSP way and waits
    // on for its answer in its next turn. The request is not sent again (the DSP may have
    // carried it out already, and the unit's later work must stay later): an answer that comes
    // meanwhile is kept for it. Its wait for the answer is its own time at the DSP: the time it
    // waited for its turn does not count toward its timeout.
    const bool outside = dspbrowser::OutsideCaller::here();
    const uint16_t own = request.GetSerialNumber();
    for (;;) {
        RxMessageStream* message = nullptr;
        while (outside) {
            const auto now = RxMessageQueue::Clock::now();
            if (now >= deadline || _responseQueue.WaitUntil(std::min(deadline, now + kGiveWayLook)))
                break;
            if (_mutex.mustGiveWay()) {
                const auto gave = RxMessageQueue::Clock::now();
                _awaited.insert(own);
                _mutex.giveWay();
                _awaited.erase(own);
                deadline += RxMessageQueue::Clock::now() - gave;
                auto parked = _parked.find(own);
                if (parked != _parked.end()) {
                    message = parked->second;
                    _parked.erase(parked);
                    break;
                }
            }
        }
        if (!message) {
            RC rc = _responseQueue.GetMessageUntil(deadline, timeout, &message, &log);
            if (rc != kSuccess) {
                if (rc == kTimeout)
                    ++threadTimeouts()[_instance];
                dspbrowser::trace("Result error",
                                  "TindershotModuleBrowser::Result error: " + std::to_string(static_cast<int>(rc)));
                return nullptr;
            }
        }
        // A response carries no address: anything in front of its header is noise.
        message->SetReadPosition(message->GetStart());
        unsigned serial = message->PeekByte(5) | static_cast<unsigned>(message->PeekByte(6)) << 8;
        if (serial != own) {
            if (_awaited.count(static_cast<uint16_t>(serial))) {
                // The answer of a caller that gave way: it takes it in its next turn.
                RxMessageStream*& slot = _parked[static_cast<uint16_t>(serial)];
                delete slot;
                slot = message;
                continue;
            }
            // A late answer to an earlier request: drop it and wait on for this one.
            log.Error(String(String("Response from server had serial number ", decimal(serial)),
                             String(" instead of serial number ", decimal(own))));
            delete message;
            continue;
        }
        R* response = nullptr;
        RC rc = ParseResponse<R>(message, &response, &log);
        delete message;
        if (rc != kSuccess) {
            dspbrowser::trace("Result error", "TindershotModuleBrowser::Result error: " + std::to_string(static_cast<int>(rc)));
            return nullptr;
        }
        return response;
    }
}

template <class T>
bool TindershotModuleBrowser::Exchange(CTindershotAddress const& address, T const& request) const
{
    auto* response = SendRequest(address, request, ResponseWait());
    bool answered = response != nullptr;
    delete response;
    return answered;
}

template <class Req, class Value, class Field>
Value TindershotModuleBrowser::Ask(CTindershotAddress const& address, Req const& request, Value failed,
                                   Field field) const
{
    auto* response = SendRequest(address, request, ResponseWait());
    if (!response)
        return failed;
    Value value = field(*response);
    delete response;
    return value;
}

void TindershotModuleBrowser::SplitPath(String const& path, String& parent, String& leaf)
{
    unsigned last = path.rfind('/');
    if (last == String::npos) {
        parent = String();
        leaf = path;
    } else if (path == "/") {
        parent = path;
        leaf = String();
    } else if (last == 0) {
        parent = String("/");
        leaf = path.substr(1);
    } else {
        parent = path.substr(0, last);
        leaf = path.substr(last + 1);
    }
}

void TindershotModuleBrowser::SetMaxResponseWaitTime(int milliseconds)
{
    threadWaits()[_instance] = milliseconds;
}

unsigned TindershotModuleBrowser::TimedOutExchanges() const
{
    const auto& timeouts = threadTimeouts();
    auto own = timeouts.find(_instance);
    return own == timeouts.end() ? 0 : own->second;
}

unsigned TindershotModuleBrowser::ResponseWait() const
{
    const auto& waits = threadWaits();
    auto own = waits.find(_instance);
    int wait = own == waits.end() ? _maxResponseWaitTime.load() : own->second;
    return static_cast<unsigned>(wait < 0 ? 0 : wait);
}

// ---- listeners -------------------------------------------------------------------------

void TindershotModuleBrowser::AddListener(IModuleBrowserListener* listener)
{
    Lock lock(_mutex);
    _listeners.Add(listener);
}

void TindershotModuleBrowser::RemoveListener(IModuleBrowserListener* listener)
{
    Lock lock(_mutex);
    _listeners.Remove(listener);
}

void TindershotModuleBrowser::AddListener(ParamID param, IModuleBrowserListener* listener)
{
    Lock lock(_mutex);
    ParamRelay*& relay = _paramRelays[param];
    if (!relay)
        relay = new ParamRelay;
    relay->Add(listener);
}

void TindershotModuleBrowser::RemoveListener(ParamID param, IModuleBrowserListener* listener)
{
    Lock lock(_mutex);
    auto found = _paramRelays.find(param);
    if (found == _paramRelays.end())
        return;
    found->second->Remove(listener);
    if (found->second->Empty()) {
        delete found->second;
        _paramRelays.erase(found);
    }
}

void TindershotModuleBrowser::RemoveAllListeners(ParamID param)
{
    Lock lock(_mutex);
    auto found = _paramRelays.find(param);
    if (found == _paramRelays.end())
        return;
    delete found->second;
    _paramRelays.erase(found);
}

void TindershotModuleBrowser::AddListener(ModuleID module, IModuleBrowserListener* listener)
{
    Lock lock(_mutex);
    Exchange(module, AddModuleListenerRequest(listener));
}

void TindershotModuleBrowser::RemoveListener(ModuleID module, IModuleBrowserListener* listener)
{
    Lock lock(_mutex);
    Exchange(module, RemoveModuleListenerRequest(listener));
}

void TindershotModuleBrowser::RemoveAllListeners(ModuleID module)
{
    Lock lock(_mutex);
    Exchange(module, RemoveAllModuleListenersRequest());
}

// ---- design download -------------------------------------------------------------------

bool TindershotModuleBrowser::SendPOSpec(ModuleID module, String const& className, String const& instanceName)
{
    Lock lock(_mutex);
    return Exchange(module, SendPOSpecRequest(className, instanceName));
}

bool TindershotModuleBrowser::SendPOSpecProperty(ModuleID module, String const& instanceName,
                                                 CProperty const& property)
{
    Lock lock(_mutex);
    return Exchange(module, SendPOSpecPropertyRequest(instanceName, property));
}

bool TindershotModuleBrowser::SendRoute(ModuleID module, String const& source, unsigned int sourcePin,
                                        String const& destination, unsigned int destinationPin, unsigned int count)
{
    Lock lock(_mutex);
    return Exchange(module, SendRouteRequest(source, sourcePin, destination, destinationPin, count));
}

bool TindershotModuleBrowser::SendClearConfig(ModuleID module)
{
    Lock lock(_mutex);
    return Exchange(module, SendClearConfigRequest());
}

bool TindershotModuleBrowser::SendReconfigure(ModuleID module)
{
    Lock lock(_mutex);
    return Exchange(module, SendReconfigureRequest());
}

// ---- lookup ----------------------------------------------------------------------------

IModuleBrowser::RC TindershotModuleBrowser::GetModuleID(String const& path, ModuleID* id) const
{
    Lock lock(_mutex);
    CTindershotAddress current;
    String remaining = path;
    while (!remaining.empty()) {
        String component;
        unsigned slash = remaining.find('/');
        if (slash == String::npos) {
            component = remaining;
            remaining = String();
        } else if (remaining == "/") {
            remaining = String();
        } else {
            component = remaining.substr(0, slash);
            remaining = remaining.substr(slash + 1);
        }
        AddressesResponse* answer = SendRequest(current, NamedSubmoduleAddressRequest(component), ResponseWait());
        // Only an answer of exactly one address names the module.
        bool unique = answer && answer->GetAddresses().Count() == 1;
        if (unique)
            current = answer->GetAddresses().Head()->value;
        delete answer;
        if (!unique) {
            id->Clear();
            return kNotFound;
        }
    }
    *id = ModuleID(current);
    return kSuccess;
}

template <class Req, class Id>
IModuleBrowser::RC TindershotModuleBrowser::ResolveLeaf(String const& path, Id* id)
{
    Lock lock(_mutex);
    String parent;
    String leaf;
    SplitPath(path, parent, leaf);
    ModuleID module;
    RC rc = GetModuleID(parent, &module);
    if (rc != kSuccess) {
        id->Clear();
        return rc;
    }
    AddressesResponse* answer = SendRequest(module, Req(leaf), ResponseWait());
    bool unique = answer && answer->GetAddresses().Count() == 1 && answer->GetAddresses().Head()->value.GetSize() > 0;
    if (unique)
        *id = Id(answer->GetAddresses().Head()->value);
    else
        id->Clear();
    delete answer;
    return unique ? kSuccess : kNotFound;
}

IModuleBrowser::RC TindershotModuleBrowser::GetParamID(String const& path, ParamID* id)
{
    return ResolveLeaf<NamedParamAddressRequest>(path, id);
}

IModuleBrowser::RC TindershotModuleBrowser::GetMeterID(String const& path, MeterID* id)
{
    return ResolveLeaf<NamedMeterAddressRequest>(path, id);
}

template <class Req, class Id>
String TindershotModuleBrowser::CachedPath(std::map<Id, String>& cache, Id const& id)
{
    Lock lock(_mutex);
    auto found = cache.find(id);
    if (found != cache.end())
        return found->second;
    String path = Ask(id, Req(), String(), [](StringResponse const& r) { return r.GetText(); });
    cache.emplace(id, path);
    return path;
}

String TindershotModuleBrowser::GetPath(ModuleID module)
{
    return CachedPath<ModulePathRequest>(_modulePaths, module);
}

String TindershotModuleBrowser::GetPath(ParamID param)
{
    return CachedPath<ParamPathRequest>(_paramPaths, param);
}

String TindershotModuleBrowser::GetPath(MeterID meter)
{
    return CachedPath<MeterPathRequest>(_meterPaths, meter);
}

String TindershotModuleBrowser::GetName(ModuleID const& module) const
{
    Lock lock(_mutex);
    return Ask(module, ModuleNameRequest(), String(), [](StringResponse const& r) { return r.GetText(); });
}

template <class Req, class Id>
CTindershotAddress TindershotModuleBrowser::GetAddressesForGroup(ModuleID const& module,
                                                                 CTindershotAddress const& continuation,
                                                                 std::vector<Id>& ids) const
{
    AddressesResponse* answer = SendRequest(module, Req(continuation), ResponseWait());
    if (!answer)
        return CTindershotAddress();
    for (auto* n = answer->GetAddresses().Head(); n; n = n->next)
        ids.push_back(Id(n->value));
    CTindershotAddress next = answer->GetContinuation();
    delete answer;
    return next;
}

template <class Req, class Id>
std::vector<Id> TindershotModuleBrowser::ListAddresses(ModuleID const& module) const
{
    Lock lock(_mutex);
    std::vector<Id> ids;
    std::set<CTindershotAddress> seen;
    CTindershotAddress continuation;
    do {
        continuation = GetAddressesForGroup<Req>(module, continuation, ids);
        // A continuation handed out twice would page for ever.
    } while (continuation.GetSize() > 0 && seen.insert(continuation).second);
    return ids;
}

std::vector<IModuleBrowser::ModuleID> TindershotModuleBrowser::GetModuleAddresses(ModuleID const& module) const
{
    return ListAddresses<SubmoduleAddressesRequest, ModuleID>(module);
}

std::vector<IModuleBrowser::ParamID> TindershotModuleBrowser::GetParamAddresses(ModuleID const& module) const
{
    return ListAddresses<ParamAddressesRequest, ParamID>(module);
}

std::vector<IModuleBrowser::MeterID> TindershotModuleBrowser::GetMeterAddresses(ModuleID const& module) const
{
    return ListAddresses<MeterAddressesRequest, MeterID>(module);
}

template <class Req, class NameReq>
std::vector<String> TindershotModuleBrowser::ListNames(String const& path) const
{
    Lock lock(_mutex);
    std::vector<String> names;
    ModuleID module;
    if (GetModuleID(path, &module) != kSuccess)
        return names;
    std::set<CTindershotAddress> seen;
    CTindershotAddress continuation;
    for (;;) {
        AddressesResponse* answer = SendRequest(module, Req(continuation), ResponseWait());
        if (!answer)
            break;
        for (auto* n = answer->GetAddresses().Head(); n; n = n->next) {
            StringResponse* name = SendRequest(n->value, NameReq(), ResponseWait());
            if (name)
                names.push_back(name->GetText());
            delete name;
        }
        continuation = answer->GetContinuation();
        delete answer;
        if (continuation.GetSize() == 0 || !seen.insert(continuation).second)
            break;
    }
    return names;
}

std::vector<String> TindershotModuleBrowser::GetModules(String const& path) const
{
    return ListNames<SubmoduleAddressesRequest, ModuleNameRequest>(path);
}

std::vector<String> TindershotModuleBrowser::GetParams(String const& path) const
{
    return ListNames<ParamAddressesRequest, ParamNameRequest>(path);
}

std::vector<String> TindershotModuleBrowser::GetMeters(String const& path) const
{
    return ListNames<MeterAddressesRequest, MeterNameRequest>(path);
}

// ---- values ----------------------------------------------------------------------------

float TindershotModuleBrowser::GetValue(ParamID param, Coordinate coord) const
{
    Lock lock(_mutex);
    return Ask(param, ParamValueRequest(coord), 0.0f, [](FloatResponse const& r) { return r.GetValue(); });
}

float TindershotModuleBrowser::GetValue(MeterID meter, Coordinate coord)
{
    Lock lock(_mutex);
    return Ask(meter, MeterValueRequest(coord), 0.0f, [](FloatResponse const& r) { return r.GetValue(); });
}

bool TindershotModuleBrowser::GetValue(MeterID meter, Coordinate coord, float* value)
{
    Lock lock(_mutex);
    FloatResponse* answer = SendRequest(meter, MeterValueRequest(coord), ResponseWait());
    if (!answer)
        return false;
    if (value)
        *value = answer->GetValue();
    delete answer;
    return true;
}

bool TindershotModuleBrowser::IsActive(ParamID param) const
{
    Lock lock(_mutex);
    return Ask(param, ParamIsActiveRequest(), false, [](BoolResponse const& r) { return r.GetValue(); });
}

bool TindershotModuleBrowser::IsActive(MeterID meter) const
{
    Lock lock(_mutex);
    return Ask(meter, MeterIsActiveRequest(), false, [](BoolResponse const& r) { return r.GetValue(); });
}

String TindershotModuleBrowser::GetValueText(ParamID param, float value, Coordinate coord) const
{
    Lock lock(_mutex);
    return Ask(param, ParamValueTextRequest(value, coord), String(),
               [](StringResponse const& r) { return r.GetText(); });
}

String TindershotModuleBrowser::GetValueText(MeterID meter, float value, Coordinate coord) const
{
    Lock lock(_mutex);
    return Ask(meter, MeterValueTextRequest(value, coord), String(),
               [](StringResponse const& r) { return r.GetText(); });
}

String TindershotModuleBrowser::GetTickValueText(ParamID param, int tick) const
{
    Lock lock(_mutex);
    return Ask(param, ParamTickValueTextRequest(tick), String(), [](StringResponse const& r) { return r.GetText(); });
}

String TindershotModuleBrowser::GetTickValueText(MeterID meter, int tick) const
{
    Lock lock(_mutex);
    return Ask(meter, MeterTickValueTextRequest(tick), String(), [](StringResponse const& r) { return r.GetText(); });
}

bool TindershotModuleBrowser::SetValue(ParamID param, float value, Coordinate coord, bool flag)
{
    Lock lock(_mutex);
    return SetValue(param, value, coord, nullptr, flag);
}

bool TindershotModuleBrowser::SetValue(ParamID param, float value, Coordinate coord, void const* tag, bool flag)
{
    Lock lock(_mutex);
    SetParamValueResponse* answer = SendRequest(param, SetParamValueRequest(value, coord, tag, flag), ResponseWait());
    if (!answer)
        return false;
    bool valueSet = answer->GetValueSet();
    float now = answer->GetValue();
    delete answer;
    if (!valueSet)
        return false;
    // Walk copies: the sets stay intact whatever a listener does from within its call.
    if (!_listeners.Empty()) {
        std::set<IModuleBrowserListener*> general = _listeners.Listeners();
        for (IModuleBrowserListener* listener : general)
            listener->OnParamChanged(this, param, coord, now, tag);
    }
    if (_paramRelays.empty())
        return true;
    auto relay = _paramRelays.find(param);
    if (relay != _paramRelays.end()) {
        std::set<IModuleBrowserListener*> own = relay->second->Listeners();
        for (IModuleBrowserListener* listener : own)
            listener->OnParamChanged(this, param, coord, now, tag);
    }
    return true;
}

// ---- information -----------------------------------------------------------------------

// An exchange of a command server's client may give the DSP way: another caller may have
// cached its own information meanwhile, which the answer then replaces.
ParamInfoResponse const* TindershotModuleBrowser::InfoOf(ParamID param) const
{
    if (_paramInfo && _paramInfoId == param)
        return _paramInfo;
    ParamInfoResponse* answer = SendRequest(param, ParamInfoRequest(), ResponseWait());
    if (!answer)
        return nullptr;
    delete _paramInfo;
    _paramInfo = answer;
    _paramInfoId = param;
    return answer;
}

MeterInfoResponse const* TindershotModuleBrowser::InfoOf(MeterID meter) const
{
    if (_meterInfo && _meterInfoId == meter)
        return _meterInfo;
    MeterInfoResponse* answer = SendRequest(meter, MeterInfoRequest(), ResponseWait());
    if (!answer)
        return nullptr;
    delete _meterInfo;
    _meterInfo = answer;
    _meterInfoId = meter;
    return answer;
}

// An information getter whose exchange failed gives the field's zero.
#define PARAM_INFO_GETTER(Result, Name, Field)                   \
    Result TindershotModuleBrowser::Name(ParamID param) const    \
    {                                                            \
        Lock lock(_mutex);                                       \
        ParamInfoResponse const* info = InfoOf(param);        \
        return info ? info->GetInfo().Field : Result();          \
    }
#define METER_INFO_GETTER(Result, Name, Field)                   \
    Result TindershotModuleBrowser::Name(MeterID meter) const    \
    {                                                            \
        Lock lock(_mutex);                                       \
        MeterInfoResponse const* info = InfoOf(meter);        \
        return info ? info->GetInfo().Field : Result();          \
    }

PARAM_INFO_GETTER(float, GetMin, minimum)
PARAM_INFO_GETTER(float, GetMax, maximum)
PARAM_INFO_GETTER(float, GetDefaultValue, defaultValue)
PARAM_INFO_GETTER(int, GetNumTicks, numTicks)
PARAM_INFO_GETTER(bool, HasTickValueText, hasTickValueText)
PARAM_INFO_GETTER(int, GetType, type)
PARAM_INFO_GETTER(bool, IsAutomatable, automatable)
PARAM_INFO_GETTER(String, GetName, name)
PARAM_INFO_GETTER(String, GetUnits, units)
PARAM_INFO_GETTER(Coordinate, GetDimensions, dimensions)
METER_INFO_GETTER(float, GetMin, minimum)
METER_INFO_GETTER(float, GetMax, maximum)
METER_INFO_GETTER(int, GetNumTicks, numTicks)
METER_INFO_GETTER(bool, HasTickValueText, hasTickValueText)
METER_INFO_GETTER(int, GetType, type)
METER_INFO_GETTER(String, GetName, name)
METER_INFO_GETTER(String, GetUnits, units)
METER_INFO_GETTER(Coordinate, GetDimensions, dimensions)

#undef PARAM_INFO_GETTER
#undef METER_INFO_GETTER

// ---- server checks ---------------------------------------------------------------------

int TindershotModuleBrowser::PingServer(int const& value)
{
    Lock lock(_mutex);
    uint32_t word = static_cast<uint32_t>(value);
    unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                              static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    EchoMessage* answer = SendRequest(CTindershotAddress(), EchoMessage(bytes, 4), ResponseWait());
    if (!answer)
        return 0;
    int result = 0;
    if (answer->GetCount() == 4) {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(answer->GetData());
        result = static_cast<int>(static_cast<uint32_t>(d[0]) | static_cast<uint32_t>(d[1]) << 8 |
                                  static_cast<uint32_t>(d[2]) << 16 | static_cast<uint32_t>(d[3]) << 24);
    }
    delete answer;
    return result;
}

unsigned int TindershotModuleBrowser::TestServerEcho(char const* data, unsigned int length, char* out)
{
    Lock lock(_mutex);
    if (length > EchoMessage::kMaxData)
        return 0;
    EchoMessage* answer = SendRequest(CTindershotAddress(), EchoMessage(data, length), ResponseWait());
    if (!answer)
        return 0;
    unsigned count = answer->GetCount();
    if (count)
        std::memcpy(out, answer->GetData(), count);
    delete answer;
    return count;
}

String TindershotModuleBrowser::GetServerProtocolVersion()
{
    Lock lock(_mutex);
    ProtocolInfoResponse* answer = SendRequest(CTindershotAddress(), ProtocolInfoRequest(), ResponseWait());
    if (!answer)
        return String("???");
    String version(String(decimal(answer->GetMajor()), "."), decimal(answer->GetMinor()));
    delete answer;
    return version;
}

#include "tests/network/agent/AgentFixture.h"

#include <sstream>

namespace agenttest {

std::string text(const ZynbusAddress& a)
{
    std::ostringstream out;
    out << a.getNode() << ":" << static_cast<int>(a.getVD()) << ":" << a.getObject();
    return out.str();
}

namespace {

template <class T>
void print(std::ostream& out, const T& value)
{
    if constexpr (sizeof(T) == 1)
        out << static_cast<int>(value);
    else
        out << value;
}

template <class T>
bool show(const BaseValueGroup* e, std::ostream& out)
{
    if (const auto* v = dynamic_cast<const SVInfo<T>*>(e)) {
        print(out, v->getValue());
        return true;
    }
    if (const auto* v = dynamic_cast<const AttributeInfo<T>*>(e)) {
        print(out, v->getValue());
        return true;
    }
    return false;
}

std::string route(const char* op, const ZynbusAddress& s, const ZynbusAddress& d)
{
    return std::string(op) + " " + text(s) + " -> " + text(d);
}

} // namespace

std::string entries(const ValueList& list)
{
    std::ostringstream out;
    for (const BaseValueGroup* e : list.entries()) {
        out << " " << e->getID() << ":" << static_cast<int>(e->getDataType()) << "=";
        if (!(show<float>(e, out) || show<double>(e, out) || show<int>(e, out) || show<unsigned short>(e, out) ||
              show<unsigned char>(e, out) || show<char>(e, out) || show<short>(e, out) ||
              show<unsigned int>(e, out) || show<STRING>(e, out)))
            out << "?";
    }
    return out.str();
}

void RecordingProvider::provideSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t,
                                       int v)
{
    calls.push_back(route("provideSVValue", s, d) + " " + std::to_string(id) + ":" + std::to_string(t) + "=" +
                    std::to_string(v));
}

void RecordingProvider::provideSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t,
                                       double v)
{
    std::ostringstream out;
    out << route("provideSVValue", s, d) << " " << id << ":" << static_cast<int>(t) << "=" << v;
    calls.push_back(out.str());
}

void RecordingProvider::provideSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t,
                                       const char* v)
{
    calls.push_back(route("provideSVValue", s, d) + " " + std::to_string(id) + ":" + std::to_string(t) + "=" + v);
}

void RecordingProvider::provideSVValues(const ZynbusAddress& s, const ZynbusAddress& d, ValueList& values)
{
    lastValues.clear();
    values.encode(lastValues);
    calls.push_back(route("provideSVValues", s, d) + entries(values));
}

void RecordingProvider::provideSVValuesPercent(const ZynbusAddress& s, const ZynbusAddress& d,
                                               const std::vector<unsigned short>& ids,
                                               const std::vector<unsigned short>& words)
{
    std::ostringstream out;
    out << route("provideSVValuesPercent", s, d);
    for (std::size_t i = 0; i < ids.size(); ++i)
        out << " " << ids[i] << "=" << words[i];
    calls.push_back(out.str());
}

void RecordingProvider::provideSVValuesString(const ZynbusAddress& s, const ZynbusAddress& d,
                                              const std::vector<unsigned short>& ids,
                                              const std::vector<STRING>& texts)
{
    std::ostringstream out;
    out << route("provideSVValuesString", s, d);
    for (std::size_t i = 0; i < ids.size(); ++i)
        out << " " << ids[i] << "='" << texts[i] << "'";
    calls.push_back(out.str());
}

void RecordingProvider::setSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t,
                                   int v)
{
    calls.push_back(route("setSVValue", s, d) + " " + std::to_string(id) + ":" + std::to_string(t) + "=" +
                    std::to_string(v));
}

void RecordingProvider::setSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t,
                                   double v)
{
    std::ostringstream out;
    out << route("setSVValue", s, d) << " " << id << ":" << static_cast<int>(t) << "=" << v;
    calls.push_back(out.str());
}

void RecordingProvider::setSVValues(const ZynbusAddress& s, const ZynbusAddress& d, ValueList& values)
{
    lastValues.clear();
    values.encode(lastValues);
    calls.push_back(route("setSVValues", s, d) + entries(values));
}

void RecordingProvider::setSVValuePercent(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id,
                                          unsigned short word)
{
    calls.push_back(route("setSVValuePercent", s, d) + " " + std::to_string(id) + "=" + std::to_string(word));
}

void RecordingProvider::setSensorSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id,
                                         DataType t, double v)
{
    std::ostringstream out;
    out << route("setSensorSVValue", s, d) << " " << id << ":" << static_cast<int>(t) << "=" << v;
    calls.push_back(out.str());
}

void RecordingProvider::sendMultiObjectSVSetInfo(const ZynbusAddress& s, const ZynbusAddress& d,
                                                 ObjectCollection& objects)
{
    std::ostringstream out;
    out << route("sendMultiObjectSVSetInfo", s, d);
    for (const auto* item : objects.items())
        out << " [" << std::hex << item->getID() << std::dec << entries(item->getValueGroups()) << " ]";
    calls.push_back(out.str());
}

void RecordingProvider::provideObjects(const ZynbusAddress& peer, const std::vector<unsigned int>& objects,
                                       const std::vector<unsigned short>& classIds)
{
    std::ostringstream out;
    out << "provideObjects " << text(peer);
    for (std::size_t i = 0; i < objects.size(); ++i)
        out << " " << objects[i] << "/" << classIds[i];
    calls.push_back(out.str());
}

void RecordingProvider::provideSVs(const ZynbusAddress& peer, const std::vector<unsigned short>& ids,
                                   const std::vector<unsigned short>& classIds)
{
    std::ostringstream out;
    out << "provideSVs " << text(peer);
    for (std::size_t i = 0; i < ids.size(); ++i)
        out << " " << ids[i] << "/" << classIds[i];
    calls.push_back(out.str());
}

void RecordingProvider::provideAttribute(const ZynbusAddress& peer, unsigned short id, DataType t, int v)
{
    calls.push_back("provideAttribute " + text(peer) + " " + std::to_string(id) + ":" + std::to_string(t) + "=" +
                    std::to_string(v));
}

void RecordingProvider::provideAttribute(const ZynbusAddress& peer, unsigned short id, DataType t, const char* v)
{
    calls.push_back("provideAttribute " + text(peer) + " " + std::to_string(id) + ":" + std::to_string(t) + "=" + v);
}

void RecordingProvider::provideAttributes(const ZynbusAddress& s, const ZynbusAddress& d)
{
    calls.push_back(route("provideAttributes", s, d));
}

void RecordingProvider::provideSvAttributes(const ZynbusAddress& s, const ZynbusAddress& d, SVCollection& perSv)
{
    std::ostringstream out;
    out << route("provideSvAttributes", s, d);
    for (const auto* item : perSv.items())
        out << " [" << item->getID() << entries(item->getValueGroups()) << " ]";
    calls.push_back(out.str());
}

void RecordingProvider::sendAttributes(const ZynbusAddress& s, const ZynbusAddress& d, ValueList& attributes)
{
    calls.push_back(route("sendAttributes", s, d) + entries(attributes));
}

std::vector<std::string> RecordingProvider::take()
{
    std::vector<std::string> out;
    out.swap(calls);
    return out;
}

ProviderImpl* RecordingFactory::MakeProvider(MessageHandler& h, Nodes& n, DispatchUtil& d) const
{
    return new RecordingProvider(h, n, d);
}

AgentTest::AgentTest()
{
    DefaultProviderFactory::_userFactory = &factory;
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    agent = std::make_unique<ZynClientObject>(&iface(), &dispatcher, &log, false);
    const unsigned char mac[6] = {0, 1, 2, 3, 4, 5};
    agent->start(false, mac, "10.9.0.1", "255.255.255.0", "10.9.0.254", "1 2 3");
    // The peer's node is known, so that it has a packer.
    static_cast<RecordingProvider*>(agent->getProvider())->nodePresent(peer.getNode());
}

AgentTest::~AgentTest()
{
    agent.reset();
    DefaultProviderFactory::_userFactory = nullptr;
}

void AgentTest::drain()
{
    while (dispatcher.runOne()) {
    }
}

std::vector<std::string> AgentTest::events()
{
    std::vector<std::string> out;
    std::string last;
    store.getBlockAsString(ZynEventLog::strEVENTLOG_LAST_EVENT, last);
    for (unsigned int slot = 1; slot <= std::stoul(last); ++slot) {
        std::string xml;
        store.getBlockAsString("Event." + std::to_string(slot), xml);
        EventLogInfo entry;
        if (ZynEventLog::parseEvent(xml, entry)) {
            std::ostringstream line;
            line << entry.getEventId() << " " << entry.getInfo();
            out.push_back(line.str());
        }
    }
    return out;
}

} // namespace agenttest

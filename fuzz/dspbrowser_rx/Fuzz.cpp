// Arbitrary reply bytes into the module browser's receive path. The first byte picks the
// operation whose request the bytes answer, the second the size of the runs they arrive
// in; the rest is what the DSP sends. The first message's serial number is made to match
// the request, so that the bytes reach the response parsers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dspbrowser/TindershotModuleBrowser.h"

namespace {

class ReplyPort : public IPort {
public:
    ReplyPort(const uint8_t* reply, size_t size, size_t run) : _reply(reply, reply + size), _run(run) {}

    void SetListener(IPortListener* listener) override { _listener = listener; }

    void Write(char const* data, unsigned long length) override
    {
        if (_answered || !_listener)
            return;
        _answered = true;
        unsigned long i = 0;
        while (i < length && !(static_cast<unsigned char>(data[i]) & 0x80))
            ++i;
        size_t j = 0;
        while (j < _reply.size() && !(_reply[j] & 0x80))
            ++j;
        if (i + 7 <= length && j + 7 <= _reply.size()) {
            _reply[j + 5] = static_cast<uint8_t>(data[i + 5]);
            _reply[j + 6] = static_cast<uint8_t>(data[i + 6]);
        }
        Deliver();
    }

    void Deliver()
    {
        size_t offset = 0;
        while (offset < _reply.size()) {
            size_t n = _run == 0 ? _reply.size() - offset : std::min(_run, _reply.size() - offset);
            _listener->OnDataReceived(reinterpret_cast<const char*>(_reply.data() + offset), n);
            offset += n;
        }
    }

private:
    std::vector<uint8_t> _reply;
    size_t _run;
    IPortListener* _listener = nullptr;
    bool _answered = false;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t op = data[0];
    size_t run = data[1] % 129;
    ReplyPort port(data + 2, size - 2, run);
    TindershotModuleBrowser browser("DSP1", &port);
    browser.SetMaxResponseWaitTime(0);

    const char addressBytes[] = {0x01, 0x02};
    IModuleBrowser::ParamID param{CTindershotAddress(addressBytes, 2)};
    IModuleBrowser::MeterID meter{CTindershotAddress(addressBytes, 2)};
    IModuleBrowser::ModuleID module{CTindershotAddress(addressBytes, 2)};
    char echo[120];
    std::memset(echo, 0x5A, sizeof echo);
    char out[120];

    switch (op % 17) {
    case 0: browser.SetValue(param, 1.0f, Coordinate(0, 0), false); break;
    case 1: browser.GetValue(param, Coordinate(0, 1)); break;
    case 2: browser.GetParamID("Gain", &param); break;
    case 3: browser.GetModuleID("A/B", &module); break;
    case 4: browser.GetPath(param); break;
    case 5: browser.GetMin(param); browser.GetName(param); break;
    case 6: browser.GetMax(meter); browser.GetUnits(meter); break;
    case 7: browser.PingServer(258); break;
    case 8: browser.TestServerEcho(echo, op % 121, out); break;
    case 9: browser.GetServerProtocolVersion(); break;
    case 10: browser.GetModuleAddresses(module); break;
    case 11: browser.GetParams(""); break;
    case 12: browser.IsActive(meter); break;
    case 13: browser.GetValueText(param, 0.5f, Coordinate(0, 0)); break;
    case 14: browser.SendPOSpec(module, "CGain", "Gain1"); break;
    case 15: browser.GetMeterID("M/Level", &meter); break;
    default: port.Deliver(); break;  // bytes with no request waiting: left for the destructor
    }
    return 0;
}

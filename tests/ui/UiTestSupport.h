#pragma once
// Helpers of the front panel's tests: an application stand-in that records the panel's
// commands and event-log lines and supplies settable Ethernet settings, and the LCD
// picture compared with golden files in tests/ui/golden.
#include "ui/PanelManager.h"

#include <chrono>
#include <list>
#include <string>
#include <vector>

namespace uitest {

class FakeEthernet : public IEthernetSettings {
public:
    // Throws once when `failNextAdd` is set.
    void AddListener(IListener* listener) override;
    void RemoveListener(IListener* listener) override;
    bool GetCurrentIpAddress(std::string& text) override;
    // Sets the adaptor's address (empty: no adaptor) and tells the listeners.
    void Change(std::string const& address);

    std::string address;
    std::list<IListener*> listeners;
    bool failNextAdd = false;
};

class FakeManager : public IPanelManager {
public:
    IEthernetSettings& GetEthernetManager() override { return ethernet; }
    Vorn::Node* GetNode() override { return nullptr; }
    int RunCommand(std::vector<std::string> const& argv) override;
    void ReportEvent(std::string const& text) override
    {
        events.push_back(text);
        journal.push_back("event " + text);
    }
    void Pause(std::chrono::milliseconds duration) override { pauses.push_back(duration); }

    FakeEthernet ethernet;
    // Each command as one line, words joined by blanks.
    std::vector<std::string> commands;
    std::vector<std::string> events;
    // Commands ("run ...") and events ("event ...") in the order they came.
    std::vector<std::string> journal;
    std::vector<std::chrono::milliseconds> pauses;
    // The status every command returns.
    int status = 0;
};

// What the LCD received last (the display's shadow buffer) as 64 rows of '#' and '.'.
std::string Lcd();
// The LCD cleared, in both buffers.
void ClearLcd();
// Compares the LCD with tests/ui/golden/<name>.
void ExpectLcd(std::string const& name);

}

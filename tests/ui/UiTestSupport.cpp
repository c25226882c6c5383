#include "tests/ui/UiTestSupport.h"

#include "gfx/LcdDisplay.h"
#include "tests/gfx/GfxTestSupport.h"

#include <algorithm>
#include <stdexcept>

namespace uitest {

void FakeEthernet::AddListener(IListener* listener)
{
    if (failNextAdd) {
        failNextAdd = false;
        throw std::runtime_error("no Ethernet settings");
    }
    listeners.push_back(listener);
}

void FakeEthernet::RemoveListener(IListener* listener)
{
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end())
        listeners.erase(it);
}

bool FakeEthernet::GetCurrentIpAddress(std::string& text)
{
    if (address.empty())
        return false;
    text = address;
    return true;
}

void FakeEthernet::Change(std::string const& newAddress)
{
    address = newAddress;
    for (IListener* listener : listeners) {
        listener->OnEthernetSettingsChanging();
        listener->OnEthernetSettingsChanged();
    }
}

int FakeManager::RunCommand(std::vector<std::string> const& argv)
{
    std::string line;
    for (std::string const& word : argv)
        line += (line.empty() ? "" : " ") + word;
    commands.push_back(line);
    journal.push_back("run " + line);
    return status;
}

std::string Lcd()
{
    return gfxtest::FrameText(*Display::getInstance(), true);
}

void ClearLcd()
{
    Display::getInstance()->Fill(0, window::DrawBufferAndShadow);
}

void ExpectLcd(std::string const& name)
{
    gfxtest::ExpectGoldenIn(UI_GOLDEN_DIR, name, Lcd());
}

}

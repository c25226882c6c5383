// The panel's windows and generic editors, each hosted by a plain screen host, with the
// LCD picture each one leaves.
#include "tests/ui/UiTestSupport.h"
#include "ui/Controller.h"
#include "ui/Editors.h"
#include "ui/Windows.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A host with the screen states' rules: activate and draw on creation, draw on request.
class Host : public IEditor::IEditorHost {
public:
    void OnEditorCreated(IEditor* editor) override
    {
        editor->Activate();
        OnDrawEditor(editor);
    }
    void OnDrawEditor(IEditor* editor) override
    {
        ++draws;
        if (editor)
            editor->Draw();
    }
    Variables& GetVariables() override { return variables; }
    ControllerData& GetControllerData() override { return data; }

    uitest::FakeManager manager;
    ControllerData data {nullptr, &manager};
    Variables variables;
    int draws = 0;
};

class PanelWindows : public ::testing::Test {
protected:
    void SetUp() override { uitest::ClearLcd(); }
    Host host;
};

}

TEST_F(PanelWindows, EventWindowPaintsOnlyWhileActiveOverTheSharedList)
{
    EventWindow events(&host, "Events:");
    events.AddEvent("VX: 1:2:3 inactive");
    const std::string blank = uitest::Lcd();
    EXPECT_EQ(blank.find('#'), std::string::npos);
    events.Activate();
    events.IncrementSlider();   // one line: stays on it
    EXPECT_EQ(events.View().GetSelectedIndex(), 0);
    for (int i = 2; i <= 21; ++i)
        events.AddEvent("VX: 1:2:" + std::to_string(i) + " event number " + std::to_string(i));
    EXPECT_EQ(host.data.events.size(), 20u);
    EXPECT_EQ(host.data.events.back(), "VX: 1:2:21 EVENT NUMBER 21");
    for (int i = 0; i < 19; ++i)
        events.IncrementSlider();
    EXPECT_EQ(events.View().GetSelectedIndex(), 19);
    events.IncrementSlider();   // past the oldest: back to the newest
    EXPECT_EQ(events.View().GetSelectedIndex(), 0);
    events.IncrementSlider();
    events.IncrementSlider();
    uitest::ExpectLcd("events.txt");

    // A second window shows the same list.
    EventWindow other(&host, "Again:");
    other.Activate();
    other.Draw();
    EXPECT_EQ(other.View().GetSelectedString(), "VX: 1:2:21 EVENT NUMBER 21");
}

TEST_F(PanelWindows, NetworkInfoFollowsTheEthernetSettingsWhileActive)
{
    NetworkInfoWindow info(&host, "Info:", rectangle(0, 0, 127, 9));
    EXPECT_EQ(info.InfoText(), "Info:");
    info.Activate();
    info.Activate();
    EXPECT_EQ(host.manager.ethernet.listeners.size(), 1u);
    EXPECT_EQ(info.InfoText(), "IP: 0.0.0.0");
    host.manager.ethernet.Change("255.255.255.255");
    EXPECT_EQ(info.InfoText(), "IP: 255.255.255.255");
    uitest::ExpectLcd("netinfo.txt");
    info.Deactivate();
    info.Deactivate();
    EXPECT_TRUE(host.manager.ethernet.listeners.empty());
}

TEST_F(PanelWindows, MessageBoxWrapsItsParagraphsOnce)
{
    struct Case {
        const char* message;
        std::vector<std::string> lines;
    } const cases[] = {
        {"Press and hold System button for 5 seconds to restore system to factory defaults",
         {"Press and hold System", "button for 5 seconds", "to restore system to", "factory defaults"}},
        {"Factory Reset Canceled... \nStandby for reboot", {"Factory Reset", "Canceled...", "Standby for reboot"}},
        {" \r\r\rZYNBUS LOCATE ACTIVATED", {"ZYNBUS LOCATE", "ACTIVATED"}},
        {"one\n\ntwo  spaces", {"one", "", "two  spaces"}},
        {"", {""}},
        {"a ABCDEFGHIJKLMNOPQRSTUVWXYZ b", {"a", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "b"}},
    };
    for (Case const& c : cases) {
        GenericMessageBox box(&host, "T", c.message);
        EXPECT_EQ(box.Lines(), c.lines) << c.message;
        EXPECT_EQ(box.ScrollPositions(), 1u);
    }
    std::string many;
    for (int i = 0; i < 18; ++i)
        many += "line " + std::to_string(i) + "\n";
    GenericMessageBox tall(&host, "Title", many);
    EXPECT_EQ(tall.ScrollPositions(), 19u - 15u);
    host.OnEditorCreated(&tall);
    uitest::ExpectLcd("messagebox_scroll.txt");

    GenericMessageBox box(&host, "Factory Reset",
                          "Press and hold System button for 5 seconds to restore system to factory defaults");
    box.Draw();
    uitest::ExpectLcd("messagebox.txt");
}

TEST_F(PanelWindows, MenuRowsComeFromTheControllerData)
{
    host.data.events = {"first"};
    sMenuItem items[4];
    items[0].text = [](ControllerData& d) { return "Events: " + std::to_string(d.events.size()); };
    items[1].text = [](ControllerData&) { return std::string("Network"); };
    items[2].text = [](ControllerData&) { return std::string("About"); };
    items[3].text = [](ControllerData&) { return std::string("Never shown"); };
    GenericMenuEditor menu(&host, "Menu", items, 4);
    menu.Draw();
    uitest::ExpectLcd("menu.txt");
    const std::string before = uitest::Lcd();
    host.data.events.push_back("second");
    menu.Draw();
    EXPECT_NE(uitest::Lcd(), before);

    sMenuItem broken[1];
    GenericMenuEditor bad(&host, "", broken, 1);
    EXPECT_THROW(bad.Draw(), std::bad_function_call);
}

TEST_F(PanelWindows, GenericSvEditorStacksItsThreeLines)
{
    GenericSvEditor editor(&host, "Output 1", "Gain");
    editor.Draw();
    uitest::ExpectLcd("sveditor.txt");
}

namespace {

// A float editor over a plain value, stepped as the panel's buttons would.
class GainEditor : public FloatEditorBase {
public:
    GainEditor(IEditor::IEditorHost* host, float& gain)
        : FloatEditorBase(host, "Output Gain", -60.0f, 12.0f, 0.5f)
        , gain(gain)
    {
    }
    void BumpValue(int steps) override
    {
        gain += static_cast<float>(steps) * step;
        host->OnDrawEditor(this);
    }
    float GetValue() override
    {
        ++gets;
        return gain;
    }
    std::string FormatValue(float value) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f dB", static_cast<double>(value));
        return text;
    }

    float& gain;
    int gets = 0;
};

}

TEST_F(PanelWindows, FloatEditorShowsTheValueOnItsSlider)
{
    float gain = -24.0f;
    GainEditor editor(&host, gain);
    host.OnEditorCreated(&editor);
    EXPECT_EQ(editor.gets, 1);
    editor.BumpValue(+6);
    EXPECT_FLOAT_EQ(gain, -21.0f);
    uitest::ExpectLcd("floateditor.txt");
    editor.BumpValue(+200);   // beyond the maximum: a full bar, the value as it is
    EXPECT_FLOAT_EQ(gain, 79.0f);
    uitest::ExpectLcd("floateditor_full.txt");
}

#pragma once
// The front panel's windows: the event list, the network information line and the
// message box. Each is an editor hosted by a screen state; each paints the LCD display
// of the process (Display::getInstance) in foreground 0 on background 1.
#include "gfx/Window.h"
#include "ui/Editor.h"
#include "ui/PanelManager.h"
#include "ui/StringViewWindow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The recent event lines, newest first, over the controller's shared list (at most 20
// lines, 6 to a page). Paints only while active.
class EventWindow : public Editor {
public:
    static constexpr unsigned kMaxEvents = 20;
    static constexpr unsigned kLinesPerPage = 6;

    EventWindow(IEditor::IEditorHost* host, std::string title);
    EventWindow(IEditor::IEditorHost* host, std::string title, rectangle area);

    void Draw() override;
    // Appends the line (in capital letters) to the shared list and asks for a redraw.
    virtual void AddEvent(std::string text);
    // Moves the selection one line on, back to the first past the last; asks for a redraw.
    void IncrementSlider();

    StringViewWindow& View() { return view; }

private:
    StringViewWindow view;
};

// "IP: " and the unit's current address on one line; follows the Ethernet settings
// while active.
class NetworkInfoWindow : public Editor, public IEthernetSettings::IListener {
public:
    NetworkInfoWindow(IEditor::IEditorHost* host, std::string text);
    NetworkInfoWindow(IEditor::IEditorHost* host, std::string text, rectangle area);

    void Draw() override;
    void ActivateEditor() override;
    void DeactivateEditor() override;
    void OnEthernetSettingsChanging() override {}
    void OnEthernetSettingsChanged() override;

    std::string const& InfoText() const { return infoText; }

private:
    std::string infoText;
    window surface;
};

// A fixed notice: a title and, below it, the message wrapped once into lines of at most
// 117 pixels (paragraphs at line feeds); at most 16 lines are drawn.
class GenericMessageBox : public Editor {
public:
    static constexpr unsigned kPageLines = 16;

    GenericMessageBox(IEditor::IEditorHost* host, std::string title, std::string message);
    GenericMessageBox(IEditor::IEditorHost* host, std::string title, std::string message, rectangle area);

    void Init();
    void Draw() override;
    void ActivateEditor() override {}
    void DeactivateEditor() override {}

    std::vector<std::string> const& Lines() const { return lines; }
    unsigned ScrollPositions() const { return scrollPositions; }

private:
    std::vector<std::string> lines;
    std::string title;
    std::string message;
    std::uint32_t firstLine = 0;
    std::uint32_t scrollPositions = 1;
    window surface;
    VerticalScrollBar scrollBar;
};

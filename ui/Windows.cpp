#include "ui/Windows.h"

#include "gfx/Fonts.h"
#include "gfx/LcdDisplay.h"
#include "ui/Controller.h"
#include "ui/PanelText.h"

namespace {

const rectangle kWholeDisplay(0, 0, 127, 63);

}

EventWindow::EventWindow(IEditor::IEditorHost* host, std::string title)
    : EventWindow(host, std::move(title), kWholeDisplay)
{
}

EventWindow::EventWindow(IEditor::IEditorHost* host, std::string title, rectangle area)
    : Editor(host)
    , view(*Display::getInstance(), &host->GetControllerData().events, kMaxEvents, kLinesPerPage, area)
{
    view._title = title;
    host->OnDrawEditor(this);
}

void EventWindow::Draw()
{
    if (!active)
        return;
    view.OnPaint();
    view.InvalidateAndFlush();
}

void EventWindow::AddEvent(std::string text)
{
    view.AddString(std::move(text));
    host->OnDrawEditor(this);
}

void EventWindow::IncrementSlider()
{
    const int before = view.GetSelectedIndex();
    view.BumpSelection(1);
    if (view.GetSelectedIndex() == before)
        view.SetSelectedIndex(0);
    host->OnDrawEditor(this);
}

NetworkInfoWindow::NetworkInfoWindow(IEditor::IEditorHost* host, std::string text)
    : NetworkInfoWindow(host, std::move(text), kWholeDisplay)
{
}

NetworkInfoWindow::NetworkInfoWindow(IEditor::IEditorHost* host, std::string text, rectangle area)
    : Editor(host)
    , infoText(std::move(text))
    , surface(*Display::getInstance(), area, false)
{
}

void NetworkInfoWindow::Draw()
{
    ui::BeginPaint(surface);
    surface.PutString(0, 0, infoText.c_str(), window::JustifyLeft, 0);
    surface.InvalidateAndFlush();
}

void NetworkInfoWindow::ActivateEditor()
{
    host->GetControllerData().GetEthernetManager().AddListener(this);
    OnEthernetSettingsChanged();
}

void NetworkInfoWindow::DeactivateEditor()
{
    host->GetControllerData().GetEthernetManager().RemoveListener(this);
}

void NetworkInfoWindow::OnEthernetSettingsChanged()
{
    std::string address;
    if (!host->GetControllerData().GetEthernetManager().GetCurrentIpAddress(address))
        address = "0.0.0.0";
    infoText = "IP: " + address;
    host->OnDrawEditor(this);
}

GenericMessageBox::GenericMessageBox(IEditor::IEditorHost* host, std::string title, std::string message)
    : GenericMessageBox(host, std::move(title), std::move(message), kWholeDisplay)
{
}

GenericMessageBox::GenericMessageBox(IEditor::IEditorHost* host, std::string title, std::string message,
                                     rectangle area)
    : Editor(host)
    , title(std::move(title))
    , message(std::move(message))
    , surface(*Display::getInstance(), area, false)
{
    Init();
}

void GenericMessageBox::Init()
{
    lines.clear();
    surface.SetFont(Font5x8Font);
    std::size_t start = 0;
    while (true) {
        const std::size_t cut = message.find('\n', start);
        const std::string paragraph =
            ui::TrimmedText(message.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        for (std::string& line : ui::WrapText(surface, paragraph, ui::kWrapLimit))
            lines.push_back(std::move(line));
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    scrollBar.Init(&surface, static_cast<unsigned>(lines.size()), kPageLines, 8, 7, 0);
    scrollPositions = scrollBar.PageCount();
}

void GenericMessageBox::Draw()
{
    ui::BeginPaint(surface);
    surface.PutString(0, 0, title.c_str(), window::JustifyLeft, 0);
    unsigned w = 0, h = 0;
    surface.MeasureString(w, h, title.c_str());
    unsigned y = h;
    if (scrollPositions > 1) {
        scrollBar.SetPageIndex(firstLine);
        scrollBar.Draw();
    }
    for (std::size_t i = firstLine; i < lines.size() && i <= firstLine + kPageLines - 1; ++i) {
        surface.PutString(10, y, lines[i].c_str(), window::JustifyLeft, 0);
        surface.MeasureString(w, h, lines[i].c_str());
        y += h;
    }
    surface.InvalidateAndFlush();
}

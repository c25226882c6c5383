#include "ui/Editors.h"

#include "gfx/Fonts.h"
#include "gfx/LcdDisplay.h"
#include "ui/PanelText.h"

namespace {

const rectangle kWholeDisplay(0, 0, 127, 63);

unsigned TextHeight(window& surface, std::string const& text)
{
    unsigned w = 0, h = 0;
    surface.MeasureString(w, h, text.c_str());
    return h;
}

}

GenericMenuEditor::GenericMenuEditor(IEditor::IEditorHost* host, std::string title, sMenuItem* items,
                                     unsigned count)
    : Editor(host)
    , items(items)
    , count(count)
    , title(std::move(title))
    , surface(*Display::getInstance(), kWholeDisplay, false)
{
    scrollBar.Init(&surface, count, kRowsShown, 8, 7, 0);
}

void GenericMenuEditor::Draw()
{
    ui::BeginPaint(surface);
    surface.PutString(0, 0, title.c_str(), window::JustifyLeft, 0);
    unsigned y = TextHeight(surface, title);
    scrollBar.SetPageIndex(static_cast<unsigned>(first));
    scrollBar.Draw();
    surface.SetFont(Font3x5Font);
    for (std::int32_t i = first; i < static_cast<std::int32_t>(count) && i <= first + 2; ++i) {
        // An entry without a text function throws std::bad_function_call here.
        const std::string text = items[i].text(host->GetControllerData());
        const unsigned h = TextHeight(surface, text);
        if (i == selected) {
            surface.Fill(rectangle(8, static_cast<int>(y), 127, static_cast<int>(y + h) - 1));
            surface.foreground = 1;
            surface.background = 0;
            surface.PutString(10, y, text.c_str(), window::JustifyLeft, 0);
            surface.foreground = 0;
            surface.background = 1;
        } else {
            surface.PutString(10, y, text.c_str(), window::JustifyLeft, 0);
        }
        y += h + 1;
    }
    surface.InvalidateAndFlush();
}

void GenericMenuEditor::OnSvChanged(Vorn::ZynObject&, Vorn::SVBase&)
{
    Draw();
}

GenericSvEditor::GenericSvEditor(IEditor::IEditorHost* host, std::string topText, std::string bottomText)
    : Editor(host)
    , bottomText(std::move(bottomText))
    , topText(std::move(topText))
    , surface(*Display::getInstance(), kWholeDisplay, false)
{
}

void GenericSvEditor::Draw()
{
    static const std::string caption = "Generic SV Editor";
    ui::BeginPaint(surface);
    const unsigned h1 = TextHeight(surface, topText);
    surface.PutString(0, 0, topText.c_str(), window::JustifyLeft, 0);
    const unsigned h2 = TextHeight(surface, caption);
    surface.PutString(0, h1, caption.c_str(), window::JustifyLeft, 0);
    surface.PutString(0, h1 + h2, bottomText.c_str(), window::JustifyLeft, 0);
    surface.InvalidateAndFlush();
}

FloatEditorBase::FloatEditorBase(IEditor::IEditorHost* host, std::string title, float minimum, float maximum,
                                 float step)
    : Editor(host)
    , title(std::move(title))
    , surface(*Display::getInstance(), kWholeDisplay, false)
    , minimum(minimum)
    , maximum(maximum)
    , step(step)
{
    slider.Init(&surface, rectangle(10, 12, 117, 19), minimum, maximum, minimum);
}

void FloatEditorBase::Draw()
{
    ui::BeginPaint(surface);
    surface.PutString(64, 0, title.c_str(), window::JustifyCentre, 0);
    const float value = GetValue();
    slider.SetValue(value);
    slider.Draw();
    const std::string text = FormatValue(value);
    surface.PutString(64, 22, text.c_str(), window::JustifyCentre, 0);
    surface.InvalidateAndFlush();
}

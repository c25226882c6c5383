#pragma once
// The panel's generic editors: a titled menu whose rows are produced from the
// controller's data each time it is drawn, a plain state-variable screen, and the base of
// editors for one floating-point value within a range (title, slider and value text).
// Each paints the whole LCD whether active or not and flushes it.
#include "gfx/Window.h"
#include "ui/Editor.h"
#include "ui/HorizontalSlider.h"
#include "ui/StringViewWindow.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Vorn {
class SVBase;
class ZynObject;
}

// One menu entry: its row text, made from the controller's data, and a tag of the
// creator's that the menu does not read.
struct sMenuItem {
    std::function<std::string(ControllerData&)> text;
    int tag = 0;
};

class GenericMenuEditor : public Editor {
public:
    static constexpr unsigned kRowsShown = 3;

    // The entries stay the creator's and must outlive the editor.
    GenericMenuEditor(IEditor::IEditorHost* host, std::string title, sMenuItem* items, unsigned count);

    void Draw() override;
    void ActivateEditor() override {}
    void DeactivateEditor() override {}
    // A state variable changed: redraw at once.
    virtual void OnSvChanged(Vorn::ZynObject& object, Vorn::SVBase& sv);

private:
    sMenuItem* items;
    std::uint32_t count;
    std::int32_t selected = 0;
    std::int32_t first = 0;
    std::string title;
    window surface;
    VerticalScrollBar scrollBar;
};

class GenericSvEditor : public Editor {
public:
    GenericSvEditor(IEditor::IEditorHost* host, std::string topText, std::string bottomText);

    void Draw() override;
    void ActivateEditor() override {}
    void DeactivateEditor() override {}

private:
    std::string bottomText;
    std::string topText;
    window surface;
};

class FloatEditorBase : public Editor {
public:
    // `step` is the derived editor's step for one button press; the base only keeps it.
    FloatEditorBase(IEditor::IEditorHost* host, std::string title, float minimum, float maximum, float step);

    void Draw() override;
    // Moves the value by a number of steps (one button press or encoder detent each).
    virtual void BumpValue(int steps) = 0;
    virtual float GetValue() = 0;
    virtual std::string FormatValue(float value) = 0;

protected:
    std::string title;
    window surface;
    float minimum;
    float maximum;
    float step;
    HorizontalSlider slider;
};

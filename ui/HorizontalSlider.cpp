#include "ui/HorizontalSlider.h"

#include "gfx/Window.h"

#include <cmath>
#include <utility>

void HorizontalSlider::Init(window* target, rectangle const& area, float minimum, float maximum, float value)
{
    _window = target;
    _frame = area;
    _gap = rectangle(area.left + 1, area.top + 1, area.right - 1, area.bottom - 1);
    _barArea = rectangle(area.left + 2, area.top + 2, area.right - 2, area.bottom - 2);
    _minimum = minimum;
    _maximum = maximum;
    SetValue(value);
}

void HorizontalSlider::SetValue(float value)
{
    _value = value;
    if (_minimum > _value)
        _value = _minimum;
    if (_maximum < _value)
        _value = _maximum;
}

void HorizontalSlider::Draw()
{
    if (!_window)
        return;
    _window->Fill(_frame);
    std::swap(_window->foreground, _window->background);
    _window->Fill(_gap);
    std::swap(_window->foreground, _window->background);
    // An empty range has no proportion: it shows an empty bar.
    if (_maximum > _minimum) {
        const float span = static_cast<float>(_barArea.right + 1 - _barArea.left);
        const float fraction = (_value - _minimum) / (_maximum - _minimum);
        const float length = std::round(span * fraction);
        const int right = static_cast<int>(length + static_cast<float>(_barArea.left) - 1.0f);
        if (right >= _barArea.left)
            _window->Fill(rectangle(_barArea.left, _barArea.top, right, _barArea.bottom));
    }
    _window->Invalidate();
}

#pragma once
// A horizontal bar graph of a value between a minimum and a maximum, drawn into a
// rectangle of a window: a one-pixel frame, a one-pixel gap and a bar from the left.
#include "gfx/Geometry.h"

class window;

class HorizontalSlider {
public:
    HorizontalSlider() {}
    ~HorizontalSlider() {}

    void Init(window* target, rectangle const& area, float minimum, float maximum, float value);
    // The value limited to the minimum and the maximum.
    void SetValue(float value);
    void Draw();

    float GetValue() const { return _value; }

private:
    rectangle _frame;
    rectangle _gap;
    rectangle _barArea;
    float _minimum = 0.0f;
    float _maximum = 0.0f;
    float _value = 0.0f;
    window* _window = nullptr;
};

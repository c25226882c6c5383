#include "programs/pixelherald/BootWindow.h"

#include "programs/pixelherald/HeraldPictures.h"

namespace pixelherald {

void BootWindow::Text(sFont const& font, unsigned x, unsigned y, const char* line, eJustification justification)
{
    SetFont(font);
    if (line)
        PutString(x, y, line, justification, 0, DrawBufferOnly);
}

void BootWindow::OnPaint(unsigned char layout, unsigned char bitmap, char* line1, char* line2, char* line3,
                         char* line4, char* line5, char* line6, char* line7, char* line8)
{
    char* const lines[8] = {line1, line2, line3, line4, line5, line6, line7, line8};
    Clear(DrawBufferOnly);
    const bool picture = layout <= 2 || layout == 5;
    if (picture)
        DrawMonoBmp(0, 0, BitMapsFont, bitmap, DrawBufferOnly);

    switch (layout) {
    case 0:
        for (unsigned i = 0; i < 4; ++i)
            Text(Font5x8Font, 64, 8 * i, lines[i], JustifyLeft);
        break;
    case 1:
        Text(Arial10ptFont, 64, 0, lines[0], JustifyLeft);
        Text(Font5x8Font, 64, 14, lines[1], JustifyLeft);
        Text(Font3x5Font, 64, 22, lines[2], JustifyLeft);
        break;
    case 2:
        Text(Arial10ptFont, 94, 5, lines[0], JustifyCentre);
        Text(Font5x8Font, 94, 19, lines[1], JustifyCentre);
        Text(Font5x8Font, 64, 54, lines[2], JustifyCentre);
        break;
    case 3:
        for (unsigned i = 0; i < 8; ++i)
            Text(Font5x8Font, 1, 1 + 8 * i, lines[i], JustifyLeft);
        break;
    case 4:
        for (unsigned i = 0; i < 4; ++i)
            Text(Arial10ptFont, 64, 1 + 13 * i, lines[i], JustifyCentre);
        break;
    case 5:
        Text(Font5x8Font, 64, 49, lines[0], JustifyCentre);
        Text(Font5x8Font, 64, 57, lines[1], JustifyCentre);
        break;
    default:
        Text(Arial10ptFont, 1, 1, "Welcome To:", JustifyLeft);
        Text(Arial10ptFont, 1, 14, "Glimmerbox!", JustifyLeft);
        break;
    }
    InvalidateAndFlush();
}

}

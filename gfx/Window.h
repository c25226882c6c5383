#pragma once
// Windows: rectangular areas of a display with their own origin, colours and font. A
// window draws in client coordinates, translates them to display coordinates, clips to
// its client rectangle and passes its colours. Windows may be linked into the one
// window manager, which paints every registered window and flushes their displays.
#include "gfx/Fonts.h"
#include "gfx/Geometry.h"

#include <string>
#include <vector>

class display_i;
class window;

// One node of a circular doubly linked list of windows.
class window_list {
public:
    explicit window_list(window* object) : next_(this), prev_(this), object_(object) {}

    window_list* GetNext() const { return next_; }
    void SetNext(window_list* next) { next_ = next; }
    window_list* GetPrev() const { return prev_; }
    void SetPrev(window_list* prev) { prev_ = prev; }
    window* GetObject() const { return object_; }

private:
    window_list* next_;
    window_list* prev_;
    window* object_;
};

// The head of the list of registered windows.
class window_manager : public window_list {
public:
    window_manager() : window_list(nullptr) {}
    ~window_manager() {}

    // Inserts the node right after the head: the newest window comes first.
    void RegisterWindow(window_list* node);
    // Every registered window paints itself (newest first), then each one's display
    // is flushed if needed, in the same order.
    void OnPaint();
};

class window {
public:
    // A fixed underlying type: callers may pass any value (unknown ones behave as the first).
    enum eDrawingMethod : int { DrawBufferOnly = 0, DrawBufferAndShadow = 1 };
    enum eJustification : int {
        JustifyLeft = 0,
        JustifyRight = 1,
        JustifyCentre = 2,
        JustifyStacked = 3,
        JustifyCentreMiddle = 4,
        JustifyRightMiddle = 5
    };
    enum border : int { BorderNone = 0, BorderSingle = 1, BorderDouble = 2 };
    enum ShortenMode : int { ShortenNone = 0, ShortenTail = 1, ShortenMiddle = 2, ShortenAroundCursor = 3 };

    struct ShortenResult {
        std::string text;
        std::uint32_t markerAtStart = 0;
        std::uint32_t markerInMiddle = 0;
        std::uint32_t markerAtEnd = 0;
        unsigned cursorIndex = 0;
    };

    // The character that marks text left out by TextShorten.
    static const char kShortenMarker = static_cast<char>(0x80);

    window(display_i& display, rectangle const& area, bool registerWithManager);
    // Takes the window out of the manager's list, so that a later paint never reaches it.
    virtual ~window();
    window(window const&) = delete;
    window& operator=(window const&) = delete;

    virtual void PutString(unsigned x, unsigned y, char const* text,
                           eJustification justification = JustifyLeft, unsigned length = 0,
                           eDrawingMethod method = DrawBufferOnly);
    virtual void PutString(unsigned x, unsigned y, unsigned long colour, char const* text,
                           eJustification justification = JustifyLeft, unsigned length = 0,
                           eDrawingMethod method = DrawBufferOnly);
    virtual void OnPaint() {}

    void SetFont(sFont const& font) { font_ = font; }
    sFont const& GetFont() const { return font_; }
    display_i& GetDisplay() const { return display_; }
    window_manager* GetManager() const { return manager_; }

    // Fills the outer area with the foreground, sets the client area inside the border
    // and clears it to the background.
    void DrawBorder(border style, eDrawingMethod method = DrawBufferOnly);

    void Clear(eDrawingMethod method = DrawBufferOnly);
    void Fill(eDrawingMethod method = DrawBufferOnly);
    // Client coordinates, limited to the client area.
    void Clear(rectangle const& area, eDrawingMethod method = DrawBufferOnly);
    // Client coordinates, corners in any order, clipped to the client area.
    void Fill(rectangle const& area, eDrawingMethod method = DrawBufferOnly);
    // Display coordinates (the display keeps the fill on its surface).
    void ClearRealRect(rectangle const& area, eDrawingMethod method = DrawBufferOnly);
    void FillRealRect(rectangle const& area, eDrawingMethod method = DrawBufferOnly);

    void MeasureString(unsigned& width, unsigned& height, char const* text, unsigned length = 0);

    int LineDraw(unsigned x1, unsigned y1, unsigned x2, unsigned y2, eDrawingMethod method = DrawBufferOnly);
    int LineDraw(unsigned x1, unsigned y1, unsigned x2, unsigned y2, unsigned penWidth,
                 eDrawingMethod method);
    int VertLineDraw(unsigned x, unsigned y1, unsigned y2, eDrawingMethod method = DrawBufferOnly);
    int DrawCircle(point const& centre, unsigned radius, eDrawingMethod method = DrawBufferOnly);
    int DrawArc(point const& centre, unsigned radius, float startAngle, float endAngle,
                eDrawingMethod method = DrawBufferOnly);
    int DrawPieSlice(point const& centre, unsigned radius, float startAngle, float endAngle,
                     eDrawingMethod method = DrawBufferOnly);
    int DrawTriangle(point const& tip, point const& toward, unsigned size,
                     eDrawingMethod method = DrawBufferOnly);
    int DrawCurvedArrow(point const& centre, unsigned radius, float startAngle, float endAngle,
                        float headLength, float tipAngle, unsigned headSize,
                        eDrawingMethod method = DrawBufferOnly);
    int PolygonFill(polygon const& shape, eDrawingMethod method = DrawBufferOnly);

    int DrawMonoBmp(unsigned x, unsigned y, sBitMap const* image, eDrawingMethod method = DrawBufferOnly);
    // Entry `index` of a font or image set (not offset by its first code); an index
    // past the end of the set draws nothing.
    int DrawMonoBmp(unsigned x, unsigned y, sFont const& font, unsigned index,
                    eDrawingMethod method = DrawBufferOnly);
    int OverlayMonoBmp(unsigned x, unsigned y, sFont const& font, unsigned index,
                       eDrawingMethod method = DrawBufferOnly);
    int BitBlt(unsigned x, unsigned y, sBitMap const* image, eDrawingMethod method = DrawBufferOnly);
    int ExtractBmp(unsigned x, unsigned y, sBitMap* image);
    int ExtractBmp(sBitMap* image);

    void Invalidate();
    void InvalidateAndFlush();
    void Lock();
    void Unlock();

    // (0, 0, client width - 1, client height - 1).
    void GetClientRect(rectangle& r) const;
    void TransformToReal(rectangle& r) const;
    void TransformToReal(point& p) const;
    void TransformToClient(rectangle& r) const;
    void TransformToClient(point& p) const;
    // The anchor (ax, ay, 0, 0) for placing a text in r with the justification.
    rectangle AdjustForJustify(rectangle const& r, eJustification justification) const;

    // Fits one line of text into maxWidth pixels of the window's font (0: no limit),
    // marking what was left out with kShortenMarker.
    ShortenResult TextShorten(ShortenMode mode, std::string const& text, unsigned position,
                              unsigned maxWidth);
    // Word-wraps paragraphs into lines no wider than the area; sets the window's font.
    std::vector<std::string> BreakIntoLines(std::string const& text, sFont const* font,
                                            rectangle const& area);

    rectangle outerRect;
    rectangle clientRect;
    unsigned clientHeight = 0;
    unsigned clientWidth = 0;
    unsigned long foreground;
    unsigned long background;

private:
    unsigned StringWidth(std::string const& text);

    display_i& display_;
    window_manager* manager_;
    sFont font_;
    window_list node_;
};

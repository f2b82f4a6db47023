// A bitmap font built as 256 OpenGL display lists, one per character code, with the advance
// width of each code. The window creates one with each GL context.
#pragma once

class CGLTxtFont {
public:
    CGLTxtFont() = default;
    CGLTxtFont(const CGLTxtFont&) = delete;
    CGLTxtFont& operator=(const CGLTxtFont&) = delete;
    virtual ~CGLTxtFont();

    virtual bool Create() = 0;
    virtual bool Release();
    virtual float CharWidth(char c) = 0;
    virtual float TextWidth(const char* text, int n) = 0;
    virtual float Height() = 0;

    int listCount = 256;
    unsigned listBase = 0;
    void* device = nullptr;  // the native window (not owned)
    const char* face = nullptr;  // not owned
    int height = 0;
    unsigned char bold = 0;
    unsigned char italic = 0;
    unsigned char underline = 0;
    unsigned char strikeOut = 0;
    float widths[256] = {};
};

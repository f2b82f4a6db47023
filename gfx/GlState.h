// The fixed OpenGL state and the small 2D helpers. Board space is the default: an orthographic
// box over the client area in pixels, y upward; the overlay box is (-1, 1) on both axes.
#pragma once

void InitGlState();
// Real pixels per layout pixel of the drawable, set by the window for its context (1 when
// fullscreen). Board and text space keep their layout pixels; only the viewport grows.
void SetPixelScale(double scale);
// Where the layout's bottom-left corner lies in the drawable, in real pixels: (0, 0) but in a
// full screen, which shows the layout scaled to fit and centred between bars.
void SetViewportOrigin(int x, int y);
// From OnResize, with the client size in layout pixels (the screen size when fullscreen).
void SetupProjection(int width, int height);
// The current viewport's size in layout pixels.
void LayoutViewport(int& width, int& height);
void BeginOverlay();
void EndOverlay();
// One textured rectangle as a triangle strip; colour and texturing are the caller's.
void DrawRect(float x0, float y0, float x1, float y1);
// The outline of a rectangle, tx wide on the vertical and ty on the horizontal edges, centred on
// the edges, with mitred corners, in the current colour.
void DrawFrame(float x0, float y0, float x1, float y1, float tx, float ty);

#include "GlState.h"

#include <GL/gl.h>

#include <cmath>

namespace {

double gPixelScale = 1.0;
int gOriginX = 0;
int gOriginY = 0;
// What the last SetupProjection asked for and set, so the layout size is read back exactly.
int gLayoutWidth = 0;
int gLayoutHeight = 0;
// No real viewport has a negative size, so LayoutViewport cannot match these before the first
// SetupProjection.
int gViewportWidth = -1;
int gViewportHeight = -1;

int Scaled(int length)
{
    return static_cast<int>(std::lround(length * gPixelScale));
}

}  // namespace

void SetPixelScale(double scale)
{
    gPixelScale = scale > 0.0 ? scale : 1.0;
}

void SetViewportOrigin(int x, int y)
{
    gOriginX = x;
    gOriginY = y;
}

void InitGlState()
{
    glClearColor(0.95f, 0.95f, 0.9f, 1.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);

    glShadeModel(GL_FLAT);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    // Clockwise polygons are not drawn, so shapes must wind counterclockwise, as DrawRect does
    // when x0 < x1 and y0 < y1.
    glEnable(GL_CULL_FACE);

    glDisable(GL_LIGHTING);
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_COLOR_MATERIAL);

    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_FOG_HINT, GL_NICEST);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);

    glPolygonMode(GL_FRONT, GL_FILL);
    glPolygonMode(GL_BACK, GL_LINE);
    glLineWidth(1.0f);
    glPointSize(4.0f);
}

void SetupProjection(int width, int height)
{
    if (height == 0)
        height = 1;
    gLayoutWidth = width;
    gLayoutHeight = height;
    gViewportWidth = Scaled(width);
    gViewportHeight = Scaled(height);
    glViewport(gOriginX, gOriginY, gViewportWidth, gViewportHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void LayoutViewport(int& width, int& height)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Dividing back can miss by a pixel: at scale 0.5 a width of 801 gives a viewport of 401,
    // which would return as 802. The recorded size avoids that; division serves viewports set
    // elsewhere.
    if (viewport[2] == gViewportWidth && viewport[3] == gViewportHeight) {
        width = gLayoutWidth;
        height = gLayoutHeight;
        return;
    }
    width = static_cast<int>(std::lround(viewport[2] / gPixelScale));
    height = static_cast<int>(std::lround(viewport[3] / gPixelScale));
}

// Saves both matrices and the attributes, so the caller may change colour, blending or texturing
// freely until EndOverlay. Do not nest it: OpenGL guarantees only two entries on the projection
// stack.
void BeginOverlay()
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
}

void EndOverlay()
{
    // This also restores the matrix mode, so the mode has to be chosen again before each pop
    // below.
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void DrawRect(float x0, float y0, float x1, float y1)
{
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x0, y0);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x1, y0);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x0, y1);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x1, y1);
    glEnd();
}

// Each corner has an outer and an inner point, and neighbouring quads share the diagonal between
// them. They meet without overlapping, so a translucent colour is not blended twice at the
// corners. With x0 = 10, x1 = 20 and tx = ty = 2, the outer x values are 9 and 21, the inner ones
// 11 and 19.
void DrawFrame(float x0, float y0, float x1, float y1, float tx, float ty)
{
    const float hx = tx / 2;
    const float hy = ty / 2;
    // A and C split by (ty/2, ty/2), B and D by (tx/2, -tx/2).
    const float aOutX = x0 - hy, aOutY = y0 - hy, aInX = x0 + hy, aInY = y0 + hy;
    const float bOutX = x1 + hx, bOutY = y0 - hx, bInX = x1 - hx, bInY = y0 + hx;
    const float cOutX = x1 + hy, cOutY = y1 + hy, cInX = x1 - hy, cInY = y1 - hy;
    const float dOutX = x0 - hx, dOutY = y1 + hx, dInX = x0 + hx, dInY = y1 - hx;

    glBegin(GL_QUADS);
    // bottom
    glVertex3f(aInX, aInY, 0.0f);
    glVertex3f(aOutX, aOutY, 0.0f);
    glVertex3f(bOutX, bOutY, 0.0f);
    glVertex3f(bInX, bInY, 0.0f);
    // right
    glVertex3f(bOutX, bOutY, 0.0f);
    glVertex3f(cOutX, cOutY, 0.0f);
    glVertex3f(cInX, cInY, 0.0f);
    glVertex3f(bInX, bInY, 0.0f);
    // top
    glVertex3f(cInX, cInY, 0.0f);
    glVertex3f(cOutX, cOutY, 0.0f);
    glVertex3f(dOutX, dOutY, 0.0f);
    glVertex3f(dInX, dInY, 0.0f);
    // left
    glVertex3f(dInX, dInY, 0.0f);
    glVertex3f(dOutX, dOutY, 0.0f);
    glVertex3f(aOutX, aOutY, 0.0f);
    glVertex3f(aInX, aInY, 0.0f);
    glEnd();
}

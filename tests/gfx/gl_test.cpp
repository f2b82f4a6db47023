#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "CGTex2.h"
#include "GlFixture.h"

namespace {

using GlState = GlFixture;

TEST_F(GlState, FixedStateIsTheGameState)
{
    struct Flag {
        GLenum cap;
        bool on;
    };
    const Flag flags[] = {{GL_DEPTH_TEST, false},    {GL_CULL_FACE, true}, {GL_LIGHTING, false},
                          {GL_COLOR_MATERIAL, true}, {GL_BLEND, true},     {GL_TEXTURE_2D, false}};
    for (const Flag& f : flags)
        EXPECT_EQ(glIsEnabled(f.cap) == GL_TRUE, f.on) << "capability 0x" << std::hex << f.cap;

    struct Value {
        GLenum name;
        GLint expected;
    };
    const Value values[] = {{GL_DEPTH_FUNC, GL_LEQUAL},
                            {GL_SHADE_MODEL, GL_FLAT},
                            {GL_FRONT_FACE, GL_CCW},
                            {GL_CULL_FACE_MODE, GL_BACK},
                            {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
                            {GL_POINT_SMOOTH_HINT, GL_NICEST},
                            {GL_LINE_SMOOTH_HINT, GL_NICEST},
                            {GL_FOG_HINT, GL_NICEST},
                            {GL_BLEND_SRC, GL_SRC_ALPHA},
                            {GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA}};
    for (const Value& v : values) {
        GLint got = 0;
        glGetIntegerv(v.name, &got);
        EXPECT_EQ(got, v.expected) << "state 0x" << std::hex << v.name;
    }
    GLint polygonMode[2] = {};
    // The query returns two values, the front mode first and then the back mode: front faces are
    // filled, back faces would be outlines.
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_FILL);
    EXPECT_EQ(polygonMode[1], GL_LINE);

    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.95f);
    EXPECT_FLOAT_EQ(clear[1], 0.95f);
    EXPECT_FLOAT_EQ(clear[2], 0.9f);
    EXPECT_FLOAT_EQ(clear[3], 1.0f);
    // Starts at ones so that a query that writes nothing fails the test.
    GLfloat ambient[4] = {1, 1, 1, 1};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (float a : ambient)
        EXPECT_EQ(a, 0.0f);
    GLfloat depth = 0;
    GLfloat lineWidth = 0;
    GLfloat pointSize = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    EXPECT_EQ(depth, 1.0f);
    EXPECT_EQ(lineWidth, 1.0f);
    EXPECT_EQ(pointSize, 4.0f);
}

TEST_F(GlState, FrameIsATwoPixelBandCentredOnTheEdges)
{
    // 0.4 x 255 = 102, the grey expected below; alpha 1 keeps blending from mixing it with the
    // background.
    glColor4f(0.4f, 0.4f, 0.4f, 1.0f);
    DrawFrame(0, 0, 376, 798, 2, 2);
    const std::array<int, 3> frame = {102, 102, 102};
    const std::array<int, 3> clear = Pixel(188, 400);
    // 0.95 x 255 = 242.25 and 0.9 x 255 = 229.5, so a tolerance of one covers either rounding.
    EXPECT_NEAR(clear[0], 242, 1);
    EXPECT_NEAR(clear[2], 230, 1);
    struct Case {
        int x, y;
        bool onFrame;
    };
    // Half of the two-pixel band falls outside the window. One pixel is left on each side: columns
    // 0 and 375, rows 0 and 797. Their inner neighbours 1, 374 and 796 must still show the clear
    // colour.
    const Case cases[] = {{0, 0, true},    {0, 400, true},    {375, 400, true}, {188, 797, true},
                          {188, 0, true},  {375, 797, true},  {1, 400, false},  {374, 400, false},
                          {188, 1, false}, {188, 796, false}, {1, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(c.x, c.y), c.onFrame ? frame : clear) << c.x << ", " << c.y;
}

TEST_F(GlState, FrameQuadsAreMitredAndCounterClockwise)
{
    const auto v = Feedback([] { DrawFrame(10, 20, 110, 220, 4, 6); });
    ASSERT_EQ(v.size(), 24u);  // four quads as triangles, none culled
    // A and C split by ty/2 = 3, B and D by tx/2 = 2.
    const Point aIn{13, 23}, aOut{7, 17}, bOut{112, 18}, bIn{108, 22};
    const Point cIn{107, 217}, cOut{113, 223}, dOut{8, 222}, dIn{12, 218};
    const Point edges[4][4] = {{aIn, aOut, bOut, bIn},
                               {bOut, cOut, cIn, bIn},
                               {cIn, cOut, dOut, dIn},
                               {dIn, dOut, aOut, aIn}};
    for (size_t e = 0; e < 4; ++e)
        for (const Point& corner : edges[e]) {
            const auto atCorner = [&](const Point& p) {
                return std::abs(p[0] - corner[0]) < 1e-3f && std::abs(p[1] - corner[1]) < 1e-3f;
            };
            EXPECT_TRUE(std::any_of(v.begin() + 6 * e, v.begin() + 6 * e + 6, atCorner))
                << "edge " << e << " lacks (" << corner[0] << ", " << corner[1] << "), has ("
                << v[6 * e][0] << ", " << v[6 * e][1] << ")";
        }
}

TEST_F(GlState, BackFacingQuadsAreCulled)
{
    // Both windings cover the same square. With y pointing up, going right first is
    // counter-clockwise, which is the front face.
    const auto quad = [](bool clockwise) {
        glBegin(GL_QUADS);
        glVertex2f(10, 10);
        if (clockwise) {
            glVertex2f(10, 50);
            glVertex2f(50, 50);
            glVertex2f(50, 10);
        } else {
            glVertex2f(50, 10);
            glVertex2f(50, 50);
            glVertex2f(10, 50);
        }
        glEnd();
    };
    // Feedback records what is left after culling, so an empty result means the quad was dropped.
    EXPECT_TRUE(Feedback([&] { quad(true); }).empty());
    EXPECT_FALSE(Feedback([&] { quad(false); }).empty());
}

TEST_F(GlState, ZeroHeightProjectionStaysFinite)
{
    // A height of 0 would otherwise mean a division by zero in the projection matrix; the viewport
    // shows that it is taken as 1.
    SetupProjection(376, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 1);
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    for (float x : m)
        EXPECT_TRUE(std::isfinite(x));
}

TEST_F(GlState, OverlayCoversTheWindowAndRestoresTheState)
{
    BeginOverlay();
    glColor4f(0, 0, 0, 1);
    // Overlay coordinates run from -1 to 1 on both axes, so this rectangle has to reach the far
    // corner (376, 798).
    const auto v = Feedback([] { DrawRect(-1, -1, 1, 1); });
    EndOverlay();
    ASSERT_EQ(v.size(), 6u);  // two triangles
    float maxX = 0;
    float maxY = 0;
    for (const auto& p : v) {
        maxX = std::max(maxX, p[0]);
        maxY = std::max(maxY, p[1]);
    }
    EXPECT_FLOAT_EQ(maxX, 376);
    EXPECT_FLOAT_EQ(maxY, 798);
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    // The first element of an orthographic matrix is 2 / width. The overlay's range of -1 to 1
    // would leave 1 here.
    EXPECT_FLOAT_EQ(m[0], 2.0f / 376);  // board space again
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(GlState, TextureWithoutPixelsIsAnEmptyImageOfItsSize)
{
    CGTex2 tex;
    tex.width = 64;
    tex.height = 32;
    tex.minFilter = GL_LINEAR;
    // No pixels were set, so this only reserves storage. The level queries below read the bound
    // texture, so Upload must leave this one bound.
    tex.Upload();
    ASSERT_NE(tex.name, 0u);
    GLint w = 0;
    GLint h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // GL keeps an error until it is asked for, so this covers the fixture's set-up as well as the
    // upload.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlState, TextureWithPixelsGetsItsMipmapsAndIsUploadedAgainAfterForgetting)
{
    CGTex2 tex;
    tex.width = 8;
    tex.height = 4;
    tex.type = GL_UNSIGNED_BYTE;
    const std::vector<unsigned char> rgba(8 * 4 * 4, 200);
    auto* own = static_cast<unsigned char*>(tex.SetPixels(rgba.data()));
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(tex.ownsPixels);
    // Byte 127 is the last of the 8 x 4 x 4, so a copy that stops short shows here.
    EXPECT_EQ(own[8 * 4 * 4 - 1], 200);
    tex.Upload();
    GLint w = 0;
    // Level 3 is the end of the chain; the query would give 0 if the mipmaps had not been built
    // that far.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 1);  // 8, 4, 2, 1
    // With the name dropped, Upload has only the kept pixels to work from and must make a texture
    // object anew.
    tex.ForgetName();
    tex.Upload();
    EXPECT_NE(tex.name, 0u);
    // A name counts as a texture only once it has been bound, so a merely generated name would
    // fail.
    EXPECT_TRUE(glIsTexture(tex.name));

    CGTex2 zeroed;  // float texels, four bytes per component
    zeroed.width = 2;
    zeroed.height = 2;
    // Null asks for a zero-filled buffer: 2 x 2 texels of four floats give the 16 values read
    // below.
    const auto* f = static_cast<const float*>(zeroed.SetPixels(nullptr));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(f[k], 0.0f);
}

}  // namespace

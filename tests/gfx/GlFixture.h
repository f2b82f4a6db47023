// A shown 376 x 798 window with a current compatibility context, set up as the stage does.
#pragma once

#include <gtest/gtest.h>
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <vector>

#include "GlState.h"

class GlFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 376;
    static constexpr int kHeight = 798;

    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("test", 0, 0, kWidth, kHeight,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        InitGlState();
        SetupProjection(kWidth, kHeight);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override
    {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    static std::array<int, 3> Pixel(int x, int y)
    {
        unsigned char p[3] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

    using Point = std::array<float, 2>;
    struct Box {
        float x0, y0, x1, y1;
    };

    // The window-space vertices of the polygons that draw() gives, through feedback mode. GL
    // may hand a quad back as two triangles, so compare vertex sets or boxes, not counts.
    template <typename Draw>
    static std::vector<Point> Feedback(Draw draw)
    {
        std::vector<GLfloat> buffer(1 << 16);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint n = glRenderMode(GL_RENDER);
        std::vector<std::array<float, 2>> vertices;
        for (GLint k = 0; k < n;) {
            const auto token = static_cast<GLint>(buffer[static_cast<size_t>(k++)]);
            if (token == GL_POLYGON_TOKEN) {
                const auto count = static_cast<GLint>(buffer[static_cast<size_t>(k++)]);
                for (GLint v = 0; v < count; ++v, k += 2)
                    vertices.push_back(
                        {buffer[static_cast<size_t>(k)], buffer[static_cast<size_t>(k + 1)]});
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                ++k;
            } else {
                k += token == GL_POINT_TOKEN ? 2 : 4;  // points and lines do not occur here
            }
        }
        return vertices;
    }

    // The bounding boxes of quads that came back as pairs of triangles.
    static std::vector<Box> QuadBoxes(const std::vector<Point>& v)
    {
        std::vector<Box> boxes;
        for (size_t k = 0; k + 6 <= v.size(); k += 6) {
            Box b{v[k][0], v[k][1], v[k][0], v[k][1]};
            for (size_t j = k; j < k + 6; ++j) {
                b.x0 = std::min(b.x0, v[j][0]);
                b.y0 = std::min(b.y0, v[j][1]);
                b.x1 = std::max(b.x1, v[j][0]);
                b.y1 = std::max(b.y1, v[j][1]);
            }
            boxes.push_back(b);
        }
        return boxes;
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

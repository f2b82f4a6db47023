#include "CGmStage.h"

#include <GL/gl.h>

#include "EmbeddedFile.h"
#include "GlState.h"
#include "Startup.h"

namespace {

const EmbeddedFile* FontFile(const char* name)
{
    for (size_t k = 0; k < kFontFilesCount; ++k)
        if (std::string_view(name) == kFontFiles[k].name)
            return &kFontFiles[k];
    return nullptr;
}

}  // namespace

CGmStage::CGmStage(CWnd& window_) : window(window_)
{
    window.handler = this;
}

CGmStage::~CGmStage()
{
    font.ForgetTexture();
    textures.DeleteAll();
}

bool CGmStage::OnInit()
{
    InitGlState();
    textures.UploadAll();
    gClock.Restart();
    return true;
}

void CGmStage::OnResize()
{
    if (window.fullscreen)
        SetupProjection(window.screenWidth, window.screenHeight);
    else
        SetupProjection(window.width, window.height);
}

void CGmStage::OnRefresh()
{
    txtFont = window.font;
    textures.UploadAll();
}

bool CGmStage::OnExit()
{
    // The context is gone: the texture names died with it.
    textures.ForgetNames();
    txtFont = nullptr;
    return true;
}

void CGmStage::LoadResources()
{
    font.ForgetTexture();
    textures.DeleteAll();
    if (const EmbeddedFile* atlas = FontFile("atlas"))
        font.LoadAtlas(atlas->data, atlas->size, textures);
    gClock.Restart();
    if (const EmbeddedFile* metrics = FontFile("metrics"))
        font.LoadMetrics(metrics->Text());
    textures.UploadAll();
    gClock.Restart();
    loaded = true;
}

bool CGmStage::OnFrame()
{
    if (!loaded) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        window.Swap();
        LoadResources();
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glColor4f(0.4f, 0.4f, 0.4f, 1.0f);
    DrawFrame(0.0f, 0.0f, 376.0f, 798.0f, 2.0f, 2.0f);

    font.Begin();
    font.align = 1;
    font.pos = CVector4<float>(0.9f, 0.9f, 0.0f);
    font.Print("VORNIK");
    font.align = 0;
    font.End();

    gClock.Advance();
    glGetError();
    glFlush();
    glFinish();
    return true;
}

void CGmStage::Screenshot()
{
    screenshot.Grab();
    screenshot.Save();
}

void CGmStage::OnKeyDown(KeyCode key)
{
    if (key == KEY_F2)
        Screenshot();
    else if (key == KEY_F9)
        LoadResources();
    else if (key == KEY_ESCAPE)
        window.Close();
}

void CGmStage::OnKeyUp(KeyCode) {}

void CGmStage::OnChar(char) {}

void CGmStage::OnMouseButton(int button, int state)
{
    // A press captures the mouse and a release releases it.
    if (button > CWnd::BUTTON_RIGHT)
        return;
    if (state != 0)
        window.Capture();
    else
        window.Release();
}

// The stage: the window's only handler. For now a shell that sets up GL, loads the texture
// font on the first frame, draws the background frame and a line of text, and saves a
// screenshot on F2.
#pragma once

#include "CGLTexFont.h"
#include "CGScreenshot.h"
#include "CGTex2.h"
#include "CWnd.h"

class CGLTxtFont;

class CGm : public CWnd::CHandler {};

class CGmStage : public CGm {
public:
    explicit CGmStage(CWnd& window);
    ~CGmStage() override;

    bool OnInit() override;
    void OnRefresh() override;
    bool OnExit() override;
    bool OnFrame() override;
    void OnKeyUp(KeyCode key) override;
    void OnKeyDown(KeyCode key) override;
    void OnChar(char c) override;
    void OnMouseButton(int button, int state) override;
    void OnResize() override;
    void OnSpare() override {}
    void OnPointerHidden(bool) override {}

    void AddTexture(std::unique_ptr<CGTex2> texture) { textures.AddTexture(std::move(texture)); }
    void LoadResources();
    void Screenshot();

    CWnd& window;
    CGLTxtFont* txtFont = nullptr;  // the window's
    CGTexList textures;
    CGLTexFont font;
    CGScreenshot screenshot;
    bool loaded = false;
};

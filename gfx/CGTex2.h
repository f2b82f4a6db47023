// One OpenGL 2D texture with its parameters and, optionally, its own copy of the pixels, so
// that it can be uploaded again whenever the context is created anew.
#pragma once

#include <memory>
#include <vector>

class CGTex2 {
public:
    CGTex2();
    CGTex2(const CGTex2&) = delete;
    CGTex2& operator=(const CGTex2&) = delete;
    virtual ~CGTex2();

    void Upload();
    // A buffer of width x height x components x (1 or 4 bytes) owned by the texture, copied from
    // source or zeroed.
    void* SetPixels(const void* source);
    // The context that held the name is gone: forget it without a GL call.
    void ForgetName() { name = 0; }

    unsigned name = 0;
    int minFilter;
    int magFilter;
    int wrapS;
    int wrapT;
    int components = 4;
    int width = 0;
    int height = 0;
    int format;
    int type;
    void* pixels = nullptr;
    bool ownsPixels = false;

private:
    void FreePixels();
};

// The textures the stage owns, uploaded together.
class CGTexList {
public:
    CGTex2& AddTexture(std::unique_ptr<CGTex2> texture);
    void UploadAll();
    void DeleteAll();
    void ForgetNames();
    size_t Size() const { return textures.size(); }

private:
    std::vector<std::unique_ptr<CGTex2>> textures;
};

/*
 * Uploads textures to OpenGL from pixel copies kept in memory, and frees both sides when they are
 * destroyed. After a context is lost, ForgetNames followed by UploadAll recreates the textures
 * under new names. DeleteAll instead makes GL calls for uploaded textures, so it needs their
 * context to be current.
 */
#include "CGTex2.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>

CGTex2::CGTex2()
    : minFilter(GL_LINEAR_MIPMAP_LINEAR),
      magFilter(GL_LINEAR),
      wrapS(GL_REPEAT),
      wrapT(GL_REPEAT),
      format(GL_RGBA),
      type(GL_FLOAT)
{
}

CGTex2::~CGTex2()
{
    FreePixels();
    if (name != 0)
        glDeleteTextures(1, &name);
}

void CGTex2::FreePixels()
{
    if (ownsPixels)
        std::free(pixels);
    pixels = nullptr;
    ownsPixels = false;
}

void CGTex2::Upload()
{
    if (name == 0)
        glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Without pixels only level 0 is allocated, with undefined content; with pixels the whole
    // mipmap chain is built.
    if (!pixels)
        glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, static_cast<GLenum>(format),
                     static_cast<GLenum>(type), nullptr);
    else
        gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, static_cast<GLenum>(format),
                          static_cast<GLenum>(type), pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Set width, height, components and type first, as they fix the buffer size: 2 x 2 with 4
// components of GL_FLOAT takes 64 bytes. The old buffer is freed before the copy, so source must
// not point into it.
void* CGTex2::SetPixels(const void* source)
{
    FreePixels();
    const size_t bytesPerComponent = type == GL_UNSIGNED_BYTE ? 1 : 4;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                        static_cast<size_t>(components) * bytesPerComponent;
    pixels = std::malloc(size > 0 ? size : 1);
    if (!pixels)
        return nullptr;
    if (source)
        std::memcpy(pixels, source, size);
    else
        std::memset(pixels, 0, size);
    ownsPixels = true;
    return pixels;
}

CGTex2& CGTexList::AddTexture(std::unique_ptr<CGTex2> texture)
{
    textures.push_back(std::move(texture));
    // The reference survives later additions, since the vector holds pointers, but not DeleteAll.
    return *textures.back();
}

void CGTexList::UploadAll()
{
    for (auto& t : textures)
        t->Upload();
}

void CGTexList::DeleteAll()
{
    textures.clear();
}

void CGTexList::ForgetNames()
{
    for (auto& t : textures)
        t->ForgetName();
}

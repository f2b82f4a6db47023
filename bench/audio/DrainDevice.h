// An output device that plays whatever it is given at once and never sleeps: the bank then
// streams as fast as it can compute.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "CAudioOut.h"
#include "CSoundBank.h"

class CDrainSink : public CAudioSink {
public:
    void Play() override {}
    bool Queue(const int16_t*, uint32_t, std::string&) override { return true; }
    uint32_t QueuedFrames() override { return 0; }
    bool Lost(std::string&) override { return false; }
};

class CDrainDevice : public CAudioDevice {
public:
    bool Acquire(std::string&) override { return true; }
    void Release() override {}
    std::unique_ptr<CAudioSink> OpenSink(std::string&) override
    {
        return std::make_unique<CDrainSink>();
    }
    bool SinkMayOpen() override { return true; }
    void Sleep(uint32_t) override {}
    uint64_t NowNs() override { return 0; }
    void Report(const std::string&) override {}
};

// The patch texts: built in, or the files effect0.txt ... music.txt of a folder given by
// VORNIK_PATCH_DIR (to measure patches before they are built in).
struct CBenchPatches {
    std::array<std::string, CSoundBank::kEffects + 1> texts;
    std::array<bool, CSoundBank::kEffects + 1> present{};

    void Read();
    void Load(CSoundBank& bank) const
    {
        std::array<const char*, CSoundBank::kEffects> effects{};
        for (int k = 0; k < CSoundBank::kEffects; ++k)
            effects[k] = present[k] ? texts[k].c_str() : nullptr;
        bank.LoadSounds(effects, present[CSoundBank::kEffects] ? texts[CSoundBank::kEffects].c_str()
                                                               : nullptr);
    }
    int Count() const
    {
        int n = 0;
        for (bool p : present)
            n += p;
        return n;
    }
};

#include <cstdlib>

#include "EmbeddedFile.h"

inline void CBenchPatches::Read()
{
    const char* dir = std::getenv("VORNIK_PATCH_DIR");
    for (int k = 0; k <= CSoundBank::kEffects; ++k) {
        std::string name = k < CSoundBank::kEffects ? "effect" + std::to_string(k) : "music";
        present[k] = false;
        if (dir) {
            std::ifstream file(std::string(dir) + "/" + name + ".txt", std::ios::binary);
            if (file) {
                texts[k].assign(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
                present[k] = true;
            }
        } else if (const EmbeddedFile* builtin = FindBuiltinPatch(name)) {
            texts[k] = builtin->Text();
            present[k] = true;
        }
    }
}

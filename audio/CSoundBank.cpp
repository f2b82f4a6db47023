#include "CSoundBank.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "ConvertSample.h"
#include "EmbeddedFile.h"
#include "core/COpGraph.h"
#include "core/COpInter.h"

namespace {

const char* BuiltinText(const std::string& name)
{
    const EmbeddedFile* file = FindBuiltinPatch(name);
    return file ? file->Text() : nullptr;
}

double SoftClip(double x)
{
    return 1.5 * x - 0.5 * (x * x * x);
}

}  // namespace

CSoundBank::CSoundBank() = default;

CSoundBank::CSoundBank(CAudioDevice& device) : audio(device) {}

CSoundBank::~CSoundBank()
{
    ReleaseSounds();
}

bool CSoundBank::Open()
{
    return audio.Open();
}

void CSoundBank::Start()
{
    audio.Start();
}

void CSoundBank::Close()
{
    audio.Close();
}

void CSoundBank::LoadSounds()
{
    RenderEffects();
    LoadMusic();
}

void CSoundBank::LoadSounds(const std::array<const char*, kEffects>& effectTexts,
                            const char* musicText)
{
    RenderEffects(effectTexts);
    LoadMusic(musicText);
}

void CSoundBank::RenderEffects()
{
    std::array<const char*, kEffects> texts{};
    for (int k = 0; k < kEffects; ++k)
        texts[k] = BuiltinText("effect" + std::to_string(k));
    RenderEffects(texts);
}

void CSoundBank::RenderEffects(const std::array<const char*, kEffects>& effectTexts)
{
    ReleaseSounds();
    for (int k = 0; k < kEffects; ++k)
        if (effectTexts[k])
            effects[k] = Render(effectTexts[k]);
}

bool CSoundBank::LoadMusic()
{
    return LoadMusic(BuiltinText("music"));
}

std::unique_ptr<CSound> CSoundBank::Render(const char* text)
{
    if (!gOpGraph.Prepare(text))
        return nullptr;

    // The frames in fixed chunks, joined at the end: one sequence, the frame that raised the
    // stop count being the last.
    std::vector<std::vector<double>> chunks;
    uint32_t frames = 0;
    do {
        if (frames == kMaxEffectFrames) {
            std::fprintf(stderr,
                         "vornik: an effect did not end within %u frames; it stays silent\n",
                         kMaxEffectFrames);
            gOpGraph.Clear();
            return nullptr;
        }
        if (frames % kRenderChunk == 0) {
            chunks.emplace_back();
            chunks.back().reserve(2 * kRenderChunk);
        }
        auto [left, right] = gOpGraph.ComputeSample();
        chunks.back().push_back(left);
        chunks.back().push_back(right);
        ++frames;
    } while (gOpGraph.stopCount == 0);

    auto sound = std::make_unique<CSound>();
    sound->frameCount = frames;
    sound->left.resize(frames);
    sound->right.resize(frames);
    uint32_t f = 0;
    for (const std::vector<double>& chunk : chunks)
        for (size_t k = 0; k < chunk.size(); k += 2, ++f) {
            sound->left[f] = chunk[k];
            sound->right[f] = chunk[k + 1];
        }
    return sound;
}

bool CSoundBank::LoadMusic(const char* text)
{
    musicLoaded = text && gOpGraph.Prepare(text);
    if (!musicLoaded)
        gOpGraph.Clear();
    musicTrigger[0] = false;
    musicTrigger[1] = false;
    return musicLoaded;
}

void CSoundBank::ReleaseSounds()
{
    for (std::unique_ptr<CSound>& sound : effects)
        sound.reset();
}

void CSoundBank::PlayEffect(int k)
{
    if (k < 0 || k >= kEffects || !effects[k] || effects[k]->frameCount == 0)
        return;
    effects[k]->position = 0;
    effects[k]->playing = true;
}

void CSoundBank::StopAllEffects()
{
    for (std::unique_ptr<CSound>& sound : effects)
        if (sound) {
            sound->playing = false;
            sound->position = 0;
        }
}

bool CSoundBank::EffectsPlaying() const
{
    for (const std::unique_ptr<CSound>& sound : effects)
        if (sound && sound->playing)
            return true;
    return false;
}

uint32_t CSoundBank::StreamAudio(CHandler& handler)
{
    std::vector<double>& toPatch = gOpInterface.hostToPatch;
    const std::vector<double>& toHost = gOpInterface.patchToHost;

    if (streamedFrames == 0 && toPatch.size() > 2)
        toPatch[2] = static_cast<double>(handler.RandomState());

    uint32_t n = audio.FreeFrames();
    if (n <= kMinFreeFrames)
        return 0;
    if (n > audio.blockFrames)
        n = audio.blockFrames;

    for (size_t k = 0; k < 2; ++k)
        if (musicTrigger[k] && toPatch.size() > k)
            toPatch[k] = 1.0;

    int16_t* out = audio.block.data();
    for (uint32_t f = 0; f < n; ++f) {
        // The beat test sees what the music left in its previous tick.
        double musicL = 0.0, musicR = 0.0;
        if (handler.MusicRuns()) {
            if (!toHost.empty() && toHost[0] != 0.0 && !musicTrigger[1] && handler.OnBeat())
                PlayEffect(0);
            if (musicLoaded) {
                auto [left, right] = gOpGraph.ComputeSample();
                musicL = 0.7 * left * musicVolume;
                musicR = 0.7 * right * musicVolume;
            }
        }

        double fxL = 0.0, fxR = 0.0;
        for (std::unique_ptr<CSound>& sound : effects) {
            if (!sound || !sound->playing)
                continue;
            fxL += sound->left[sound->position];
            fxR += sound->right[sound->position];
            if (++sound->position >= sound->frameCount) {
                sound->position = 0;
                sound->playing = false;
            }
        }

        double xL = musicL + 0.6 * fxL * effectsVolume;
        double xR = musicR + 0.6 * fxR * effectsVolume;
        double yL = SoftClip(xL);
        double yR = SoftClip(xR);
        if (!std::isfinite(yL) || !std::isfinite(yR))
            ++nonFiniteFrames;

        // A trigger lasts exactly the first frame of the block.
        for (size_t k = 0; k < 2; ++k)
            if (musicTrigger[k]) {
                if (toPatch.size() > k)
                    toPatch[k] = 0.0;
                musicTrigger[k] = false;
            }

        const double gain = masterGain * volume;
        out[2 * f] = ConvertSample(yL, gain);
        out[2 * f + 1] = ConvertSample(yR, gain);
        ++streamedFrames;
    }
    audio.WriteBlock(n);
    return n;
}

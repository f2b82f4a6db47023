#include "CSoundBank.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "ConvertSample.h"
#include "EmbeddedFile.h"
#include "StartMarks.h"
#include "core/COpGraph.h"
#include "core/COpInter.h"

namespace {

const char* BuiltinText(const std::string& name)
{
    const EmbeddedFile* file = FindBuiltinPatch(name);
    return file ? file->Text() : nullptr;
}

// Flattens the signal towards the ends of -1 ... 1: 0.5 gives 0.6875, and 1 gives 1 with a slope
// of zero.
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

std::array<const char*, CSoundBank::kEffects> CSoundBank::BuiltinEffects()
{
    std::array<const char*, kEffects> texts{};
    for (int k = 0; k < kEffects; ++k)
        texts[k] = BuiltinText("effect" + std::to_string(k));
    return texts;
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
    LoadSounds(BuiltinEffects(), BuiltinText("music"));
}

void CSoundBank::LoadSounds(const std::array<const char*, kEffects>& effectTexts,
                            const char* musicText)
{
    if (loader.joinable()) {
        FinishLoading();
        return;
    }
    Load(effectTexts, musicText);
}

void CSoundBank::Load(const std::array<const char*, kEffects>& effectTexts, const char* musicText)
{
    RenderHere(effectTexts);
    StartMarks::Mark("effects rendered");
    LoadMusicHere(musicText);
    StartMarks::Mark("music prepared");
}

void CSoundBank::StartLoading()
{
    StartLoading(BuiltinEffects(), BuiltinText("music"));
}

void CSoundBank::StartLoading(const std::array<const char*, kEffects>& effectTexts,
                              const char* musicText)
{
    if (loader.joinable())
        return;
    const uint32_t tick = COpGraph::tick;
    try {
        loader = std::thread([this, effectTexts, musicText, tick] {
            COpGraph::tick = tick;
            Load(effectTexts, musicText);
            loaderTick = COpGraph::tick;
        });
    } catch (const std::system_error&) {
        // No thread: LoadSounds loads them when it is called.
    }
}

void CSoundBank::FinishLoading()
{
    if (!loader.joinable())
        return;
    loader.join();
    COpGraph::tick = loaderTick;
    StartMarks::Mark("sound load joined");
}

void CSoundBank::RenderEffects()
{
    RenderEffects(BuiltinEffects());
}

void CSoundBank::RenderEffects(const std::array<const char*, kEffects>& effectTexts)
{
    FinishLoading();
    RenderHere(effectTexts);
}

void CSoundBank::RenderHere(const std::array<const char*, kEffects>& effectTexts)
{
    for (std::unique_ptr<CSound>& sound : effects)
        sound.reset();
    // Every effect as the engine's graph rendered it when they came one after another. Only
    // one thing of the tick a render starts from can show in its samples: whether it is 0,
    // where every new operator reads as computed already. So up to the first effect that
    // computes a sample they render here, from the engine's tick; the rest, from a tick that
    // is not 0 either, on threads that each have a graph and a tick of their own.
    std::array<uint32_t, kEffects> frames{};
    int first = 0;
    for (; first < kEffects && COpGraph::tick == 0; ++first)
        if (effectTexts[first])
            effects[first] = Render(gOpGraph, effectTexts[first], frames[first]);

    const uint32_t start = COpGraph::tick;
    std::atomic<int> next = first;
    auto work = [&] {
        COpRenderGraph own;
        COpGraph::tick = start;
        for (int k; (k = next++) < kEffects;)
            if (effectTexts[k])
                effects[k] = Render(own.Graph(), effectTexts[k], frames[k]);
    };
    std::vector<std::thread> workers;
    // Where the tick is the process's, none: every effect then renders on the engine's graph.
    const int wanted = COpGraph::kTickPerThread
                           ? std::min<int>(kEffects - first, std::thread::hardware_concurrency())
                           : 0;
    try {
        for (int k = 0; k < wanted; ++k)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads: those there are take every effect, and with none the loop below does.
    }
    for (std::thread& worker : workers)
        worker.join();

    // The engine's tick moves on by what the threads computed, as if it had computed it; a
    // patch that a thread's graph cannot load, or that no thread took, renders here as always.
    for (int k = first; k < kEffects; ++k) {
        COpGraph::tick += frames[k];
        if (effectTexts[k] && frames[k] == 0)
            effects[k] = Render(gOpGraph, effectTexts[k], frames[k]);
    }
}

bool CSoundBank::LoadMusic()
{
    return LoadMusic(BuiltinText("music"));
}

std::unique_ptr<CSound> CSoundBank::Render(const char* text)
{
    uint32_t frames = 0;
    return Render(gOpGraph, text, frames);
}

std::unique_ptr<CSound> CSoundBank::Render(COpGraph& graph, const char* text, uint32_t& frames)
{
    frames = 0;
    if (!graph.Prepare(text))
        return nullptr;

    // The frames in fixed chunks, joined at the end: one sequence, the frame that raised the
    // stop count being the last.
    std::vector<std::vector<double>> chunks;
    do {
        if (frames == kMaxEffectFrames) {
            std::fprintf(stderr,
                         "vornik: an effect did not end within %u frames; it stays silent\n",
                         kMaxEffectFrames);
            graph.Clear();
            return nullptr;
        }
        if (frames % kRenderChunk == 0) {
            chunks.emplace_back();
            chunks.back().reserve(2 * kRenderChunk);
        }
        auto [left, right] = graph.ComputeSample();
        chunks.back().push_back(left);
        chunks.back().push_back(right);
        ++frames;
    } while (graph.stopCount == 0);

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
    FinishLoading();
    return LoadMusicHere(text);
}

bool CSoundBank::LoadMusicHere(const char* text)
{
    // The stream computes the music in blocks; the effects that render on the engine's graph
    // compute sample by sample all the same.
    if (gOpGraph.Evaluation() != COpGraph::EEval::kBlock)
        gOpGraph.SetEvaluation(COpGraph::EEval::kBlock);
    musicLoaded = text && gOpGraph.Prepare(text);
    if (!musicLoaded)
        gOpGraph.Clear();
    musicTrigger[0] = false;
    musicTrigger[1] = false;
    musicSamples = 0;
    return musicLoaded;
}

void CSoundBank::ReleaseSounds()
{
    FinishLoading();
    for (std::unique_ptr<CSound>& sound : effects)
        sound.reset();
}

void CSoundBank::PlayEffect(int k)
{
    FinishLoading();
    if (k < 0 || k >= kEffects || !effects[k] || effects[k]->frameCount == 0)
        return;
    effects[k]->position = 0;
    effects[k]->playing = true;
}

void CSoundBank::StopAllEffects()
{
    FinishLoading();
    for (std::unique_ptr<CSound>& sound : effects)
        if (sound) {
            sound->playing = false;
            sound->position = 0;
        }
}

bool CSoundBank::EffectsPlaying() const
{
    // Sounds still loading are not playing.
    if (loader.joinable())
        return false;
    for (const std::unique_ptr<CSound>& sound : effects)
        if (sound && sound->playing)
            return true;
    return false;
}

uint32_t CSoundBank::StreamAudio(CHandler& handler)
{
    FinishLoading();
    std::vector<double>& toPatch = gOpInterface.hostToPatch;

    if (streamedFrames == 0 && toPatch.size() > 2)
        toPatch[2] = static_cast<double>(handler.RandomState());

    uint32_t n = audio.FreeFrames();
    if (n <= kMinFreeFrames)
        return 0;
    if (n > audio.blockFrames)
        n = audio.blockFrames;

    // The triggers queued before the block go in with its first frame and last exactly that
    // frame; one queued while the block streams waits for the next block.
    const bool triggered[2] = {musicTrigger[0], musicTrigger[1]};
    for (size_t k = 0; k < 2; ++k)
        if (triggered[k] && toPatch.size() > k)
            toPatch[k] = 1.0;

    // Only the handler's own calls change its answer, so it is asked again only after them.
    bool runs = handler.MusicRuns();
    int16_t* out = audio.block.data();
    for (uint32_t f = 0; f < n;) {
        double left[COpGraph::kMaxBlock];
        double right[COpGraph::kMaxBlock];
        uint32_t length = std::min(n - f, COpGraph::kMaxBlock);
        if (f == 0 && (triggered[0] || triggered[1]))
            length = 1;
        bool computed = false;
        if (runs)
            length =
                StreamMusic(handler, length, f == 0 && triggered[1], left, right, computed, runs);
        Mix(computed ? left : nullptr, computed ? right : nullptr, length, out + 2 * f);
        if (f == 0)
            for (size_t k = 0; k < 2; ++k)
                if (triggered[k]) {
                    if (toPatch.size() > k)
                        toPatch[k] = 0.0;
                    musicTrigger[k] = false;
                }
        f += length;
    }
    audio.WriteBlock(n);
    return n;
}

// One stretch of frames while the music runs: the beat test and the restart before its first
// frame, then the music's samples, as many as the per-frame rule computes before it would ask
// the game anything again. That is after a sample that raised a beat, since the test before
// the next frame sees it; after the first frame, when the answer to MusicRuns() given after this
// frame's calls is no (this frame's sample is computed all the same); and nowhere else.
uint32_t CSoundBank::StreamMusic(CHandler& handler, uint32_t length, bool restart, double* left,
                                 double* right, bool& computed, bool& runs)
{
    std::vector<double>& toPatch = gOpInterface.hostToPatch;
    const std::vector<double>& toHost = gOpInterface.patchToHost;

    // The beat test sees what the music left in its previous tick; the restart's frame has none.
    bool asked = false;
    if (!toHost.empty() && toHost[0] != 0.0 && !restart) {
        asked = true;
        if (handler.OnBeat())
            PlayEffect(0);
    }
    if (!musicLoaded) {
        // Nothing changes the beat output then: a beat seen is seen again every frame.
        if (asked) {
            runs = handler.MusicRuns();
            return 1;
        }
        return length;
    }
    if (restart && toPatch.size() > 1) {
        handler.OnMusicRestart();
        asked = true;
    }
    if (asked) {
        runs = handler.MusicRuns();
        if (!runs)
            length = 1;
    }

    COpGraph::CBlockEnd end;
    end.nonZero = toHost.empty() ? nullptr : &toHost[0];
    length = gOpGraph.ComputeBlock(length, left, right, end);
    musicSamples += length;
    computed = true;
    return length;
}

void CSoundBank::Mix(const double* left, const double* right, uint32_t frames, int16_t* out)
{
    for (uint32_t f = 0; f < frames; ++f) {
        double musicL = 0.0, musicR = 0.0;
        if (left) {
            musicL = 0.7 * left[f] * musicVolume;
            musicR = 0.7 * right[f] * musicVolume;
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

        const double gain = masterGain * volume;
        out[2 * f] = ConvertSample(yL, gain);
        out[2 * f + 1] = ConvertSample(yR, gain);
        ++streamedFrames;
    }
}

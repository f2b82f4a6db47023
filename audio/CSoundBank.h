// The sound bank: the ten effects rendered into memory, the live music graph, and the mix that
// feeds the audio output once per frame. The stage owns one and is its handler.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "CAudioOut.h"

class COpGraph;

// One rendered effect.
struct CSound {
    uint32_t frameCount = 0;
    std::vector<double> left, right;
    uint32_t position = 0;
    bool playing = false;
};

class CSoundBank {
public:
    static constexpr int kEffects = 10;
    // A block is computed only when more than this many frames (10 ms) are free.
    static constexpr uint32_t kMinFreeFrames = 441;
    // Render frames are gathered in chunks of this many frames.
    static constexpr uint32_t kRenderChunk = 1024;
    // An effect that has not ended after this many frames (60 s) is dropped.
    static constexpr uint32_t kMaxEffectFrames = 60 * 44100;

    // What the mix needs from the game, asked on the main thread inside StreamAudio.
    class CHandler {
    public:
        virtual ~CHandler() = default;
        // The stage is in state Play: the music runs and its beats reach the game. Within a
        // StreamAudio call the answer changes only through the handler's own calls there
        // (OnBeat, OnMusicRestart), and the stream asks again only after them.
        virtual bool MusicRuns() = 0;
        // One beat of the game (the play state's Step with the current direction); true
        // plays effect 0.
        virtual bool OnBeat() = 0;
        // The game random stream's state, sent to the music as its seed before the first sample.
        virtual int RandomState() = 0;
        // The restart pulse goes into the music with the sample about to be computed, before
        // any beat of its block.
        virtual void OnMusicRestart() {}
    };

    CSoundBank();
    explicit CSoundBank(CAudioDevice& device);
    ~CSoundBank();

    bool Open();  // the output device (stage constructor)
    void Start();  // start playing (stage OnInit, once the window exists)
    void Close();

    // The built-in patches "effect0" ... "effect9" and "music": RenderEffects, then LoadMusic.
    // After StartLoading, the load it started: waits for it.
    void LoadSounds();
    // The same from given texts; a null text is a missing patch.
    void LoadSounds(const std::array<const char*, kEffects>& effectTexts, const char* musicText);
    // LoadSounds on a thread of its own, for a loader with other work to do first (the window to
    // make): the next LoadSounds waits for it. Meanwhile the thread has the engine's graph, its
    // tick, the host arrays and the effects, and the bank's other calls wait for it first; only
    // the volumes and the audio output are the caller's. The texts outlive the load. While one
    // load runs, starting another does nothing.
    void StartLoading();
    void StartLoading(const std::array<const char*, kEffects>& effectTexts, const char* musicText);
    // The two halves, for a loader that does other work between them. RenderEffects starts
    // with ReleaseSounds; LoadMusic clears both music triggers.
    void RenderEffects();
    void RenderEffects(const std::array<const char*, kEffects>& effectTexts);
    bool LoadMusic();
    void ReleaseSounds();
    void PlayEffect(int k);  // a missing or out-of-range effect is ignored
    void StopAllEffects();
    bool EffectsPlaying() const;
    // Returns the frames written this frame (0 when too few were free).
    uint32_t StreamAudio(CHandler& handler);

    // Rendering one effect patch on the engine's graph; null when it does not load or does not
    // end.
    static std::unique_ptr<CSound> Render(const char* text);
    // Loads and prepares a music graph; false leaves the graph empty and the music silent.
    bool LoadMusic(const char* text);
    // False while a started load runs.
    bool MusicLoaded() const { return !loader.joinable() && musicLoaded; }

    CAudioOut audio;
    std::array<std::unique_ptr<CSound>, kEffects> effects;
    double masterGain = 1.0;
    // The player's volume, 0 ... 1: a factor on masterGain at the conversion.
    double volume = 1.0;
    // The player's volumes of the music and of the effects, 0 ... 1: factors of each in the mix,
    // before the soft clip.
    double musicVolume = 1.0;
    double effectsVolume = 1.0;
    bool musicTrigger[2] = {false, false};  // [1]: the new game's restart pulse
    uint32_t streamedFrames = 0;
    // The samples the music has computed since it was loaded.
    uint64_t musicSamples = 0;
    // Mixed frames that held a value that is not finite (they are converted all the same).
    uint64_t nonFiniteFrames = 0;

private:
    // Render() on the given graph; `frames` is how many samples it computed.
    static std::unique_ptr<CSound> Render(COpGraph& graph, const char* text, uint32_t& frames);
    static std::array<const char*, kEffects> BuiltinEffects();
    // LoadSounds, RenderEffects and LoadMusic on the thread that calls them, be it the loader.
    void Load(const std::array<const char*, kEffects>& effectTexts, const char* musicText);
    void RenderHere(const std::array<const char*, kEffects>& effectTexts);
    bool LoadMusicHere(const char* text);
    // Waits for a started load; the engine's tick goes on from where the load left it, as if
    // this thread had computed it.
    void FinishLoading();
    // StreamAudio's parts: the music's samples of a stretch of frames (how many it returns;
    // computed says whether it computed them, runs is MusicRuns() for the frames after), and
    // the mix of a stretch into the output (the music silent without left and right).
    uint32_t StreamMusic(CHandler& handler, uint32_t length, bool restart, double* left,
                         double* right, bool& computed, bool& runs);
    void Mix(const double* left, const double* right, uint32_t frames, int16_t* out);

    bool musicLoaded = false;
    std::thread loader;
    uint32_t loaderTick = 0;
};

#include "CAudioOut.h"
#include "QuietDriver.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kBytesPerFrame = 4;
constexpr uint64_t kNsPerSecond = 1000000000;

// The silent output: plays what it is given at 44100 frames per second of wall time, into
// nothing. Its clock starts with Play.
class CAudioSinkClock : public CAudioSink {
public:
    explicit CAudioSinkClock(CAudioDevice& device) : device(device) {}

    void Play() override
    {
        if (playing)
            return;
        playing = true;
        startNs = device.NowNs();
        counted = 0;
    }
    bool Queue(const int16_t*, uint32_t frames, std::string&) override
    {
        Advance();
        queued += frames;
        return true;
    }
    uint32_t QueuedFrames() override
    {
        Advance();
        return queued > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(queued);
    }
    bool Lost(std::string&) override { return false; }

private:
    // Frames played since the last look: counted from the start so no fraction is lost; an
    // empty queue plays nothing, so idle time is not banked.
    void Advance()
    {
        if (!playing)
            return;
        uint64_t elapsed = device.NowNs() - startNs;
        uint64_t total =
            elapsed / kNsPerSecond * 44100 + elapsed % kNsPerSecond * 44100 / kNsPerSecond;
        uint64_t played = total - counted;
        counted = total;
        queued = played >= queued ? 0 : queued - played;
    }

    CAudioDevice& device;
    bool playing = false;
    uint64_t startNs = 0;
    uint64_t counted = 0;
    uint64_t queued = 0;
};

class CAudioSinkSDL : public CAudioSink {
public:
    explicit CAudioSinkSDL(SDL_AudioDeviceID id) : id(id) {}
    ~CAudioSinkSDL() override { SDL_CloseAudioDevice(id); }

    void Play() override { SDL_PauseAudioDevice(id, 0); }
    bool Queue(const int16_t* samples, uint32_t frames, std::string& why) override
    {
        if (SDL_QueueAudio(id, samples, frames * kBytesPerFrame) == 0)
            return true;
        why = std::string("the audio device failed (") + SDL_GetError() + ")";
        return false;
    }
    uint32_t QueuedFrames() override { return SDL_GetQueuedAudioSize(id) / kBytesPerFrame; }
    bool Lost(std::string& why) override
    {
        // A removed device is disabled and reports itself stopped; ours is never stopped
        // otherwise, only paused before Start.
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED)
            return false;
        why = "the audio device was removed";
        return true;
    }

private:
    SDL_AudioDeviceID id;
};

}  // namespace

CAudioDeviceSDL& CAudioDeviceSDL::Instance()
{
    static CAudioDeviceSDL device;
    return device;
}

bool CAudioDeviceSDL::Acquire(std::string& why)
{
    QuietAudioDriver();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        return true;
    why = std::string("no audio driver could start (") + SDL_GetError() + ")";
    return false;
}

void CAudioDeviceSDL::Release()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<CAudioSink> CAudioDeviceSDL::OpenSink(std::string& why)
{
    // SDL's dummy driver plays into nothing at a pace rounded to whole milliseconds; our own
    // clock keeps the music's tempo exact.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "dummy") == 0) {
        why = "the audio driver is SDL's dummy driver";
        return nullptr;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = nullptr;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to whatever the hardware takes.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        why = std::string("no audio device could be opened (") + SDL_GetError() + ")";
        return nullptr;
    }
    return std::make_unique<CAudioSinkSDL>(id);
}

bool CAudioDeviceSDL::SinkMayOpen()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0)
        return false;
    return SDL_GetNumAudioDevices(0) > 0;
}

void CAudioDeviceSDL::Sleep(uint32_t ms)
{
    SDL_Delay(ms);
}

uint64_t CAudioDeviceSDL::NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void CAudioDeviceSDL::Report(const std::string& line)
{
    std::fprintf(stderr, "vornik: %s\n", line.c_str());
}

CAudioOut::CAudioOut(CAudioDevice& device) : device(device) {}

CAudioOut::~CAudioOut()
{
    Close();
}

bool CAudioOut::Open()
{
    if (sink)
        return !silent;
    block.assign(static_cast<size_t>(blockFrames) * channels, 0);
    started = false;
    silent = false;

    std::string why;
    if (device.users == 0 && !device.acquired)
        device.acquired = device.Acquire(why);
    ++device.users;
    holdsDevice = true;

    if (device.acquired)
        sink = device.OpenSink(why);
    if (!sink) {
        GoSilent(why);
        return false;
    }
    return true;
}

void CAudioOut::Start()
{
    if (!sink || started)
        return;
    started = true;
    StartSink();
}

// One ring of silence ahead of the play position, as a looping buffer that starts playing.
void CAudioOut::StartSink()
{
    std::vector<int16_t> silence(static_cast<size_t>(kRingFrames) * channels, 0);
    std::string why;
    if (!sink->Queue(silence.data(), kRingFrames, why)) {
        GoSilent(why);
        sink->Queue(silence.data(), kRingFrames, why);
    }
    sink->Play();
}

void CAudioOut::GoSilent(const std::string& why)
{
    if (!silent)
        device.Report("sound is off: " + why);
    silent = true;
    sink = std::make_unique<CAudioSinkClock>(device);
    lastRetryNs = device.NowNs();
    retryNs = kRetryNs;
}

// Falls back to the silent output when the device is gone, and goes back to the device once
// one can be opened again.
void CAudioOut::CheckSink()
{
    std::string why;
    if (!silent) {
        if (sink->Lost(why)) {
            GoSilent(why);
            if (started)
                StartSink();
        }
        return;
    }
    if (!device.acquired)
        return;
    uint64_t now = device.NowNs();
    if (now - lastRetryNs < retryNs)
        return;
    lastRetryNs = now;
    if (!device.SinkMayOpen())
        return;
    std::unique_ptr<CAudioSink> reopened = device.OpenSink(why);
    if (!reopened) {
        retryNs = std::min(2 * retryNs, kMaxRetryNs);
        return;
    }
    sink = std::move(reopened);
    silent = false;
    device.Report("sound is on again");
    if (started)
        StartSink();
}

uint32_t CAudioOut::FreeFrames()
{
    if (!sink || !started)
        return 0;
    CheckSink();
    uint32_t queued = sink->QueuedFrames();
    return queued >= kRingFrames ? 0 : kRingFrames - queued;
}

bool CAudioOut::WriteBlock(uint32_t frames)
{
    if (!sink)
        return false;
    if (frames > blockFrames)
        frames = blockFrames;
    std::string why;
    if (!sink->Queue(block.data(), frames, why)) {
        GoSilent(why);
        if (started)
            StartSink();
        return false;
    }
    device.Sleep(sleepMs);
    return true;
}

void CAudioOut::Close()
{
    sink.reset();
    started = false;
    silent = false;
    if (holdsDevice) {
        holdsDevice = false;
        if (device.users > 0 && --device.users == 0 && device.acquired) {
            device.Release();
            device.acquired = false;
        }
    }
    block.clear();
    block.shrink_to_fit();
}

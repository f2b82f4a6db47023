// The audio output: one 44100 Hz, 2-channel, 16-bit stream fed from the main thread. There is
// no callback of ours: the frames go into the platform's queue, and the queue's fill level stands
// for the play position of a 2048-frame looping buffer. A write is followed by a short sleep,
// which paces the frame loop.
//
// Linux sleeps with sub-millisecond resolution already, so nothing replaces a request for a
// finer system timer: the 3 ms sleep after a write is a plain SDL_Delay.
//
// Without a usable device, or once the device fails or disappears, the output goes silent but
// keeps taking 44100 frames per second of wall time, so the music's beats keep coming.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One stream of frames towards the speakers: the platform's part of an output.
class CAudioSink {
public:
    virtual ~CAudioSink() = default;
    virtual void Play() = 0;
    // False when the sink failed; the frames are then dropped.
    virtual bool Queue(const int16_t* samples, uint32_t frames, std::string& why) = 0;
    // Frames queued and not yet played.
    virtual uint32_t QueuedFrames() = 0;
    // The device went away (unplugged, or the sound server ended).
    virtual bool Lost(std::string& why) = 0;
};

// The device shared by every output of the process, counted by its users.
class CAudioDevice {
public:
    virtual ~CAudioDevice() = default;
    // Called by the first user and after the last one.
    virtual bool Acquire(std::string& why) = 0;
    virtual void Release() = 0;
    // One stream at 44100 Hz, 2 channels, signed 16-bit, paused; null with a reason.
    virtual std::unique_ptr<CAudioSink> OpenSink(std::string& why) = 0;
    // Whether opening a sink again is worth a try after it failed or was lost.
    virtual bool SinkMayOpen() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // The wall clock that paces the silent output, in nanoseconds from any fixed point.
    virtual uint64_t NowNs() = 0;
    // One line for the player; the platform writes it to stderr.
    virtual void Report(const std::string& line) = 0;

    uint32_t users = 0;
    bool acquired = false;
};

// SDL2 audio: the audio subsystem is the shared device, one SDL audio device per output.
class CAudioDeviceSDL : public CAudioDevice {
public:
    static CAudioDeviceSDL& Instance();

    bool Acquire(std::string& why) override;
    void Release() override;
    std::unique_ptr<CAudioSink> OpenSink(std::string& why) override;
    bool SinkMayOpen() override;
    void Sleep(uint32_t ms) override;
    uint64_t NowNs() override;
    void Report(const std::string& line) override;
};

class CAudioOut {
public:
    static constexpr uint32_t kRingFrames = 2048;
    // A silent output tries the device again this often (wall time).
    static constexpr uint64_t kRetryNs = 2000000000;

    explicit CAudioOut(CAudioDevice& device = CAudioDeviceSDL::Instance());
    ~CAudioOut();
    CAudioOut(const CAudioOut&) = delete;
    CAudioOut& operator=(const CAudioOut&) = delete;

    // True when a sound device is open; false when the output runs silent. Either way the
    // output takes frames at the device's pace.
    bool Open();
    // Starts playing, with one ring of silence queued.
    void Start();
    // Room left in the 2048-frame window of queued audio: 0 right after Start, growing as
    // the device plays, 0 while not started.
    uint32_t FreeFrames();
    // Queues the first frames of block and sleeps sleepMs; false (no sleep) when the device
    // failed and the frames were dropped.
    bool WriteBlock(uint32_t frames);
    void Close();

    bool Silent() const { return silent; }
    bool IsOpen() const { return sink != nullptr; }

    std::vector<int16_t> block;  // blockFrames x channels samples, interleaved left, right
    uint32_t channels = 2;
    uint32_t rate = 44100;
    uint32_t bits = 16;
    uint32_t blockFrames = 2048;
    uint32_t sleepMs = 3;

private:
    void GoSilent(const std::string& why);
    void CheckSink();
    void StartSink();

    CAudioDevice& device;
    std::unique_ptr<CAudioSink> sink;
    bool holdsDevice = false;
    bool started = false;
    bool silent = false;
    uint64_t lastRetryNs = 0;
};

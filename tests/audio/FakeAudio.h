// An audio device for tests: streams that record what they are given and play only when told,
// a clock that moves only when told, and the lines the output reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CAudioOut.h"

namespace test {

// The state of one stream, kept apart from the sink and shared with it, so a test can read and
// steer it even after the output has dropped the sink.
struct FakeStream {
    std::vector<int16_t> written;  // every queued sample, interleaved
    // Counted in frames, while written counts samples, two to a frame.
    uint32_t queued = 0;
    bool playing = false;
    bool lost = false;
    bool failQueue = false;
    bool drains = false;  // plays whatever is queued at once

    // Stops at 0 instead of wrapping: with 300 queued, consuming 500 leaves 0.
    void Consume(uint32_t frames) { queued = frames >= queued ? 0 : queued - frames; }
};

class FakeSink : public CAudioSink {
public:
    explicit FakeSink(std::shared_ptr<FakeStream> stream) : stream(std::move(stream)) {}
    void Play() override { stream->playing = true; }
    // Reads 2 * frames values from samples. The reason is filled in only when the block is
    // refused.
    bool Queue(const int16_t* samples, uint32_t frames, std::string& why) override
    {
        if (stream->failQueue) {
            why = "the fake stream refused a block";
            return false;
        }
        // A draining stream accepts the block but records nothing, and its queue does not grow.
        if (!stream->drains) {
            stream->written.insert(stream->written.end(), samples, samples + 2 * frames);
            stream->queued += frames;
        }
        return true;
    }
    uint32_t QueuedFrames() override { return stream->queued; }
    bool Lost(std::string& why) override
    {
        if (stream->lost)
            why = "the fake device was removed";
        return stream->lost;
    }

private:
    std::shared_ptr<FakeStream> stream;
};

// A test sets the switches before the call they affect. The value of drains is copied into a
// stream as it opens, so changing it later leaves open streams alone.
class FakeAudioDevice : public CAudioDevice {
public:
    bool Acquire(std::string& why) override
    {
        // Failed tries are counted too.
        ++acquires;
        if (!acquireWorks)
            why = "the fake device has no driver";
        return acquireWorks;
    }
    void Release() override { ++releases; }
    std::unique_ptr<CAudioSink> OpenSink(std::string& why) override
    {
        if (!sinkOpens) {
            why = "the fake device cannot open a stream";
            return nullptr;
        }
        // The device keeps its own share of each stream, in the order of opening, so a reopened
        // output adds a new entry.
        streams.push_back(std::make_shared<FakeStream>());
        streams.back()->drains = drains;
        return std::make_unique<FakeSink>(streams.back());
    }
    bool SinkMayOpen() override { return sinkOpens; }
    // Returns at once and does not move nowNs; only the test moves the clock.
    void Sleep(uint32_t ms) override { sleptMs += ms, ++sleeps; }
    uint64_t NowNs() override { return nowNs; }
    void Report(const std::string& line) override { reports.push_back(line); }

    // The newest stream; at least one must have been opened.
    FakeStream& Last() { return *streams.back(); }

    bool acquireWorks = true;
    bool sinkOpens = true;
    bool drains = false;
    int acquires = 0;
    int releases = 0;
    uint32_t sleeps = 0;
    uint64_t sleptMs = 0;
    uint64_t nowNs = 1000;
    std::vector<std::shared_ptr<FakeStream>> streams;
    std::vector<std::string> reports;
};

}  // namespace test

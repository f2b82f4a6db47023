// Small Standard MIDI Files built byte by byte, and MIDI ports a test controls.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "CMidiIn.h"
#include "CMidiPort.h"

namespace test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

inline Bytes Be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes Vlq(uint32_t v)
{
    Bytes groups{uint8_t(v & 0x7F)};
    while (v >>= 7)
        groups.insert(groups.begin(), uint8_t(0x80 | (v & 0x7F)));
    return groups;
}

// A delta time followed by the event's bytes.
inline Bytes Ev(uint32_t delta, const Bytes& bytes)
{
    Bytes e = Vlq(delta);
    Append(e, bytes);
    return e;
}

inline Bytes EndOfTrack(uint32_t delta)
{
    return Ev(delta, {0xFF, 0x2F, 0x00});
}

inline Bytes Tempo(uint32_t delta, uint32_t usPerQuarter)
{
    return Ev(delta, {0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8),
                      uint8_t(usPerQuarter)});
}

inline Bytes Chunk(const char* type, const Bytes& body)
{
    Bytes c(type, type + 4);
    Append(c, Be32(static_cast<uint32_t>(body.size())));
    Append(c, body);
    return c;
}

inline Bytes Track(const std::vector<Bytes>& events)
{
    Bytes body;
    for (const Bytes& e : events)
        Append(body, e);
    return Chunk("MTrk", body);
}

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return Chunk("MThd", {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
                          uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)});
}

inline Bytes Smf(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks)
{
    Bytes file = Header(format, static_cast<uint16_t>(tracks.size()), division);
    for (const Bytes& t : tracks)
        Append(file, t);
    return file;
}

// Note on at 0, note off at 480, end of track at 960: one beat on, one beat off.
inline Bytes OneNoteTrack(uint8_t note = 60)
{
    return Track({Ev(0, {0x90, note, 100}), Ev(480, {0x80, note, 0}), EndOfTrack(480)});
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Runs the test in a fresh directory, which is the current one while it lasts: the file
// operator opens its name relative to it.
class InTempDir {
public:
    InTempDir()
    {
        dir = std::filesystem::temp_directory_path() /
              ("vornik-midi-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    ~InTempDir()
    {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir, previous;

private:
    static inline int counter = 0;
};

// The settings that carry a file name of up to 16 bytes: length, then four words.
inline std::vector<uint32_t> NameSettings(const std::string& name)
{
    std::vector<uint32_t> s{static_cast<uint32_t>(name.size()), 0, 0, 0, 0};
    for (size_t k = 0; k < name.size() && k < 16; ++k)
        s[1 + k / 4] |= uint32_t(uint8_t(name[k])) << (8 * (k % 4));
    return s;
}

// Records every message a CMidiIn passes on, with the value of a counter the test advances.
struct Recorder : CMidiIn::CHandler {
    struct Entry {
        uint32_t when;
        uint8_t status, data1, data2;
        bool operator==(const Entry&) const = default;
    };

    void OnNote(bool on, uint8_t ch, uint8_t note, uint8_t vel) override
    {
        log.push_back({now, uint8_t((on ? 0x90 : 0x80) | ch), note, vel});
    }
    void OnPolyPressure(uint8_t ch, uint8_t n, uint8_t v) override
    {
        log.push_back({now, uint8_t(0xA0 | ch), n, v});
    }
    void OnController(uint8_t ch, uint8_t n, uint8_t v) override
    {
        log.push_back({now, uint8_t(0xB0 | ch), n, v});
    }
    void OnProgram(uint8_t ch, uint8_t p) override
    {
        log.push_back({now, uint8_t(0xC0 | ch), p, 0});
    }
    void OnChannelPressure(uint8_t ch, uint8_t v) override
    {
        log.push_back({now, uint8_t(0xD0 | ch), v, 0});
    }
    void OnPitchBend(uint8_t ch, uint32_t v) override
    {
        log.push_back({now, uint8_t(0xE0 | ch), uint8_t(v & 0xFF), uint8_t(v >> 8)});
    }
    void OnDetach() override { ++detached; }

    uint32_t now = 0;
    std::vector<Entry> log;
    int detached = 0;
};

// Ports a test controls: `count` input and output ports; an open input port hands its receiver
// to the test, an output port records what it sends.
class FakePorts : public CMidiPortFactory {
public:
    struct In : CMidiInPort {
        explicit In(FakePorts& owner) : owner(owner) {}
        uint32_t PortCount() override { return owner.count; }
        bool Open(uint32_t index, Receiver r, void* c) override
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            owner.receiver = r;
            owner.context = c;
            owner.openIn = static_cast<int>(index);
            return true;
        }
        void Close() override
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            owner.receiver = nullptr;
            owner.openIn = -1;
        }
        FakePorts& owner;
    };
    struct Out : CMidiOutPort {
        explicit Out(FakePorts& owner) : owner(owner) {}
        uint32_t PortCount() override { return owner.count; }
        bool Open(uint32_t index) override
        {
            owner.openOut = static_cast<int>(index);
            return true;
        }
        void Send(const uint8_t* bytes, size_t n) override
        {
            owner.sent.emplace_back(bytes, bytes + n);
        }
        void Close() override { owner.openOut = -1; }
        FakePorts& owner;
    };

    explicit FakePorts(uint32_t count = 2) : count(count) { SetMidiPorts(this); }
    ~FakePorts() override { SetMidiPorts(nullptr); }

    std::unique_ptr<CMidiInPort> NewIn() override { return std::make_unique<In>(*this); }
    std::unique_ptr<CMidiOutPort> NewOut() override { return std::make_unique<Out>(*this); }

    // Delivers one message as the port's thread would; nothing while no input port is open.
    void Deliver(uint8_t status, uint8_t data1, uint8_t data2)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (receiver)
            receiver(context, status, data1, data2);
    }

    uint32_t count;
    std::mutex mutex;
    CMidiInPort::Receiver receiver = nullptr;
    void* context = nullptr;
    int openIn = -1, openOut = -1;
    std::vector<Bytes> sent;
};

}  // namespace test

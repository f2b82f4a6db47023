// The system's MIDI ports through RtMidi (the ALSA sequencer on Linux, the multimedia API on
// Windows). RtMidi reports failures by throwing and printing; the game stays silent and simply
// has no port.
#include <RtMidi.h>

#include "CMidiPort.h"
#include "MidiSystem.h"

namespace {

// Once this is installed, RtMidi hands its errors here instead of printing or throwing them. A
// failed call then returns normally, which is why both Open methods ask isPortOpen() for the
// outcome.
void IgnoreError(RtMidiError::Type, const std::string&, void*) {}

// What the in and out ports share, through RtMidi's common base.
uint32_t GuardedPortCount(RtMidi& midi)
{
    try {
        return midi.getPortCount();
    } catch (...) {
        return 0;
    }
}

std::string GuardedPortName(RtMidi& midi, uint32_t index)
{
    try {
        return midi.getPortName(index);
    } catch (...) {
        return "";
    }
}

bool GuardedOpenVirtual(RtMidi& midi, const char* name)
{
    try {
        midi.openVirtualPort(name);
        return true;
    } catch (...) {
        return false;
    }
}

class CMidiInPortRt : public CMidiInPort {
public:
    bool Init()
    {
        if (!MidiInputPresent())
            return false;
        try {
            midi = std::make_unique<RtMidiIn>(kMidiSystemApi, "vornik");
            midi->setErrorCallback(&IgnoreError, nullptr);
        } catch (...) {
            midi.reset();
            return false;
        }
        return true;
    }
    ~CMidiInPortRt() override { Close(); }

    uint32_t PortCount() override { return GuardedPortCount(*midi); }

    bool Open(uint32_t index, Receiver r, void* c) override
    {
        // Set before the port opens, because OnMessage may run on RtMidi's thread as soon as it
        // does.
        receiver = r;
        context = c;
        try {
            midi->setCallback(&OnMessage, this);
            midi->openPort(index, "vornik in");
            return midi->isPortOpen();
        } catch (...) {
            return false;
        }
    }

    bool OpenVirtual(const char* name, Receiver r, void* c) override
    {
        receiver = r;
        context = c;
        try {
            midi->setCallback(&OnMessage, this);
        } catch (...) {
            return false;
        }
        return GuardedOpenVirtual(*midi, name);
    }

    std::string PortName(uint32_t index) override { return GuardedPortName(*midi, index); }

    // Runs twice in ordinary use, once from CMidiInDevice::Close and again from the destructor, so
    // closing a closed port must do no harm.
    void Close() override
    {
        if (!midi)
            return;
        try {
            midi->closePort();
            midi->cancelCallback();
        } catch (...) {
        }
    }

private:
    static void OnMessage(double, std::vector<unsigned char>* message, void* self)
    {
        auto* port = static_cast<CMidiInPortRt*>(self);
        if (!message || message->empty())
            return;
        const std::vector<unsigned char>& m = *message;
        // Only statuses 0x80 to 0xEF pass; system messages, including exclusive ones of any
        // length, are dropped here.
        if (m[0] < 0x80 || m[0] >= 0xF0)
            return;
        // Data bytes the message lacks go out as 0: a program change 0xC3, 5 arrives as 0xC3, 5,
        // 0.
        port->receiver(port->context, m[0], m.size() > 1 ? m[1] : 0, m.size() > 2 ? m[2] : 0);
    }

    std::unique_ptr<RtMidiIn> midi;
    Receiver receiver = nullptr;
    void* context = nullptr;
};

class CMidiOutPortRt : public CMidiOutPort {
public:
    bool Init()
    {
        if (!MidiOutputPresent())
            return false;
        try {
            midi = std::make_unique<RtMidiOut>(kMidiSystemApi, "vornik");
            midi->setErrorCallback(&IgnoreError, nullptr);
        } catch (...) {
            midi.reset();
            return false;
        }
        return true;
    }
    ~CMidiOutPortRt() override { Close(); }

    uint32_t PortCount() override { return GuardedPortCount(*midi); }

    bool Open(uint32_t index) override
    {
        try {
            midi->openPort(index, "vornik out");
            return midi->isPortOpen();
        } catch (...) {
            return false;
        }
    }

    bool OpenVirtual(const char* name) override { return GuardedOpenVirtual(*midi, name); }

    std::string PortName(uint32_t index) override { return GuardedPortName(*midi, index); }

    void Send(const uint8_t* bytes, size_t count) override
    {
        // A message that cannot be sent is lost without a report to the caller.
        try {
            midi->sendMessage(bytes, count);
        } catch (...) {
        }
    }

    void Close() override
    {
        if (!midi)
            return;
        try {
            midi->closePort();
        } catch (...) {
        }
    }

private:
    std::unique_ptr<RtMidiOut> midi;
};

class CMidiPortFactoryRt : public CMidiPortFactory {
public:
    std::unique_ptr<CMidiInPort> NewIn() override
    {
        auto port = std::make_unique<CMidiInPortRt>();
        // A port whose Init() failed is destroyed here, so the caller gets either a usable object
        // or null, which the devices treat as a failed Open.
        if (!port->Init())
            return nullptr;
        return port;
    }
    std::unique_ptr<CMidiOutPort> NewOut() override
    {
        auto port = std::make_unique<CMidiOutPortRt>();
        if (!port->Init())
            return nullptr;
        return port;
    }
};

CMidiPortFactoryRt systemPorts;
CMidiPortFactory* currentPorts = &systemPorts;

}  // namespace

CMidiPortFactory& MidiPorts()
{
    return *currentPorts;
}

// The factory is not owned and must stay alive until another is set. The devices ask for it at
// each Open, so a change leaves a port that is already open in place.
void SetMidiPorts(CMidiPortFactory* factory)
{
    currentPorts = factory ? factory : &systemPorts;
}

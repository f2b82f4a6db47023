// The operating system's MIDI ports behind an interface of our own, so that a test can put a
// port of its own in their place. The system's ports are the ALSA sequencer's, numbered as
// RtMidi numbers them; a machine without a sequencer has no ports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CMidiInPort {
public:
    // Called on the port's own thread with one channel message.
    using Receiver = void (*)(void* context, uint8_t status, uint8_t data1, uint8_t data2);

    virtual ~CMidiInPort() = default;
    virtual uint32_t PortCount() = 0;
    virtual bool Open(uint32_t index, Receiver receiver, void* context) = 0;
    // A port of our own that other programs connect to, where the service has them.
    virtual bool OpenVirtual(const char*, Receiver, void*) { return false; }
    // After Close() returns the receiver is not called again.
    virtual void Close() = 0;
    // The name the service gives port `index`, for a person to choose by.
    virtual std::string PortName(uint32_t index) { return "port " + std::to_string(index); }
};

class CMidiOutPort {
public:
    virtual ~CMidiOutPort() = default;
    virtual uint32_t PortCount() = 0;
    virtual bool Open(uint32_t index) = 0;
    virtual bool OpenVirtual(const char*) { return false; }
    virtual void Send(const uint8_t* bytes, size_t count) = 0;
    virtual void Close() = 0;
    virtual std::string PortName(uint32_t index) { return "port " + std::to_string(index); }
};

class CMidiPortFactory {
public:
    virtual ~CMidiPortFactory() = default;
    // Null when there is no MIDI service at all.
    virtual std::unique_ptr<CMidiInPort> NewIn() = 0;
    virtual std::unique_ptr<CMidiOutPort> NewOut() = 0;
};

// The factory the devices use; the system's unless a test has set its own (null restores it).
CMidiPortFactory& MidiPorts();
void SetMidiPorts(CMidiPortFactory* factory);

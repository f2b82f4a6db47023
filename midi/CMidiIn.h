// The last value received for every note, controller and channel parameter of the sixteen
// channels, and the listeners told of each message. A MIDI input port and the file player both
// are one of these; the reader operators work the same way on either.
#pragma once

#include <cstdint>
#include <vector>

class CMidiIn {
public:
    class CHandler {
    public:
        virtual ~CHandler() = default;
        virtual void OnNote(bool /*on*/, uint8_t /*channel*/, uint8_t /*note*/,
                            uint8_t /*velocity*/)
        {
        }
        virtual void OnPolyPressure(uint8_t /*channel*/, uint8_t /*note*/, uint8_t /*value*/) {}
        virtual void OnController(uint8_t /*channel*/, uint8_t /*number*/, uint8_t /*value*/) {}
        virtual void OnProgram(uint8_t /*channel*/, uint8_t /*program*/) {}
        virtual void OnChannelPressure(uint8_t /*channel*/, uint8_t /*value*/) {}
        virtual void OnPitchBend(uint8_t /*channel*/, uint32_t /*value*/) {}
        // The CMidiIn this handler was added to is going away.
        virtual void OnDetach() = 0;
    };

    enum {
        CHANNELS = 16,
        NUMBERS = 128
    };

    CMidiIn() = default;
    CMidiIn(const CMidiIn&) = delete;
    CMidiIn& operator=(const CMidiIn&) = delete;
    virtual ~CMidiIn() = default;

    void ProcessMessage(uint8_t status, uint8_t data1, uint8_t data2);
    void AddHandler(CHandler* handler);
    uint32_t RemoveHandler(CHandler* handler);
    void DetachAll();
    void ClearState();

    // Tables, [channel][number]
    uint8_t noteOn[CHANNELS][NUMBERS] = {};
    uint8_t velocity[CHANNELS][NUMBERS] = {};
    uint8_t polyPressure[CHANNELS][NUMBERS] = {};
    uint8_t controller[CHANNELS][NUMBERS] = {};
    uint8_t program[CHANNELS] = {};
    uint8_t channelPressure[CHANNELS] = {};
    // data1 + 256·data2, the two data bytes as one little-endian word (0..32639), not the
    // 14-bit bend value: readers of the tables expect this form.
    uint32_t pitchBend[CHANNELS] = {};

    std::vector<CHandler*> handlers;  // not owned, in the order added
};

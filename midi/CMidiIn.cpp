/*
 * Turns channel messages into table updates and handler calls. ProcessMessage stores the new value
 * first and then tells the handlers in the order they were added, so a handler that looks at the
 * tables already finds it there. ClearState empties the tables without telling the handlers.
 */
#include "CMidiIn.h"

#include <algorithm>
#include <cstring>

void CMidiIn::ProcessMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    // A file stores data bytes unchecked: a number above 127 reaches the handlers as it is but
    // has no cell in the tables.
    uint8_t ch = status & 0x0F;
    uint8_t n = data1;
    bool cell = n < NUMBERS;
    switch (status & 0xF0) {
    case 0x90:
        if (data2 != 0) {
            if (cell) {
                velocity[ch][n] = data2;
                noteOn[ch][n] = 1;
            }
            // This walks the live list, so a handler must not add or remove handlers from inside a
            // message call.
            for (CHandler* h : handlers)
                h->OnNote(true, ch, data1, data2);
            break;
        }
        // A note-on with velocity 0 counts as a note-off: 0x93, 60, 0 clears noteOn[3][60] and
        // reaches the handlers as OnNote(false, 3, 60, 0).
        [[fallthrough]];
    case 0x80:
        if (cell) {
            noteOn[ch][n] = 0;
            velocity[ch][n] = data2;
        }
        for (CHandler* h : handlers)
            h->OnNote(false, ch, data1, data2);
        break;
    case 0xA0:
        if (cell)
            polyPressure[ch][n] = data2;
        for (CHandler* h : handlers)
            h->OnPolyPressure(ch, data1, data2);
        break;
    case 0xB0:
        if (cell)
            controller[ch][n] = data2;
        for (CHandler* h : handlers)
            h->OnController(ch, data1, data2);
        break;
    case 0xC0:
        program[ch] = data1;
        for (CHandler* h : handlers)
            h->OnProgram(ch, data1);
        break;
    case 0xD0:
        channelPressure[ch] = data1;
        for (CHandler* h : handlers)
            h->OnChannelPressure(ch, data1);
        break;
    case 0xE0:
        // For example, data1 0 and data2 64 give 16384.
        pitchBend[ch] = data1 + 256u * data2;
        for (CHandler* h : handlers)
            h->OnPitchBend(ch, pitchBend[ch]);
        break;
    // System messages and a status below 0x80, such as a file's end marker, change nothing.
    default: break;
    }
}

void CMidiIn::AddHandler(CHandler* handler)
{
    if (handler && std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
        handlers.push_back(handler);
}

uint32_t CMidiIn::RemoveHandler(CHandler* handler)
{
    // The other handlers keep their order. AddHandler refuses duplicates, so the count is 0 or 1.
    auto end = std::remove(handlers.begin(), handlers.end(), handler);
    uint32_t removed = static_cast<uint32_t>(handlers.end() - end);
    handlers.erase(end, handlers.end());
    return removed;
}

void CMidiIn::DetachAll()
{
    // A handler may remove itself while it is told.
    std::vector<CHandler*> told;
    // With the member list already empty, a RemoveHandler called from OnDetach returns 0 and
    // leaves the loop below undisturbed.
    told.swap(handlers);
    for (CHandler* h : told)
        h->OnDetach();
}

void CMidiIn::ClearState()
{
    std::memset(noteOn, 0, sizeof noteOn);
    std::memset(velocity, 0, sizeof velocity);
    std::memset(polyPressure, 0, sizeof polyPressure);
    std::memset(controller, 0, sizeof controller);
    std::memset(program, 0, sizeof program);
    std::memset(channelPressure, 0, sizeof channelPressure);
    std::memset(pitchBend, 0, sizeof pitchBend);
}

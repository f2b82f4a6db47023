// A CMidiIn fed by a MIDI input port. Messages arrive on the port's thread and wait in a queue;
// Drain() applies them on the thread that reads the tables (the audio thread, at the start of
// the device operator's tick), so the tables and the handlers are only ever touched there.
#pragma once

#include <cstdint>
#include <memory>

#include "CMidiIn.h"
#include "CMidiPort.h"
#include "CMidiQueue.h"

class CMidiInDevice : public CMidiIn {
public:
    CMidiInDevice() = default;
    ~CMidiInDevice() override;

    bool Open(uint32_t index);
    bool Close();
    // Applies every queued message through ProcessMessage, in arrival order.
    void Drain();

    int32_t deviceIndex = -1;
    std::unique_ptr<CMidiInPort> handle;  // null while closed

private:
    static void Receive(void* self, uint8_t status, uint8_t data1, uint8_t data2);

    CMidiQueue queue;
};

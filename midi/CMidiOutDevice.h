// A MIDI output port.
#pragma once

#include <cstdint>
#include <memory>

#include "CMidiPort.h"

class CMidiOutDevice {
public:
    CMidiOutDevice() = default;
    CMidiOutDevice(const CMidiOutDevice&) = delete;
    CMidiOutDevice& operator=(const CMidiOutDevice&) = delete;
    ~CMidiOutDevice() { Close(); }

    bool Open(uint32_t index);
    bool Close();
    // One channel message packed as status + 256·data1 + 65536·data2; sends nothing while closed.
    void Send(uint32_t message);

    int32_t deviceIndex = -1;
    std::unique_ptr<CMidiOutPort> handle;  // null while closed
};

#include "CMidiOutDevice.h"

namespace {

// Bytes in a message by its status byte; the port needs the exact length, since a stray third
// byte would read as a second message under running status.
size_t MessageLength(uint8_t status)
{
    if (status < 0x80)
        return 0;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 2;
    case 0xF0: return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
    default: return 3;
    }
}

}  // namespace

bool CMidiOutDevice::Open(uint32_t index)
{
    if (static_cast<int64_t>(index) == deviceIndex)
        return false;
    Close();

    std::unique_ptr<CMidiOutPort> port = MidiPorts().NewOut();
    if (!port || index >= port->PortCount())
        return false;
    if (!port->Open(index))
        return false;

    handle = std::move(port);
    deviceIndex = static_cast<int32_t>(index);
    return true;
}

bool CMidiOutDevice::Close()
{
    if (deviceIndex < 0 || !handle)
        return false;
    handle->Close();
    handle.reset();
    deviceIndex = -1;
    return true;
}

void CMidiOutDevice::Send(uint32_t message)
{
    if (!handle)
        return;
    const uint8_t bytes[3] = {static_cast<uint8_t>(message & 0xFF),
                              static_cast<uint8_t>((message >> 8) & 0xFF),
                              static_cast<uint8_t>((message >> 16) & 0xFF)};
    size_t count = MessageLength(bytes[0]);
    if (count)
        handle->Send(bytes, count);
}

/*
 * Opens one port at a time and carries its messages from Receive through the queue to Drain; the
 * old port is closed before a new one is tried, so a failed switch leaves the device closed.
 */
#include "CMidiInDevice.h"

CMidiInDevice::~CMidiInDevice()
{
    // The port must stop calling Receive before the queue is destroyed, which happens right after
    // this body.
    Close();
}

bool CMidiInDevice::Open(uint32_t index)
{
    // Compared in 64 bits so that index 4294967295 does not match the closed value -1.
    if (static_cast<int64_t>(index) == deviceIndex)
        return false;
    if (deviceIndex >= 0)
        Close();

    std::unique_ptr<CMidiInPort> port = MidiPorts().NewIn();
    if (!port || index >= port->PortCount())
        return false;
    // The port starts delivering as it opens: no separate reset and start as some services need.
    if (!port->Open(index, &Receive, this))
        return false;

    handle = std::move(port);
    deviceIndex = static_cast<int32_t>(index);
    return true;
}

bool CMidiInDevice::Close()
{
    if (deviceIndex < 0 || !handle)
        return false;
    handle->Close();
    handle.reset();
    deviceIndex = -1;
    return true;
}

void CMidiInDevice::Drain()
{
    uint32_t m;
    while (queue.Pop(m))
        ProcessMessage(m & 0xFF, (m >> 8) & 0xFF, (m >> 16) & 0xFF);
}

void CMidiInDevice::Receive(void* self, uint8_t status, uint8_t data1, uint8_t data2)
{
    static_cast<CMidiInDevice*>(self)->queue.Push(status + 256u * data1 + 65536u * data2);
}

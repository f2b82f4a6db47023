// A fixed ring of packed channel messages between one producer thread (the port's) and one
// consumer thread (the audio thread). Lock-free: each side owns one index and publishes it with
// release order; the other side reads it with acquire order.
#pragma once

#include <atomic>
#include <cstdint>

class CMidiQueue {
public:
    // 4096 messages: over a second of a saturated 31250-baud line. A full queue drops the newest.
    enum : uint32_t {
        CAPACITY = 4096
    };

    // Producer side; false when the queue is full and the message was dropped.
    bool Push(uint32_t message)
    {
        uint32_t tail = write.load(std::memory_order_relaxed);
        uint32_t head = read.load(std::memory_order_acquire);
        if (tail - head == CAPACITY)
            return false;
        ring[tail % CAPACITY] = message;
        write.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side.
    bool Pop(uint32_t& message)
    {
        uint32_t head = read.load(std::memory_order_relaxed);
        if (head == write.load(std::memory_order_acquire))
            return false;
        message = ring[head % CAPACITY];
        read.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    uint32_t ring[CAPACITY] = {};
    alignas(64) std::atomic<uint32_t> write{0};
    alignas(64) std::atomic<uint32_t> read{0};
};

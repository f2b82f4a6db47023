#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed number of worker threads and a bounded list of jobs waiting for them: the service never
// takes on more work than its workers can reach, however slow they become.
class CJobQueue {
public:
    CJobQueue(std::size_t workers, std::size_t capacity);
    ~CJobQueue();
    CJobQueue(const CJobQueue&) = delete;
    CJobQueue& operator=(const CJobQueue&) = delete;

    // False, and the job is not taken, when `capacity` jobs are already waiting.
    bool Push(std::function<void()> job);
    // Runs every job already taken, then ends the workers.
    void Stop();

private:
    void Work();

    std::size_t capacity;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};

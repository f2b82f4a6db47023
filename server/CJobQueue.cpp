#include "CJobQueue.h"

CJobQueue::CJobQueue(std::size_t workers, std::size_t capacity_) : capacity(capacity_)
{
    for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back([this] { Work(); });
}

CJobQueue::~CJobQueue()
{
    Stop();
}

bool CJobQueue::Push(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex);
        if (stopping || jobs.size() >= capacity)
            return false;
        jobs.push_back(std::move(job));
    }
    ready.notify_one();
    return true;
}

void CJobQueue::Stop()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    ready.notify_all();
    for (std::thread& t : threads)
        t.join();
    threads.clear();
}

void CJobQueue::Work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
}

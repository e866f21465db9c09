#pragma once
// The second part of a split scan, run on a thread of its own while the caller reads the first part.

#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

namespace tp::db::readers {

class SecondPart {
public:
    // Starts `work`, which reads the second part and returns whether it read all of it; it should stop early
    // once giveUp() of the part it is given is true. Without a thread to be had nothing starts (started() is
    // false).
    explicit SecondPart(std::function<bool(const SecondPart&)> work) {
        try {
            m_thread = std::thread([this, work = std::move(work)] {
                try {
                    m_done = work(*this);
                } catch (...) {
                    m_done = false;
                }
            });
        } catch (const std::system_error&) {
        }
    }
    ~SecondPart() { join(true); }
    SecondPart(const SecondPart&) = delete;
    SecondPart& operator=(const SecondPart&) = delete;

    bool started() const { return m_thread.joinable(); }
    bool giveUp() const { return m_giveUp.load(std::memory_order_relaxed); }
    // Waits for the work, telling it first to give up or not; true when it read all of its part.
    bool join(bool giveUp) {
        if (!m_thread.joinable())
            return false;
        m_giveUp = giveUp;
        m_thread.join();
        return m_done && !giveUp;
    }

private:
    std::atomic<bool> m_giveUp = false;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace tp::db::readers

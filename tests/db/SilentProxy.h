#pragma once
// A TCP proxy between a client and a test server that can fall silent: after silence() it forwards nothing
// more and answers nothing, but keeps every connection open, as a frozen server or a network that drops
// everything does. Runs on a thread of its own, since the client blocks its caller while it waits.

#include <atomic>
#include <thread>

namespace tp::db::test {

class SilentProxy {
public:
    // Forwards connections to the server at 127.0.0.1:serverPort (or the given IPv4 host).
    SilentProxy(const char* host, int serverPort);
    ~SilentProxy();
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;

    int port() const { return m_port; }
    void silence() { m_silent = true; }

private:
    void run();

    int m_listener = -1;
    int m_port = 0;
    int m_serverPort;
    unsigned int m_serverAddress = 0;
    std::atomic<bool> m_silent = false;
    std::atomic<bool> m_quit = false;
    std::thread m_thread;
};

} // namespace tp::db::test

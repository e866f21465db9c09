/*
 * Forwards TCP bytes between loopback clients and one IPv4 server on a background thread, until
 * told to fall silent. The constructor binds a listener to a free loopback port, publishes it
 * through port() and only then starts run(). run() polls the listener and every client/server
 * socket pair, accepts new clients and opens a matching server connection for each, and copies
 * whatever one side sends to the other. m_silent and m_quit are the only state shared with the
 * caller's thread; both are atomics that run() rereads on each pass. The destructor stops the
 * loop, joins the thread and closes the listener.
 */
#include "SilentProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace tp::db::test {

SilentProxy::SilentProxy(const char* host, int serverPort) : m_serverPort(serverPort) {
    in_addr server{};
    // inet_pton returns 1 only for a valid dotted IPv4 text, so a host name or IPv6 address is
    // refused here.
    if (inet_pton(AF_INET, host, &server) != 1)
        throw std::runtime_error("the proxy needs an IPv4 server address");
    m_serverAddress = server.s_addr;
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // local is zero-initialised, so sin_port is 0 and bind lets the system choose a free port;
    // getsockname then reads that port back into local.
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        throw std::runtime_error("the proxy cannot listen");
    m_port = ntohs(local.sin_port);
    // The thread starts last, once the listener and m_port are ready for run() to use.
    m_thread = std::thread([this] { run(); });
}

SilentProxy::~SilentProxy() {
    // run() sees the flag at the latest after its 50 ms poll time-out, so join waits about that
    // long.
    m_quit = true;
    m_thread.join();
    ::close(m_listener);
}

void SilentProxy::run() {
    std::vector<std::pair<int, int>> links; // client, server
    char buffer[65536];
    while (!m_quit) {
        // The listener is always slot 0, and link k fills slots 2k+1 and 2k+2, which is what the
        // (i - 1) / 2 at the link lookup relies on.
        std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
        // Once silent, link sockets are no longer watched: nothing is read from them and their
        // data stays unsent, but every connection stays open.
        if (!m_silent)
            for (const auto& [client, server] : links) {
                watched.push_back({client, POLLIN, 0});
                watched.push_back({server, POLLIN, 0});
            }
        // On time-out or error the loop starts over, which is also where m_quit is checked again.
        if (::poll(watched.data(), watched.size(), 50) <= 0)
            continue;
        if (watched[0].revents & POLLIN) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(m_serverPort));
            address.sin_addr.s_addr = m_serverAddress;
            if (client >= 0 && server >= 0 &&
                ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                links.emplace_back(client, server);
            } else {
                ::close(client);
                ::close(server);
            }
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (!(watched[i].revents & (POLLIN | POLLHUP)))
                continue;
            auto& link = links[(i - 1) / 2];
            // m_silent is read again because silence() can be called between the poll and this
            // point.
            if (link.first < 0 || m_silent)
                continue;
            const int to = watched[i].fd == link.first ? link.second : link.first;
            const ssize_t n = ::read(watched[i].fd, buffer, sizeof buffer);
            // A failed read, end of stream or short write all close both sides of the link.
            if (n > 0 && ::write(to, buffer, static_cast<std::size_t>(n)) == n)
                continue;
            // One side closed: so is the other (poll passes over the closed link's places).
            ::close(link.first);
            ::close(link.second);
            link = {-1, -1};
        }
    }
    for (const auto& [client, server] : links) {
        if (client >= 0) {
            ::close(client);
            ::close(server);
        }
    }
}

} // namespace tp::db::test

/*
 * Relays TCP connections between loopback clients and one IPv4 server, and can stop passing back
 * what the server sends. The constructor opens the listener and starts a thread, whose poll loop
 * accepts clients, connects them to the server and copies bytes. The setters only change state
 * that this loop reads: the mutex guards the list of pairs, and the stop and refuse flags are
 * atomic.
 */
#include "tests/support/HoldingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

HoldingProxy::HoldingProxy(const char *host, unsigned short serverPort) : m_serverPort(serverPort) {
    in_addr address{};
    if (inet_pton(AF_INET, host, &address) != 1)
        throw std::runtime_error("HoldingProxy: the server must be given by its IPv4 address");
    m_serverAddress = address.s_addr;
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    local.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        ::listen(m_listener, 16) != 0)
        throw std::runtime_error("HoldingProxy: cannot listen");
    socklen_t length = sizeof local;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&local), &length);
    m_port = ntohs(local.sin_port);
    if (::pipe(m_wake) != 0) throw std::runtime_error("HoldingProxy: no pipe");
    // Started last, because the loop uses the listener, the server address and the pipe.
    m_thread = std::thread([this] { run(); });
}

HoldingProxy::~HoldingProxy() {
    m_stop = true;
    const char byte = 0;
    // The byte ends a waiting poll at once instead of after its 100 ms; m_stop is set first so
    // that the woken loop sees it. The descriptors are closed only after the join, when the loop
    // no longer uses them.
    [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
    m_thread.join();
    for (const Pair &p : m_pairs) {
        ::close(p.client);
        ::close(p.server);
    }
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void HoldingProxy::holdAnswersAfter(int requests) {
    std::lock_guard lock(m_mutex);
    for (Pair &p : m_pairs) {
        p.passBeforeHold = requests;
        // Makes the client's next bytes count as a new request even if an answer is still due.
        p.answered = true;
    }
}

void HoldingProxy::refuseNew(bool refuse) {
    m_refuse = refuse;
}

void HoldingProxy::run() {
    char buffer[16384];
    while (!m_stop) {
        std::vector<pollfd> watched{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        std::vector<Pair> pairs;
        {
            std::lock_guard lock(m_mutex);
            // Polling works on a copy so that holdAnswersAfter need not wait for the mutex while
            // poll sleeps.
            pairs = m_pairs;
        }
        for (const Pair &p : pairs) {
            // Pair i takes slots 2 + 2i and 3 + 2i, after the listener and the pipe. A held server
            // keeps its slot as -1, which poll ignores, so the numbering stays intact.
            watched.push_back({p.client, POLLIN, 0});
            // A held server is not read: its answer stays in the socket, never delivered.
            watched.push_back({p.held ? -1 : p.server, POLLIN, 0});
        }
        if (::poll(watched.data(), nfds_t(watched.size()), 100) <= 0) continue;
        if (watched[0].revents & POLLIN) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0 && m_refuse) {
                ::close(client);
            } else if (client >= 0) {
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = m_serverAddress;
                to.sin_port = htons(m_serverPort);
                if (::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
                    std::lock_guard lock(m_mutex);
                    m_pairs.push_back({.client = client, .server = server});
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
        }
        std::vector<int> closed;
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair &p = m_pairs[i]; // new pairs are only ever added at the end
            const pollfd &fromClient = watched[2 + 2 * i];
            const pollfd &fromServer = watched[3 + 2 * i];
            auto pass = [&](const pollfd &from, int to) {
                // Hangups and errors are read too: read then returns 0 or less once no data is
                // left, and the pair is closed.
                if (!(from.revents & (POLLIN | POLLHUP | POLLERR))) return true;
                const ssize_t n = ::read(from.fd, buffer, sizeof buffer);
                if (n <= 0) return false;
                if (from.fd == p.server) {
                    p.answered = true;
                } else if (p.answered) { // a new request
                    p.answered = false;
                    // With passBeforeHold = 2, the first two requests see 2 and 1 and pass, and
                    // the third sees 0 and sets held. That third request is still sent to the
                    // server below. Further reads before an answer belong to the same request and
                    // are not counted.
                    if (p.passBeforeHold >= 0 && p.passBeforeHold-- == 0) p.held = true;
                }
                return ::send(to, buffer, size_t(n), MSG_NOSIGNAL) == n;
            };
            if (!pass(fromClient, p.server) || !pass(fromServer, p.client))
                closed.push_back(p.client);
        }
        if (!closed.empty()) {
            // Removal waits until the loop above is done, since erasing earlier would shift the
            // indexes it shares with the polled slots.
            std::erase_if(m_pairs, [&](const Pair &p) {
                for (int c : closed)
                    if (p.client == c) {
                        ::close(p.client);
                        ::close(p.server);
                        return true;
                    }
                return false;
            });
        }
    }
}

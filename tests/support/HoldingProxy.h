#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A loopback TCP relay in front of the test server, for the answers that never come: a
// client connects to port(), and every byte is passed on both ways until holdAnswersAfter(n),
// after which, on the connections open at that moment, the client's next n requests and
// their answers pass, the request after them reaches the server, and what the server sends
// from then on is kept back (the server has done the work; the client never hears of it).
// A request is what the client sends before the server answers (one command, with anything
// that takes no answer; a prepared statement is a preparation and an execution). refuseNew() makes
// later connections fail at once, as an unreachable server does.
class HoldingProxy {
public:
    HoldingProxy(const char *host, unsigned short serverPort);
    ~HoldingProxy();
    HoldingProxy(const HoldingProxy &) = delete;
    HoldingProxy &operator=(const HoldingProxy &) = delete;

    unsigned short port() const { return m_port; }
    void holdAnswersAfter(int requests);
    void refuseNew(bool refuse);

private:
    struct Pair {
        int client = -1;
        int server = -1;
        int passBeforeHold = -1; // requests still passed before holding; -1: never hold
        bool answered = true;    // the server has answered since the client last sent
        bool held = false;
    };
    void run();

    unsigned short m_serverPort;
    unsigned m_serverAddress = 0; // network order
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    unsigned short m_port = 0;
    std::mutex m_mutex;
    std::vector<Pair> m_pairs;
    std::atomic<bool> m_refuse{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

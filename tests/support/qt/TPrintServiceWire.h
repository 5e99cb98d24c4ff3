#pragma once
// The wire between the real print system's client (libcups) and a print
// service, on a local socket of its own that CUPS_SERVER names for the
// object's lifetime: what either side sends reaches the other unchanged.
// It lets a test stop the service at an exact moment that no clock could
// hit: then runs once, on the wire's thread, at the moment chosen. The
// wire itself holds nothing back but a document the service has not asked
// for yet, at that moment: what the service does not take yet waits in it,
// as in a socket's buffers, and reaches the service when it reads again.
// A client that leaves leaves the service's side as a socket it closed
// does: what it sent before is still read, and what the service answers
// then fails (a request it had not yet told to go on is dropped).
// It can also make every answer late, as a slow service's, and keep new
// connections waiting for the service, as a socket that accepts them while
// the service behind it starts again.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TPrintServiceWire {
public:
    enum class TMoment {
        // A job's document starts to come through (the Send-Document
        // request, after the service created the job), before any of it
        // reaches the service.
        DocumentComing,
        // The service took the Send-Document request and told the client
        // to send the document (100 Continue), before any of the document
        // reaches it: the service stops while the document is sent. The
        // request is told by its head (the client sends a document, and
        // only a document, in chunks); what follows the head waits in the
        // wire until then, also when the client sends it without waiting to
        // be asked (it does after a second).
        DocumentAsked,
        // A job is let go to print (the Release-Job request), before the
        // request reaches the service.
        JobLetGo,
        // None: the wire only carries.
        Never,
    };

    TPrintServiceWire(const std::string& folder, std::string serviceSocket, TMoment at, std::function<void()> then)
        : service(std::move(serviceSocket)), socketPath(folder + "/wire.sock"), moment(at), then(std::move(then))
    {
        const char* before = std::getenv("CUPS_SERVER");
        if (before != nullptr) previous = before;
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(socketPath);
        ::unlink(socketPath.c_str());
        listening = listener >= 0 && bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    listen(listener, 16) == 0;
        setenv("CUPS_SERVER", socketPath.c_str(), 1);
        relaying = std::thread([this] { run(); });
    }
    ~TPrintServiceWire()
    {
        stopping = true;
        relaying.join();
        for (TPair& pair : pairs) {
            close(pair.client);
            close(pair.service);
        }
        for (const int client : heldBack) close(client);
        if (listener >= 0) close(listener);
        ::unlink(socketPath.c_str());
        if (previous) setenv("CUPS_SERVER", previous->c_str(), 1);
        else unsetenv("CUPS_SERVER");
    }
    TPrintServiceWire(const TPrintServiceWire&) = delete;
    TPrintServiceWire& operator=(const TPrintServiceWire&) = delete;

    bool ready() const { return listening; }
    // Whether the moment came (and then ran).
    bool reached() const { return triggered; }
    // What the service answers from now on reaches the client this late.
    void slowDown(std::chrono::milliseconds each) { lateBy = each; }
    // Connections made from now on wait, taken but not carried to the
    // service, until let through.
    void holdNewConnections(bool hold) { holdingNew = hold; }
    // How many connections wait now, and how many of those that waited
    // have ended since.
    int heldConnectionsWaiting() const { return heldWaiting; }
    int heldConnectionsEnded() const { return heldEnded; }

private:
    struct TPair {
        int client = -1;
        int service = -1;
        std::string toService, toClient;
        bool clientDone = false, serviceDone = false;
        bool serviceShut = false, clientShut = false;
        std::string head;  // what the client sent first, read for the requests' starts
        bool documentSent = false;  // a Send-Document request came on it
        std::string saidSince;      // what the service answered since
        size_t forwarded = 0;       // what of the client's bytes reached the service
        size_t holdFrom = std::string::npos;  // the client's bytes from here wait to be asked for
        // The service's answers not yet due to the client, each with when it is.
        std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> late;
        bool waited = false;  // it was held back before it reached the service
    };

    static sockaddr_un addressOf(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
        return address;
    }

    // Where the body of the first request sent in chunks starts, or npos.
    static size_t chunkedBody(const std::string& bytes)
    {
        const size_t field = bytes.find("\r\nTransfer-Encoding: chunked\r\n");
        const size_t end = field == std::string::npos ? field : bytes.find("\r\n\r\n", field);
        return end == std::string::npos ? end : end + 4;
    }

    // An IPP request is a version (1.x or 2.x) and an operation after the
    // HTTP head, behind the first chunk's size when the body is chunked.
    // Where the body of the first request of the operation starts, or npos.
    static constexpr char kSendDocument = 0x06;
    static constexpr char kReleaseJob = 0x0D;
    static size_t startsOperation(const std::string& bytes, char operation)
    {
        for (size_t at = bytes.find("\r\n\r\n"); at != std::string::npos; at = bytes.find("\r\n\r\n", at + 4)) {
            size_t body = at + 4;
            size_t digits = body;
            while (digits < bytes.size() && std::isxdigit(static_cast<unsigned char>(bytes[digits])) != 0) ++digits;
            if (digits > body && bytes.compare(digits, 2, "\r\n") == 0) body = digits + 2;
            if (body + 4 <= bytes.size() && (bytes[body] == 1 || bytes[body] == 2) && bytes[body + 2] == 0 &&
                bytes[body + 3] == operation)
                return at + 4;
        }
        return std::string::npos;
    }

    static void nonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

    // Reads what there is; false at the end of the stream.
    static bool take(int fd, std::string& into)
    {
        char chunk[65536];
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got > 0) into.append(chunk, static_cast<size_t>(got));
        return got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
    }

    // Gives at most limit bytes; how many went.
    static size_t give(int fd, std::string& from, size_t limit = std::string::npos)
    {
        const ssize_t sent = send(fd, from.data(), std::min(limit, from.size()), MSG_NOSIGNAL);
        if (sent > 0) from.erase(0, static_cast<size_t>(sent));
        else if (sent < 0 && errno != EAGAIN && errno != EINTR) from.clear();
        return sent > 0 ? static_cast<size_t>(sent) : 0;
    }

    // What of the client's bytes may reach the service now.
    static size_t giveable(const TPair& pair)
    {
        if (pair.holdFrom == std::string::npos) return pair.toService.size();
        return pair.holdFrom > pair.forwarded ? std::min(pair.toService.size(), pair.holdFrom - pair.forwarded) : 0;
    }

    void accept()
    {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) return;
        if (holdingNew) {
            heldBack.push_back(client);
            heldWaiting = static_cast<int>(heldBack.size());
        } else {
            carry(client, false);
        }
    }

    void carry(int client, bool waited)
    {
        const int toService = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(service);
        if (toService < 0 || connect(toService, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            if (toService >= 0) close(toService);
            return;
        }
        nonBlocking(client);
        nonBlocking(toService);
        TPair pair;
        pair.client = client;
        pair.service = toService;
        pair.waited = waited;
        pairs.push_back(std::move(pair));
    }

    void reach()
    {
        triggered = true;
        then();
    }

    void run()
    {
        while (!stopping && listening) {
            if (!holdingNew) {
                for (const int client : heldBack) carry(client, true);
                heldBack.clear();
                heldWaiting = 0;
            }
            std::vector<pollfd> watched{{listener, POLLIN, 0}};
            for (const TPair& pair : pairs) {
                watched.push_back({pair.client, static_cast<short>((pair.clientDone ? 0 : POLLIN) |
                                                                   (pair.toClient.empty() ? 0 : POLLOUT)), 0});
                watched.push_back({pair.service, static_cast<short>((pair.serviceDone ? 0 : POLLIN) |
                                                                    (giveable(pair) == 0 ? 0 : POLLOUT)), 0});
            }
            // Also with nothing come, a late answer may be due.
            if (poll(watched.data(), watched.size(), 50) < 0) continue;
            size_t k = 1;
            for (auto it = pairs.begin(); it != pairs.end(); k += 2) {
                TPair& pair = *it;
                const short fromClient = watched[k].revents;
                const short fromService = watched[k + 1].revents;
                if ((fromClient & (POLLIN | POLLHUP | POLLERR)) != 0 && !pair.clientDone) {
                    const size_t had = pair.toService.size();
                    pair.clientDone = !take(pair.client, pair.toService);
                    if (!triggered && pair.head.size() < (1u << 20)) {
                        pair.head.append(pair.toService, had, std::string::npos);
                        if (!pair.documentSent && moment == TMoment::DocumentAsked) {
                            pair.holdFrom = chunkedBody(pair.head);
                            pair.documentSent = pair.holdFrom != std::string::npos;
                        }
                        if (!pair.documentSent && moment != TMoment::DocumentAsked)
                            pair.documentSent = startsOperation(pair.head, kSendDocument) != std::string::npos;
                        if ((moment == TMoment::DocumentComing && pair.documentSent) ||
                            (moment == TMoment::JobLetGo && startsOperation(pair.head, kReleaseJob) != std::string::npos))
                            reach();
                    }
                }
                if ((fromService & (POLLIN | POLLHUP | POLLERR)) != 0 && !pair.serviceDone) {
                    std::string said;
                    pair.serviceDone = !take(pair.service, said);
                    if (!triggered && moment == TMoment::DocumentAsked && pair.documentSent) {
                        pair.saidSince += said;
                        if (pair.saidSince.find(" 100 ") != std::string::npos) {
                            reach();
                            pair.holdFrom = std::string::npos;
                        }
                    }
                    if (!said.empty()) pair.late.emplace_back(std::chrono::steady_clock::now() + lateBy.load(), std::move(said));
                }
                while (!pair.late.empty() && pair.late.front().first <= std::chrono::steady_clock::now()) {
                    pair.toClient += pair.late.front().second;
                    pair.late.pop_front();
                }
                if (giveable(pair) > 0) pair.forwarded += give(pair.service, pair.toService, giveable(pair));
                if (!pair.toClient.empty()) give(pair.client, pair.toClient);
                // An end reaches the other side once what came before it did;
                // a client that left takes no answer.
                if (pair.clientDone && pair.toService.empty() && !pair.serviceShut) {
                    shutdown(pair.service, SHUT_RDWR);
                    pair.serviceShut = true;
                    pair.serviceDone = true;
                    pair.toClient.clear();
                    pair.late.clear();
                }
                if (pair.serviceDone && pair.toClient.empty() && pair.late.empty() && !pair.clientShut) {
                    shutdown(pair.client, SHUT_WR);
                    pair.clientShut = true;
                }
                if (pair.serviceShut && pair.clientShut) {
                    close(pair.client);
                    close(pair.service);
                    if (pair.waited) ++heldEnded;
                    it = pairs.erase(it);
                } else {
                    ++it;
                }
            }
            if (!stopping && (watched[0].revents & POLLIN) != 0) accept();
        }
    }

    const std::string service;
    const std::string socketPath;
    const TMoment moment;
    const std::function<void()> then;
    std::optional<std::string> previous;
    int listener = -1;
    bool listening = false;
    std::atomic<bool> stopping{false};
    std::atomic<bool> triggered{false};
    std::atomic<std::chrono::milliseconds> lateBy{std::chrono::milliseconds(0)};
    std::atomic<bool> holdingNew{false};
    std::atomic<int> heldWaiting{0};
    std::atomic<int> heldEnded{0};
    std::vector<int> heldBack;  // taken, waiting to be carried
    std::list<TPair> pairs;
    std::thread relaying;
};

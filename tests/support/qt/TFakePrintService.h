#pragma once
// A print service of the test's own on a local socket, which the real print
// system's client (libcups) reaches through CUPS_SERVER for the object's
// lifetime: the printers it lists, the default one, and the jobs it was
// given. A printer may be told to refuse jobs, as one disabled with
// cupsreject: it says so in its attributes and refuses any job sent to it
// regardless. A printer may be stopped, as one stopped with cupsdisable: it
// says so in its attributes and takes jobs. Told to hang, it takes connections and never answers again, as a
// print service stopped with kill -STOP; or it leaves only the question of
// the default printer unanswered.
// Every job handed to the print system while the service is there is
// answered by it before it goes: none fails in the next test, as against a
// service that vanished, nor reaches another test's service.
#include "platform/qt/PrintSystem.h"

#include <cups/cups.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TFakePrintService {
public:
    struct TJobSeen {
        std::string printer;
        std::string title;
    };

    // folder holds the socket (and stands for the print system's settings,
    // so none of this machine's own take part).
    TFakePrintService(const std::string& folder, std::vector<std::string> printers, std::string defaultPrinter)
        : printers(std::move(printers)), defaultName(std::move(defaultPrinter)), socketPath(folder + "/cups.sock")
    {
        for (const char* name : {"CUPS_SERVER", "CUPS_SERVERROOT", "LPDEST", "PRINTER"}) {
            const char* value = std::getenv(name);
            before.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
        }
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.c_str(), std::min(socketPath.size(), sizeof address.sun_path - 1));
        ::unlink(socketPath.c_str());
        listening = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    listen(listener, 16) == 0;
        setenv("CUPS_SERVER", socketPath.c_str(), 1);
        setenv("CUPS_SERVERROOT", folder.c_str(), 1);
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        acceptor = std::thread([this] { acceptLoop(); });
    }
    ~TFakePrintService()
    {
        // A job whose document is still on its way when the test ends (its
        // creation was all the test waited for) would find the connection
        // closed under it. A service that hangs is given up by the print
        // system's own time limits, far within this one.
        printsystem::settle(60000);
        stopping = true;
        acceptor.join();
        for (std::thread& t : connections) t.join();
        if (listener >= 0) close(listener);
        ::unlink(socketPath.c_str());
        for (const auto& [name, value] : before) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    TFakePrintService(const TFakePrintService&) = delete;
    TFakePrintService& operator=(const TFakePrintService&) = delete;

    bool ready() const { return listening; }
    // From now on no request is answered.
    void hang() { hanging = true; }
    // While set, the question which printer is the default goes unanswered
    // (every other is answered), as on a service that was slow for the
    // seconds that request took.
    void holdDefault(bool held) { holdingDefault = held; }
    // The default printer from now on; empty: none is (it was deleted).
    void setDefault(std::string printer)
    {
        std::lock_guard<std::mutex> hold(lock);
        defaultName = std::move(printer);
    }
    // From now on the printer does not accept jobs.
    void refuse(std::string printer)
    {
        std::lock_guard<std::mutex> hold(lock);
        refusing.push_back(std::move(printer));
    }
    // From now on the printer is stopped.
    void stop(std::string printer)
    {
        std::lock_guard<std::mutex> hold(lock);
        stopped.push_back(std::move(printer));
    }
    // Jobs sent to a printer that refuses them (never among jobs()).
    int refused() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return refusedJobs;
    }
    std::vector<TJobSeen> jobs() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }

private:
    void acceptLoop()
    {
        while (!stopping && listening) {
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            connections.emplace_back([this, client] {
                serve(client);
                close(client);
            });
        }
    }

    // Reads what there is within 50 ms; false once the peer closed or the
    // service stops.
    bool readMore(int client, std::string& buffer)
    {
        for (;;) {
            if (stopping) return false;
            pollfd waiting{client, POLLIN, 0};
            const int ready = poll(&waiting, 1, 50);
            if (ready == 0) continue;
            char chunk[65536];
            const ssize_t got = ready > 0 ? read(client, chunk, sizeof chunk) : -1;
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(got));
            return true;
        }
    }

    static std::string header(const std::string& head, const char* name)
    {
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const size_t at = lower.find("\r\n" + std::string(name) + ":");
        if (at == std::string::npos) return {};
        size_t start = at + 3 + std::strlen(name);
        while (start < head.size() && head[start] == ' ') ++start;
        std::string value = lower.substr(start, head.find("\r\n", start) - start);
        return value;
    }

    void serve(int client)
    {
        std::string buffer;
        for (;;) {
            size_t end = buffer.find("\r\n\r\n");
            while (end == std::string::npos) {
                if (!readMore(client, buffer)) return;
                end = buffer.find("\r\n\r\n");
            }
            // A service that hangs holds every connection unanswered.
            while (hanging)
                if (!readMore(client, buffer)) return;
            const std::string head = buffer.substr(0, end + 2);
            buffer.erase(0, end + 4);
            if (header(head, "expect").find("100-continue") != std::string::npos) send(client, "HTTP/1.1 100 Continue\r\n\r\n");
            std::string body;
            if (header(head, "transfer-encoding").find("chunked") != std::string::npos) {
                for (;;) {
                    size_t line = buffer.find("\r\n");
                    while (line == std::string::npos) {
                        if (!readMore(client, buffer)) return;
                        line = buffer.find("\r\n");
                    }
                    const size_t size = std::strtoul(buffer.c_str(), nullptr, 16);
                    while (buffer.size() < line + 2 + size + 2)
                        if (!readMore(client, buffer)) return;
                    body.append(buffer, line + 2, size);
                    buffer.erase(0, line + 2 + size + 2);
                    if (size == 0) break;
                }
            } else {
                const size_t length = std::strtoul(header(head, "content-length").c_str(), nullptr, 10);
                while (buffer.size() < length)
                    if (!readMore(client, buffer)) return;
                body = buffer.substr(0, length);
                buffer.erase(0, length);
            }
            const bool asksDefault = body.size() > 3 && ((static_cast<unsigned char>(body[2]) << 8) |
                                                         static_cast<unsigned char>(body[3])) == IPP_OP_CUPS_GET_DEFAULT;
            // Held unanswered until the client gives up on it and closes,
            // or asks something else on the connection.
            while (asksDefault && holdingDefault) {
                if (stopping) return;
                pollfd waiting{client, POLLIN, 0};
                if (poll(&waiting, 1, 50) > 0) return;
            }
            if (head.rfind("POST", 0) != 0) {
                send(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                continue;
            }
            const std::string answer = answerTo(body);
            send(client, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                             std::to_string(answer.size()) + "\r\n\r\n" + answer);
        }
    }

    static void send(int client, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = write(client, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    struct TReading {
        const std::string* bytes;
        size_t at;
    };

    void describe(ipp_t* response, const std::string& name, bool accepting) const
    {
        const bool isStopped = std::find(stopped.begin(), stopped.end(), name) != stopped.end();
        const std::string uri = "ipp://localhost/printers/" + name;
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri.c_str());
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, "file:///dev/null");
        ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", CUPS_PRINTER_LOCAL | CUPS_PRINTER_BW);
        ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state",
                      isStopped ? IPP_PSTATE_STOPPED : IPP_PSTATE_IDLE);
        ippAddBoolean(response, IPP_TAG_PRINTER, "printer-is-accepting-jobs", accepting ? 1 : 0);
        ippAddBoolean(response, IPP_TAG_PRINTER, "printer-is-shared", 0);
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, name.c_str());
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, "Generic PDF");
    }

    std::string answerTo(const std::string& body)
    {
        ipp_t* request = ippNew();
        TReading reading{&body, 0};
        ippReadIO(
            &reading,
            [](void* context, ipp_uchar_t* into, size_t bytes) -> ssize_t {
                auto* r = static_cast<TReading*>(context);
                const size_t n = std::min(bytes, r->bytes->size() - r->at);
                std::memcpy(into, r->bytes->data() + r->at, n);
                r->at += n;
                return static_cast<ssize_t>(n);
            },
            1, nullptr, request);
        ipp_t* response = ippNewResponse(request);
        const char* uri = nullptr;
        if (ipp_attribute_t* a = ippFindAttribute(request, "printer-uri", IPP_TAG_URI)) uri = ippGetString(a, 0, nullptr);
        const std::string named = uri != nullptr && std::strrchr(uri, '/') != nullptr ? std::strrchr(uri, '/') + 1 : "";
        const bool known = std::find(printers.begin(), printers.end(), named) != printers.end();
        std::lock_guard<std::mutex> hold(lock);
        const auto accepting = [this](const std::string& name) {
            return std::find(refusing.begin(), refusing.end(), name) == refusing.end();
        };
        switch (ippGetOperation(request)) {
        case IPP_OP_CUPS_GET_DEFAULT:
            if (defaultName.empty()) ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
            else describe(response, defaultName, accepting(defaultName));
            break;
        case IPP_OP_CUPS_GET_PRINTERS:
            for (size_t i = 0; i < printers.size(); ++i) {
                if (i > 0) ippAddSeparator(response);
                describe(response, printers[i], accepting(printers[i]));
            }
            break;
        case IPP_OP_GET_PRINTER_ATTRIBUTES:
            if (known) describe(response, named, accepting(named));
            else ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
            break;
        case IPP_OP_PRINT_JOB:
        case IPP_OP_CREATE_JOB: {
            if (!known) {
                ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
                break;
            }
            if (!accepting(named)) {
                ++refusedJobs;
                ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS);
                break;
            }
            ipp_attribute_t* name = ippFindAttribute(request, "job-name", IPP_TAG_NAME);
            seen.push_back({named, name != nullptr ? ippGetString(name, 0, nullptr) : ""});
            ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", static_cast<int>(seen.size()));
            ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr,
                         ("ipp://localhost/jobs/" + std::to_string(seen.size())).c_str());
            ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
            break;
        }
        default: break;
        }
        std::string answer;
        ippWriteIO(
            &answer,
            [](void* context, ipp_uchar_t* from, size_t bytes) -> ssize_t {
                static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(from), bytes);
                return static_cast<ssize_t>(bytes);
            },
            1, nullptr, response);
        ippDelete(request);
        ippDelete(response);
        return answer;
    }

    const std::vector<std::string> printers;
    std::string defaultName;
    const std::string socketPath;
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
    int listener = -1;
    bool listening = false;
    std::atomic<bool> stopping{false};
    std::atomic<bool> hanging{false};
    std::atomic<bool> holdingDefault{false};
    mutable std::mutex lock;
    std::vector<TJobSeen> seen;
    std::vector<std::string> refusing;
    std::vector<std::string> stopped;
    int refusedJobs = 0;
    std::thread acceptor;
    std::vector<std::thread> connections;  // only the acceptor adds, joined after it
};

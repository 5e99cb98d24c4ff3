#pragma once
// The real print service (cupsd) of the test's own, started in a folder of
// its own on a local socket and stopped with the object: its settings, its
// queues and its spool stay in that folder, and the machine's own print
// service, if any, takes no part. The real print system's client reaches
// it through CUPS_SERVER for the object's lifetime. Queues are set up and
// stopped with the print system's own commands (lpadmin, cupsdisable); the
// service itself hangs and comes back with kill -STOP and kill -CONT, and
// fails and is started again with kill -KILL.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

class TPrivateCupsd {
public:
    explicit TPrivateCupsd(const std::string& folder) : folder(folder), socketPath(folder + "/cups.sock")
    {
        for (const auto& [tool, package] : kTools) {
            if (::access(tool, X_OK) != 0 && ::access(tool, R_OK) != 0) {
                absent = std::string(tool) + " is not installed (Debian package " + package + ")";
                return;
            }
        }
        for (const char* name : {"CUPS_SERVER", "CUPS_SERVERROOT", "LPDEST", "PRINTER"}) {
            const char* value = std::getenv(name);
            before.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
        }
        for (const char* sub : {"/spool", "/tmp", "/cache", "/state", "/log"}) std::system(("mkdir -p '" + folder + sub + "'").c_str());
        std::ofstream(folder + "/cupsd.conf") << "Listen " << socketPath << "\n"
                                             << "LogLevel warn\nDefaultAuthType None\nWebInterface No\nBrowsing No\n"
                                             << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                             << "</Policy>\n";
        std::ofstream(folder + "/cups-files.conf") << "ServerRoot " << folder << "\nRequestRoot " << folder << "/spool\n"
                                                   << "TempDir " << folder << "/tmp\nCacheDir " << folder << "/cache\n"
                                                   << "StateDir " << folder << "/state\nErrorLog " << folder
                                                   << "/log/error_log\nAccessLog " << folder << "/log/access_log\n"
                                                   << "PageLog " << folder << "/log/page_log\nFileDevice Yes\n";
        setenv("CUPS_SERVER", socketPath.c_str(), 1);
        setenv("CUPS_SERVERROOT", folder.c_str(), 1);
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        start();
    }
    ~TPrivateCupsd()
    {
        if (pid > 0) {
            // A service left hanging would never see the signal to end.
            kill(pid, SIGCONT);
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        for (const auto& [name, value] : before) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    TPrivateCupsd(const TPrivateCupsd&) = delete;
    TPrivateCupsd& operator=(const TPrivateCupsd&) = delete;

    // The tool that is not installed, named; empty when all are.
    const std::string& missing() const { return absent; }
    // Why the service did not start although everything is installed.
    const std::string& failure() const { return failed; }

    // A queue with cups-pdf's driver, through its own backend; the cups-pdf
    // backend runs for root only, so for anyone else the queue writes to
    // /dev/null, which no job stopped in it ever reaches.
    bool addPdfQueue(const std::string& name, bool isDefault)
    {
        const std::string add = "lpadmin -h " + quoted(socketPath) + " -p " + quoted(name) + " -E -P " + quoted(kPdfDriver);
        if (!command(add + " -v cups-pdf:/ >/dev/null 2>&1") && !command(add + " -v file:///dev/null >/dev/null 2>&1"))
            return false;
        return !isDefault || command("lpadmin -h " + quoted(socketPath) + " -d " + quoted(name) + " >/dev/null 2>&1");
    }
    // cupsdisable: the printer is stopped, its queue still takes jobs.
    bool stop(const std::string& name) { return command("cupsdisable -h " + quoted(socketPath) + " " + quoted(name)); }
    // kill -STOP: the service takes connections and answers nothing, as one
    // that hangs; kill -CONT: it answers again, what it was asked meanwhile
    // too. hang() returns once the service stands still.
    bool hang()
    {
        int status = 0;
        return pid > 0 && kill(pid, SIGSTOP) == 0 && waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
    }
    bool resume() { return pid > 0 && kill(pid, SIGCONT) == 0; }
    // Stopped and started again on the same folder: as a service that fails
    // and is restarted (kill -KILL), it forgets the queues and jobs it made
    // in its last half minute and gives those jobs' numbers to the next
    // ones; stopped the ordinary way, it first keeps everything. True once
    // it listens again.
    enum class TEnd { Stopped, Failed };
    bool restart(TEnd end)
    {
        if (pid <= 0) return false;
        // A hanging service that failed answers nothing more; one stopped
        // the ordinary way first comes back to end.
        kill(pid, end == TEnd::Failed ? SIGKILL : SIGTERM);
        if (end == TEnd::Stopped) kill(pid, SIGCONT);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        start();
        return failed.empty();
    }
    // The jobs waiting in the printer's queue.
    int queued(const std::string& name) const
    {
        const std::string out = output("lpstat -h " + quoted(socketPath) + " -o " + quoted(name) + " 2>/dev/null");
        int lines = 0;
        for (const char c : out) lines += c == '\n' ? 1 : 0;
        return lines;
    }
    // Where the service listens.
    const std::string& socket() const { return socketPath; }
    std::string log() const { return output("tail -n 20 " + quoted(folder + "/log/error_log") + " 2>&1"); }

private:
    static constexpr const char* kCupsd = "/usr/sbin/cupsd";
    static constexpr const char* kPdfDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    static constexpr std::pair<const char*, const char*> kTools[] = {{kCupsd, "cups-daemon"},
                                                                    {"/usr/sbin/lpadmin", "cups-client"},
                                                                    {"/usr/sbin/cupsdisable", "cups-client"},
                                                                    {"/usr/bin/lpstat", "cups-client"},
                                                                    {kPdfDriver, "printer-driver-cups-pdf"}};

    static std::string quoted(const std::string& text) { return "'" + text + "'"; }
    void start()
    {
        const std::string conf = folder + "/cupsd.conf";
        const std::string files = folder + "/cups-files.conf";
        const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        if (posix_spawn(&pid, kCupsd, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            pid = -1;
            failed = "cupsd could not be started";
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // lpstat -r says so too, but its status is 0 either way.
        while (!listening()) {
            if (std::chrono::steady_clock::now() > until) {
                failed = "the private cupsd never answered: " + log();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    bool listening() const
    {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.c_str(), std::min(socketPath.size(), sizeof address.sun_path - 1));
        const bool answered = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) ::close(probe);
        return answered;
    }
    static bool command(const std::string& line) { return std::system(line.c_str()) == 0; }
    static std::string output(const std::string& line)
    {
        std::string text;
        if (FILE* pipe = popen(line.c_str(), "r")) {
            char chunk[4096];
            size_t got = 0;
            while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
            pclose(pipe);
        }
        return text;
    }

    const std::string folder;
    const std::string socketPath;
    std::string absent;
    std::string failed;
    pid_t pid = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
};

#include "platform/qt/PrintSystem.h"

#include "platform/qt/QtText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cups/cups.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace printsystem {
namespace {

// A local print service answers in milliseconds; these only end the wait on
// one that hangs.
constexpr int kConnectMs = 3000;
constexpr double kAnswerSeconds = 4.0;

// Whether this machine is set up to print through a print service at all: a
// service that cannot be reached then is one that does not answer, not a
// machine without printers.
bool serviceConfigured()
{
    const QString serverRoot = qEnvironmentVariableIsSet("CUPS_SERVERROOT")
                                   ? qEnvironmentVariable("CUPS_SERVERROOT")
                                   : QStringLiteral("/etc/cups");
    return qEnvironmentVariableIsSet("CUPS_SERVER") || QFile::exists(serverRoot + "/cupsd.conf") ||
           QFile::exists(serverRoot + "/client.conf") || QFile::exists(QDir::homePath() + "/.cups/client.conf");
}

class TCupsConnection {
public:
    TCupsConnection()
        : http(connect())
    {
        // Giving up is the only answer to a service that stays silent.
        if (http != nullptr) httpSetTimeout(http, kAnswerSeconds, [](http_t*, void*) { return 0; }, nullptr);
    }
    ~TCupsConnection()
    {
        if (http != nullptr) httpClose(http);
    }
    TCupsConnection(const TCupsConnection&) = delete;
    TCupsConnection& operator=(const TCupsConnection&) = delete;

    http_t* http;

private:
    static http_t* connect()
    {
        // The print service as it is set up now (CUPS_SERVER, client.conf),
        // not as this thread first found it.
        cupsSetServer(nullptr);
        return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
    }
};

TReply unreachable()
{
    TReply reply;
    reply.answer = serviceConfigured() ? TAnswer::NotAnswering : TAnswer::NoPrinter;
    return reply;
}

// The answer to the last request on the connection.
TReply failure(http_t* http, const QString& printer)
{
    TReply reply;
    reply.printer = printer;
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) {
        reply.answer = TAnswer::Refused;
    } else if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        reply.answer = printer.isEmpty() ? TAnswer::NoPrinter : TAnswer::PrinterGone;
    } else if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_TIMEOUT ||
               httpError(http) != 0) {
        reply.answer = TAnswer::NotAnswering;
    } else {
        reply.answer = TAnswer::Failed;
        reply.detail = QString::fromUtf8(cupsLastErrorString());
    }
    return reply;
}

QString destName(const cups_dest_t& dest)
{
    QString name = QString::fromUtf8(dest.name);
    if (dest.instance != nullptr) name += QLatin1Char('/') + QString::fromUtf8(dest.instance);
    return name;
}

class TCupsPrintSystem : public IPrintSystem {
public:
    TReply printers(QStringList& names) override
    {
        names.clear();
        TCupsConnection connection;
        if (connection.http == nullptr) return unreachable();
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(connection.http, &dests);
        for (int i = 0; i < count; ++i) names << destName(dests[i]);
        cupsFreeDests(count, dests);
        if (count > 0) return {};
        const ipp_status_t status = cupsLastError();
        if (status <= IPP_STATUS_OK_CONFLICTING || status == IPP_STATUS_ERROR_NOT_FOUND)
            return {TAnswer::NoPrinter, {}, {}};
        return failure(connection.http, {});
    }

    TReply print(const TJob& job) override
    {
        TCupsConnection connection;
        if (connection.http == nullptr) return unreachable();
        // The default printer, or the one the print dialog chose, as the
        // print service knows it now.
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(connection.http, &dests);
        const cups_dest_t* dest = nullptr;
        for (int i = 0; i < count && dest == nullptr; ++i) {
            if (job.printer.isEmpty() ? dests[i].is_default != 0 : destName(dests[i]) == job.printer) dest = &dests[i];
        }
        // No default set: the first printer, as the print dialog would
        // offer it.
        if (dest == nullptr && job.printer.isEmpty() && count > 0) dest = &dests[0];
        TReply reply;
        reply.printer = dest != nullptr ? destName(*dest) : job.printer;
        if (dest == nullptr) {
            const ipp_status_t status = cupsLastError();
            cupsFreeDests(count, dests);
            if (count == 0 && status > IPP_STATUS_OK_CONFLICTING && status != IPP_STATUS_ERROR_NOT_FOUND)
                return failure(connection.http, job.printer);
            reply.answer = job.printer.isEmpty() ? TAnswer::NoPrinter : TAnswer::PrinterGone;
            return reply;
        }
        const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
        const QByteArray queue = QByteArray(dest->name);
        cupsFreeDests(count, dests);
        if (accepting != nullptr && qstrcmp(accepting, "false") == 0) {
            reply.answer = TAnswer::Refused;
            return reply;
        }
        int optionCount = 0;
        cups_option_t* options = nullptr;
        if (job.copies > 1) {
            optionCount = cupsAddOption("copies", QByteArray::number(job.copies).constData(), optionCount, &options);
            if (job.collate) optionCount = cupsAddOption("Collate", "True", optionCount, &options);
        }
        for (const auto& [name, value] : job.options)
            optionCount = cupsAddOption(name.constData(), value.constData(), optionCount, &options);
        const int id = cupsPrintFile2(connection.http, queue.constData(), QFile::encodeName(job.file).constData(),
                                      job.title.toUtf8().constData(), optionCount, options);
        cupsFreeOptions(optionCount, options);
        if (id > 0) return reply;
        const QString printer = reply.printer;
        return failure(connection.http, printer);
    }
};

IPrintSystem* installed = nullptr;

IPrintSystem& current()
{
    static TCupsPrintSystem cups;
    return installed != nullptr ? *installed : cups;
}

// The one thread that talks to the print system, and what waits for it. It
// is never joined: at the program's end it may still wait on a print
// service that hangs, and it holds the state it needs.
struct TWorker {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    // Where answers go back to the user-interface thread; null once the
    // application is gone.
    QObject* receiver = nullptr;
    bool started = false;
};

std::shared_ptr<TWorker> worker()
{
    static const std::shared_ptr<TWorker> shared = std::make_shared<TWorker>();
    return shared;
}

void post(std::function<void()> task)
{
    const std::shared_ptr<TWorker> state = worker();
    std::lock_guard<std::mutex> hold(state->lock);
    state->tasks.push_back(std::move(task));
    if (!state->started) {
        state->started = true;
        std::thread([state] {
            for (;;) {
                std::function<void()> next;
                {
                    std::unique_lock<std::mutex> wait(state->lock);
                    state->wake.wait(wait, [&] { return !state->tasks.empty(); });
                    next = std::move(state->tasks.front());
                    state->tasks.pop_front();
                }
                next();
            }
        }).detach();
    }
    state->wake.notify_one();
}

// Called on the user-interface thread: the object that answers arrive at.
void makeReceiver()
{
    const std::shared_ptr<TWorker> state = worker();
    std::lock_guard<std::mutex> hold(state->lock);
    if (state->receiver != nullptr || QCoreApplication::instance() == nullptr) return;
    auto* receiver = new QObject(QCoreApplication::instance());
    QObject::connect(receiver, &QObject::destroyed, [state] {
        std::lock_guard<std::mutex> gone(state->lock);
        state->receiver = nullptr;
    });
    state->receiver = receiver;
}

}  // namespace

void install(IPrintSystem* system) { installed = system; }

TReply askPrinters(QStringList* names, int limitMs)
{
    struct TAsked {
        std::mutex lock;
        std::condition_variable answered;
        bool done = false;
        TReply reply;
        QStringList names;
    };
    auto asked = std::make_shared<TAsked>();
    IPrintSystem* system = &current();
    post([asked, system] {
        QStringList found;
        const TReply reply = system->printers(found);
        std::lock_guard<std::mutex> hold(asked->lock);
        asked->reply = reply;
        asked->names = found;
        asked->done = true;
        asked->answered.notify_all();
    });
    std::unique_lock<std::mutex> wait(asked->lock);
    if (!asked->answered.wait_for(wait, std::chrono::milliseconds(limitMs), [&] { return asked->done; }))
        return {TAnswer::NotAnswering, {}, {}};
    if (names != nullptr) *names = asked->names;
    if (asked->reply.answer == TAnswer::Done && asked->names.isEmpty()) return {TAnswer::NoPrinter, {}, {}};
    return asked->reply;
}

void hand(TJob job, std::function<void(const TReply&)> done)
{
    makeReceiver();
    IPrintSystem* system = &current();
    const std::shared_ptr<TWorker> state = worker();
    post([job = std::move(job), done = std::move(done), system, state]() mutable {
        TReply reply;
        if (job.write) {
            reply = job.write(job.file);
            // What it drew from is let go here, not kept with the job.
            job.write = nullptr;
        }
        if (reply.answer == TAnswer::Done) reply = system->print(job);
        if (!job.file.isEmpty()) QFile::remove(job.file);
        std::lock_guard<std::mutex> hold(state->lock);
        if (state->receiver != nullptr)
            QMetaObject::invokeMethod(state->receiver, [done, reply] { done(reply); }, Qt::QueuedConnection);
    });
}

QString reasonText(const TReply& reply)
{
    switch (reply.answer) {
    case TAnswer::Done: return {};
    case TAnswer::NoPrinter: return qtr("No hay ninguna impresora instalada.");
    case TAnswer::PrinterGone: return qtr("La impresora %1 ya no está instalada.").arg(reply.printer);
    case TAnswer::Refused: return qtr("La impresora %1 no acepta trabajos.").arg(reply.printer);
    case TAnswer::NotAnswering: return qtr("El servicio de impresión no responde.");
    case TAnswer::Failed: return qtr("El servicio de impresión respondió: %1").arg(reply.detail);
    }
    return {};
}

QString failureText(const QString& notPrinted, const TReply& reply)
{
    if (reply.answer == TAnswer::NoPrinter) return reasonText(reply);
    return notPrinted + QLatin1Char(' ') + reasonText(reply);
}

}  // namespace printsystem

#include "platform/qt/PrintSystem.h"

#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <cups/cups.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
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

// Where a print service listens. What is still owed about a job goes to
// the service that took the job, whatever the settings say by then.
struct TService {
    QByteArray host;
    int port = 0;
};

TService serviceNow()
{
    // The print service as it is set up now (CUPS_SERVER, client.conf),
    // not as this thread first found it.
    cupsSetServer(nullptr);
    return {QByteArray(cupsServer()), ippPort()};
}

http_t* connectTo(const TService& service)
{
    http_t* http =
        httpConnect2(service.host.constData(), service.port, nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
    // Giving up is the only answer to a service that stays silent.
    if (http != nullptr) httpSetTimeout(http, kAnswerSeconds, [](http_t*, void*) { return 0; }, nullptr);
    return http;
}

class TCupsConnection {
public:
    explicit TCupsConnection(TService to = serviceNow())
        : service(std::move(to)), http(connectTo(service))
    {
    }
    ~TCupsConnection()
    {
        if (http != nullptr) httpClose(http);
    }
    TCupsConnection(const TCupsConnection&) = delete;
    TCupsConnection& operator=(const TCupsConnection&) = delete;

    const TService service;
    http_t* http;
};

// A request about one job of a queue, worded as cupsCancelJob2 words it.
ipp_t* jobRequest(ipp_op_t operation, const QByteArray& queue, int id)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.constData());
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// A job this program made, as the print service that took it knows it. A
// service killed and started again forgets a job made shortly before and
// gives its number to the next job, somebody else's: the number alone does
// not name the job. The job is made with a name of its own (job-uuid),
// which the service keeps with it and tells when asked.
struct TMadeJob {
    TService service;
    QByteArray queue;
    int id = 0;
    QByteArray uuid;
};

// Who the job of that number is now.
ipp_t* identityRequest(const TMadeJob& job)
{
    ipp_t* request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, job.queue, job.id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-uuid");
    return request;
}

// Whether the answer to identityRequest names the job itself. A service
// that keeps no name given at creation answers another: the job is then
// left as it is, never a job that may be somebody else's touched.
bool namesTheJob(ipp_t* answer, const TMadeJob& job)
{
    if (answer == nullptr || ippGetStatusCode(answer) > IPP_STATUS_OK_CONFLICTING) return false;
    ipp_attribute_t* uuid = ippFindAttribute(answer, "job-uuid", IPP_TAG_ZERO);
    const char* name = uuid != nullptr ? ippGetString(uuid, 0, nullptr) : nullptr;
    return name != nullptr && job.uuid == name;
}

// A request about a job that a print service which stopped answering still
// owes an answer to: the job's cancellation, or its letting go to print. A
// service that hangs and comes back answers what it was asked meanwhile,
// but drops a request whose asker gave up and left (it cannot tell it to go
// on), so asking once with the usual time limit loses the request. It waits
// on a connection of its own, kept open by the print thread until the
// service answers who the job of that number is, and is asked again when
// that connection breaks. Only the print thread touches these.
struct TOwed {
    ipp_op_t operation = IPP_OP_CANCEL_JOB;
    TMadeJob job;
    http_t* http = nullptr;  // asked who the job is, the answer awaited
    std::chrono::steady_clock::time_point notBefore{};
};

// Asked again no sooner after a connection broke, and looked at this often
// while the print thread has nothing else to do.
constexpr auto kAskAgainAfter = std::chrono::seconds(1);
constexpr auto kLookAgainAfter = std::chrono::milliseconds(100);

// Never destroyed: the print thread may still be at it as the program ends.
std::vector<TOwed>& owedRequests()
{
    static auto* const list = new std::vector<TOwed>();
    return *list;
}

void owe(ipp_op_t operation, const TMadeJob& job)
{
    TOwed request;
    request.operation = operation;
    request.job = job;
    owedRequests().push_back(std::move(request));
}

bool refusedToAsker(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_NOT_AUTHORIZED || status == IPP_STATUS_ERROR_FORBIDDEN;
}

// Whether the service closed the connection (it ended, and may be starting
// again): libcups would ask on a new one, of a service that told nothing.
bool closedByService(http_t* http)
{
    pollfd watched{httpGetFd(http), POLLIN | POLLRDHUP, 0};
    return watched.fd < 0 || ::poll(&watched, 1, 0) != 0;
}

// Asks what is owed, when the service has just told on the same connection
// that the job of that number is the job itself: both reach the same
// running service, as one that ends in between closes the connection
// first. A job the service no longer has, or whose number is now
// another's, is left alone: nothing is owed to it. True once settled.
bool askIfTheJob(http_t* http, ipp_t* identity, const TOwed& owed)
{
    if (!namesTheJob(identity, owed.job)) return true;
    if (closedByService(http)) return false;
    ipp_t* answer = cupsDoRequest(http, jobRequest(owed.operation, owed.job.queue, owed.job.id), "/jobs/");
    const ipp_status_t status = cupsLastError();
    ippDelete(answer);
    return answer != nullptr || refusedToAsker(status);
}

// Asked as any other request, of a service that answers now: the client
// then also proves who asks when the service wants it to. True once the
// service answered, or refused to.
bool askAnswering(const TOwed& owed)
{
    TCupsConnection connection(owed.job.service);
    if (connection.http == nullptr) return true;
    ipp_t* identity = cupsDoRequest(connection.http, identityRequest(owed.job), "/jobs/");
    const ipp_status_t status = cupsLastError();
    const bool settled = identity != nullptr ? askIfTheJob(connection.http, identity, owed) : refusedToAsker(status);
    ippDelete(identity);
    return settled;
}

// One look at an owed request, never waiting on its service; true once it
// is settled. The service is first asked who the job of that number is;
// once it tells, the request is asked of the job itself, and any answer
// settles it: a job already cancelled, finished, or not held is answered
// with an error, and there is nothing left to do. So does a service that
// can no longer be reached at all: one that is not running prints nothing,
// and a job it holds stays held when it starts again.
bool settleOwed(TOwed& owed)
{
    if (owed.http == nullptr) {
        const auto now = std::chrono::steady_clock::now();
        if (now < owed.notBefore) return false;
        owed.notBefore = now + kAskAgainAfter;
        owed.http = connectTo(owed.job.service);
        if (owed.http == nullptr) return true;
        ipp_t* request = identityRequest(owed.job);
        const http_status_t sent = cupsSendRequest(owed.http, request, "/jobs/", ippLength(request));
        ippDelete(request);
        if (sent != HTTP_STATUS_CONTINUE && sent != HTTP_STATUS_OK) {
            httpClose(owed.http);
            owed.http = nullptr;
            return false;
        }
    }
    if (httpWait(owed.http, 0) == 0) return false;
    ipp_t* identity = cupsGetResponse(owed.http, "/jobs/");
    const http_status_t status = httpGetStatus(owed.http);
    // The service said no to the connection's request (it wants to know who
    // asks, say): it answers now, and is asked the ordinary way.
    const bool settled = identity != nullptr ? askIfTheJob(owed.http, identity, owed)
                                             : status >= HTTP_STATUS_BAD_REQUEST && askAnswering(owed);
    ippDelete(identity);
    httpClose(owed.http);
    owed.http = nullptr;
    return settled;
}

void lookAtOwed()
{
    std::vector<TOwed>& owed = owedRequests();
    for (auto it = owed.begin(); it != owed.end();) it = settleOwed(*it) ? owed.erase(it) : it + 1;
}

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

// A printer stopped in the print system takes jobs and keeps them in its
// queue: nothing comes out until it is started again.
bool isStopped(const cups_dest_t& dest)
{
    const char* state = cupsGetOption("printer-state", dest.num_options, dest.options);
    return state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED;
}

QString destName(const cups_dest_t& dest)
{
    QString name = QString::fromUtf8(dest.name);
    if (dest.instance != nullptr) name += QLatin1Char('/') + QString::fromUtf8(dest.instance);
    return name;
}

enum class TDefault { Named, None, NotAnswered };

// The default printer as the print service names it now. cupsGetDests2 asks
// for it before it lists the printers and, when that request times out on a
// service that hangs for a few seconds, still lists them, none marked the
// default and no error left: a slow service read as one without a default
// printer. Asked on its own, the answer tells a printer, none at all, or
// that the service did not answer.
TDefault askDefault(http_t* http, QString& name)
{
    if (const char* asked = cupsGetDefault2(http)) {
        name = QString::fromUtf8(asked);
        return TDefault::Named;
    }
    const ipp_status_t status = cupsLastError();
    return status <= IPP_STATUS_OK_CONFLICTING || status == IPP_STATUS_ERROR_NOT_FOUND ? TDefault::None
                                                                                       : TDefault::NotAnswered;
}

class TCupsPrintSystem : public IPrintSystem {
public:
    TReply printers(QStringList& names, QStringList& stopped) override
    {
        names.clear();
        stopped.clear();
        TCupsConnection connection;
        if (connection.http == nullptr) return unreachable();
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(connection.http, &dests);
        TReply listed;
        for (int i = 0; i < count; ++i) {
            names << destName(dests[i]);
            if (isStopped(dests[i])) stopped << destName(dests[i]);
            if (dests[i].is_default != 0) listed.printer = destName(dests[i]);
        }
        cupsFreeDests(count, dests);
        if (count > 0 && listed.printer.isEmpty()) {
            QString named;
            const TDefault asked = askDefault(connection.http, named);
            if (asked == TDefault::Named && names.contains(named)) listed.printer = named;
            listed.defaultKnown = asked != TDefault::NotAnswered;
        }
        if (count > 0) return listed;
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
        const ipp_status_t listing = cupsLastError();
        const cups_dest_t* dest = nullptr;
        for (int i = 0; i < count && dest == nullptr; ++i) {
            if (job.printer.isEmpty() ? dests[i].is_default != 0 : destName(dests[i]) == job.printer) dest = &dests[i];
        }
        // None marked the default: the print service says whether there is
        // one, or that it does not answer.
        TDefault asked = TDefault::Named;
        if (dest == nullptr && job.printer.isEmpty() && count > 0) {
            QString named;
            asked = askDefault(connection.http, named);
            for (int i = 0; i < count && dest == nullptr && asked == TDefault::Named; ++i)
                if (dests[i].instance == nullptr && QString::fromUtf8(dests[i].name) == named) dest = &dests[i];
        }
        TReply reply;
        reply.printer = dest != nullptr ? destName(*dest) : job.printer;
        if (dest == nullptr) {
            cupsFreeDests(count, dests);
            if (count == 0 && listing > IPP_STATUS_OK_CONFLICTING && listing != IPP_STATUS_ERROR_NOT_FOUND)
                return failure(connection.http, job.printer);
            // With no default printer the job goes nowhere: a strip with the
            // patient's data on a printer nobody chose is worse than none.
            if (!job.printer.isEmpty()) reply.answer = TAnswer::PrinterGone;
            else if (count == 0) reply.answer = TAnswer::NoPrinter;
            else reply.answer = asked == TDefault::NotAnswered ? TAnswer::NotAnswering : TAnswer::NoDefault;
            return reply;
        }
        // Everything read off the list is taken before the list is freed:
        // the option's value lives in it.
        const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
        const bool refuses = accepting != nullptr && qstrcmp(accepting, "false") == 0;
        const bool stopped = isStopped(*dest);
        const QByteArray queue = QByteArray(dest->name);
        cupsFreeDests(count, dests);
        if (refuses) {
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
        // Held until its whole document was answered: a service that hangs
        // as the document comes and takes it whole once it is back would
        // otherwise print a job the operator was told was not printed.
        optionCount = cupsAddOption("job-hold-until", "indefinite", optionCount, &options);
        const TReply sent = sendJob(connection, queue, job, optionCount, options, reply.printer);
        cupsFreeOptions(optionCount, options);
        if (sent.answer != TAnswer::Done) return sent;
        if (stopped) reply.answer = TAnswer::Stopped;
        return reply;
    }

private:
    static bool goesOn(const TJob& job, bool letGo) { return !job.goOn || job.goOn(letGo); }

    // Makes the job under a name of its own, worded as cupsCreateJob words
    // the request; its number, or 0 (the last error says why).
    static int createJob(http_t* http, const QByteArray& queue, const QString& title, const QByteArray& uuid,
                         int optionCount, cups_option_t* options)
    {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                         queue.constData());
        ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.toUtf8().constData());
        for (const ipp_tag_t group : {IPP_TAG_OPERATION, IPP_TAG_JOB, IPP_TAG_SUBSCRIPTION})
            cupsEncodeOptions2(request, optionCount, options, group);
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr, uuid.constData());
        ipp_t* answer = cupsDoRequest(http, request, (QByteArray("/printers/") + queue).constData());
        ipp_attribute_t* number = ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER);
        const int id = number != nullptr && cupsLastError() <= IPP_STATUS_OK_CONFLICTING ? ippGetInteger(number, 0) : 0;
        ippDelete(answer);
        return id;
    }

    // Creates the job, held, and sends it its document. The job is taken
    // only once the print service answered the whole document: one that
    // hangs after it created the job leaves the document's answer out, and
    // a job told as sent then is lost when the service comes back
    // (cupsPrintFile2 gives the job's number all the same). Only then is it
    // let go to print. A job the program's end told as not printed
    // meanwhile is never let go: it goes.
    static TReply sendJob(const TCupsConnection& connection, const QByteArray& queue, const TJob& job,
                          int optionCount, cups_option_t* options, const QString& printer)
    {
        http_t* const http = connection.http;
        const TReply dropped{TAnswer::NotAnswering, printer, {}};
        if (!goesOn(job, false)) return dropped;
        QFile document(job.file);
        if (!document.open(QIODevice::ReadOnly)) return {TAnswer::Failed, printer, document.errorString()};
        const QByteArray uuid = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        const int id = createJob(http, queue, job.title, uuid, optionCount, options);
        if (id <= 0) return failure(http, printer);
        const TMadeJob made{connection.service, queue, id, uuid};
        if (!goesOn(job, false)) {
            owe(IPP_OP_CANCEL_JOB, made);
            return dropped;
        }
        const QByteArray name = QFileInfo(job.file).fileName().toUtf8();
        http_status_t status = cupsStartDocument(http, queue.constData(), id, name.constData(), CUPS_FORMAT_AUTO, 1);
        std::vector<char> chunk(64 * 1024);
        qint64 got = 0;
        while (status == HTTP_STATUS_CONTINUE && (got = document.read(chunk.data(), static_cast<qint64>(chunk.size()))) > 0)
            status = cupsWriteRequestData(http, chunk.data(), static_cast<size_t>(got));
        // Past the job's creation, a last error that still says success was
        // left by that creation: the service did not answer what came after.
        const auto unanswered = [&] {
            return cupsLastError() <= IPP_STATUS_OK_CONFLICTING ? TReply{TAnswer::NotAnswering, printer, {}}
                                                                : failure(http, printer);
        };
        TReply reply{TAnswer::Done, printer, {}};
        if (got < 0) {
            reply = {TAnswer::Failed, printer, document.errorString()};
        } else if (status != HTTP_STATUS_CONTINUE) {
            reply = unanswered();
        } else {
            ipp_t* answer = cupsGetResponse(http, (QByteArray("/printers/") + queue).constData());
            if (answer == nullptr || ippGetStatusCode(answer) > IPP_STATUS_OK_CONFLICTING) reply = unanswered();
            ippDelete(answer);
        }
        if (reply.answer == TAnswer::Done && goesOn(job, true)) return letGo(connection, made, printer);
        // A job told as not printed stays held, whatever the service does
        // with the document when it comes back; it is cancelled as soon as
        // the service answers, so it does not linger in the queue. The
        // connection is left in the middle of its request: another asks.
        owe(IPP_OP_CANCEL_JOB, made);
        return reply.answer == TAnswer::Done ? dropped : reply;
    }

    // Lets the held job, whole, go to print.
    static TReply letGo(const TCupsConnection& connection, const TMadeJob& made, const QString& printer)
    {
        ipp_t* answer = cupsDoRequest(connection.http, jobRequest(IPP_OP_RELEASE_JOB, made.queue, made.id), "/jobs/");
        const ipp_status_t status = cupsLastError();
        ippDelete(answer);
        // A job that is not held (a service that keeps no holds) prints
        // already.
        if (status <= IPP_STATUS_OK_CONFLICTING || status == IPP_STATUS_ERROR_NOT_POSSIBLE)
            return {TAnswer::Done, printer, {}};
        TReply reply = failure(connection.http, printer);
        if (answer == nullptr && reply.answer == TAnswer::NotAnswering) {
            // Whether the service took the request before it hung cannot be
            // known: the job may print when it answers again. It is asked
            // again until it answers, so that what the operator was told
            // comes true.
            owe(IPP_OP_RELEASE_JOB, made);
            return {TAnswer::MayPrintLater, printer, {}};
        }
        // Refused: held, the job never prints; it goes.
        owe(IPP_OP_CANCEL_JOB, made);
        return reply;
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
    // Calls handed over and not yet answered, for settle().
    int outstanding = 0;
    std::condition_variable settled;
    // Jobs handed over whose answer has not reached the user-interface
    // thread yet, for what is told at the program's end.
    struct TPending {
        quint64 id = 0;
        QString title;
        bool answered = false;
        TReply reply;
        // Told at the program's end: not again. Told as not printed, it is
        // never let go to print after.
        bool said = false;
        bool lettingGo = false;  // past the last moment it could be kept from printing
        // The job's PDF once written: the program's end removes it when the
        // job is left unanswered.
        QString file;
    };
    std::vector<TPending> pending;
    quint64 lastId = 0;
    // What the print thread does now, since when, and how long it drew and
    // waited on a print service since the program's end began to wait: a
    // job still unanswered then is told as held by the print service only
    // when the thread waited on it longer than it drew, never by what it
    // happened to do at the one moment the wait ended (a service that
    // answers in milliseconds is not blamed for a long drawing).
    enum class TDoing { Other, Drawing, Asking };
    TDoing doing = TDoing::Other;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration drew{}, asked{};
    // Told when a drawing ends.
    std::condition_variable drawn;
};

// Adds the time since the last change to what the thread was doing; under
// the lock.
void account(TWorker& state)
{
    const auto now = std::chrono::steady_clock::now();
    if (state.doing == TWorker::TDoing::Drawing) state.drew += now - state.since;
    if (state.doing == TWorker::TDoing::Asking) state.asked += now - state.since;
    state.since = now;
}

// Under the lock.
void setDoing(TWorker& state, TWorker::TDoing doing)
{
    account(state);
    if (state.doing == TWorker::TDoing::Drawing) state.drawn.notify_all();
    state.doing = doing;
}

void markAsking(TWorker& state, bool asking)
{
    std::lock_guard<std::mutex> hold(state.lock);
    setDoing(state, asking ? TWorker::TDoing::Asking : TWorker::TDoing::Other);
}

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
    ++state->outstanding;
    if (!state->started) {
        state->started = true;
        std::thread([state] {
            for (;;) {
                std::function<void()> next;
                {
                    std::unique_lock<std::mutex> wait(state->lock);
                    // Requests still owed by a print service are looked
                    // at between calls, and while there are none.
                    const auto ready = [&] { return !state->tasks.empty(); };
                    if (owedRequests().empty()) state->wake.wait(wait, ready);
                    else state->wake.wait_for(wait, kLookAgainAfter, ready);
                    if (ready()) {
                        next = std::move(state->tasks.front());
                        state->tasks.pop_front();
                    }
                }
                if (next) {
                    next();
                    std::lock_guard<std::mutex> done(state->lock);
                    --state->outstanding;
                    state->settled.notify_all();
                }
                if (!owedRequests().empty()) {
                    markAsking(*state, true);
                    lookAtOwed();
                    markAsking(*state, false);
                }
            }
        }).detach();
    }
    state->wake.notify_one();
}

// At the program's end: waits a while for the jobs not yet answered, then
// tells in one box what did not print, since the windows that would have
// told it are gone.
void sayUnprinted(int limitMs)
{
    const std::shared_ptr<TWorker> state = worker();
    QStringList lines, waiting, unsure;
    {
        std::unique_lock<std::mutex> wait(state->lock);
        account(*state);
        state->drew = state->asked = {};
        state->settled.wait_for(wait, std::chrono::milliseconds(limitMs), [&] {
            return std::all_of(state->pending.begin(), state->pending.end(),
                               [](const TWorker::TPending& job) { return job.answered; });
        });
        account(*state);
        const bool serviceHeld = state->asked > state->drew;
        for (TWorker::TPending& job : state->pending) {
            if (job.said || (job.answered && job.reply.answer == TAnswer::Done)) continue;
            // One still unanswered is never let go from now on, so it is
            // told as not printed, unless it is being let go already. The
            // print service held it only if the thread waited on it more
            // than it drew over the wait.
            const TReply reply = job.answered  ? job.reply
                                 : job.lettingGo ? TReply{TAnswer::MayPrintLater, {}, {}}
                                 : serviceHeld   ? TReply{TAnswer::NotAnswering, {}, {}}
                                                 : TReply{TAnswer::StillDrawing, {}, {}};
            // A job in the queue of a stopped printer prints once the
            // printer is started: told as unprinted, it would be printed
            // twice; so may one let go as the print service stopped
            // answering.
            (reply.answer == TAnswer::Stopped         ? waiting
             : reply.answer == TAnswer::MayPrintLater ? unsure
                                                      : lines)
                << (job.title.isEmpty() ? reasonText(reply) : job.title + QStringLiteral(" \u2014 ") + reasonText(reply));
            job.said = true;
        }
    }
    QStringList parts;
    if (!lines.isEmpty()) parts << qtr("Al cerrar el programa quedó sin imprimir:") + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    if (!waiting.isEmpty())
        parts << qtr("Al cerrar el programa quedó esperando en la cola de impresión:") + QLatin1Char('\n') +
                     waiting.join(QLatin1Char('\n'));
    if (!unsure.isEmpty())
        parts << qtr("Al cerrar el programa quedó a la espera del servicio de impresión:") + QLatin1Char('\n') +
                     unsure.join(QLatin1Char('\n'));
    if (!parts.isEmpty()) messages::warn(nullptr, parts.join(QStringLiteral("\n\n")));
    // A drawing under way is of a job told as not printed: it stops at its
    // next object. The application, its fonts and what the painter draws
    // with go once this returns, so the end waits for it; a drawing is this
    // program's own work and never hangs. The thread may go on waiting on a
    // print service after the program is gone: the PDFs of the jobs left
    // unanswered, with the patient's report in them, go now. None is still
    // needed: a job told as not printed never prints, and one being let go
    // was already taken whole by the service.
    QStringList files;
    {
        std::unique_lock<std::mutex> wait(state->lock);
        state->drawn.wait(wait, [&] { return state->doing != TWorker::TDoing::Drawing; });
        for (TWorker::TPending& job : state->pending) {
            if (job.answered || job.file.isEmpty()) continue;
            files << job.file;
            job.file.clear();
        }
    }
    for (const QString& file : files) QFile::remove(file);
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
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, receiver,
                     [] { sayUnprinted(kExitWaitMs); });
    state->receiver = receiver;
}

}  // namespace

void install(IPrintSystem* system) { installed = system; }

void askPrinters(std::function<void(const TReply&, const QStringList&, const QStringList&)> done)
{
    makeReceiver();
    IPrintSystem* system = &current();
    const std::shared_ptr<TWorker> state = worker();
    post([done = std::move(done), system, state] {
        QStringList names, stopped;
        markAsking(*state, true);
        TReply reply = system->printers(names, stopped);
        if (reply.answer == TAnswer::Done && names.isEmpty()) reply = {TAnswer::NoPrinter, {}, {}};
        std::lock_guard<std::mutex> hold(state->lock);
        setDoing(*state, TWorker::TDoing::Other);
        if (state->receiver == nullptr) return;
        QMetaObject::invokeMethod(
            state->receiver, [done, reply, names, stopped] { done(reply, names, stopped); }, Qt::QueuedConnection);
    });
}

bool settle(int limitMs)
{
    const std::shared_ptr<TWorker> state = worker();
    std::unique_lock<std::mutex> wait(state->lock);
    return state->settled.wait_for(wait, std::chrono::milliseconds(limitMs), [&] { return state->outstanding == 0; });
}

void hand(TJob job, std::function<void(const TReply&)> done)
{
    makeReceiver();
    IPrintSystem* system = &current();
    const std::shared_ptr<TWorker> state = worker();
    quint64 id = 0;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        id = ++state->lastId;
        state->pending.push_back({id, job.title, false, {}, false, false, {}});
    }
    const auto mine = [id](const TWorker::TPending& p) { return p.id == id; };
    job.goOn = [state, mine](bool letGo) {
        std::lock_guard<std::mutex> hold(state->lock);
        const auto it = std::find_if(state->pending.begin(), state->pending.end(), mine);
        if (it == state->pending.end()) return true;
        if (it->said) return false;
        it->lettingGo = it->lettingGo || letGo;
        return true;
    };
    post([job = std::move(job), done = std::move(done), system, state, mine]() mutable {
        TReply reply;
        bool draws = false;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            const auto it = std::find_if(state->pending.begin(), state->pending.end(), mine);
            // Told as not printed at the program's end before its turn
            // came: nothing of it is made. Else the drawing starts in the
            // same breath, so the end, which waits for a drawing to stop,
            // never finds this one about to start.
            if (it != state->pending.end() && it->said) {
                reply.answer = TAnswer::NotAnswering;
                job.write = nullptr;
            } else if (job.write) {
                setDoing(*state, TWorker::TDoing::Drawing);
                draws = true;
            }
        }
        if (draws) {
            reply = job.write(job.file, [&job] { return job.goOn(false); });
            // What it drew from is let go here, not kept with the job.
            job.write = nullptr;
            std::lock_guard<std::mutex> hold(state->lock);
            setDoing(*state, TWorker::TDoing::Other);
            const auto it = std::find_if(state->pending.begin(), state->pending.end(), mine);
            if (it != state->pending.end()) it->file = job.file;
        }
        if (reply.answer == TAnswer::Done) {
            markAsking(*state, true);
            reply = system->print(job);
        }
        if (!job.file.isEmpty()) QFile::remove(job.file);
        std::lock_guard<std::mutex> hold(state->lock);
        setDoing(*state, TWorker::TDoing::Other);
        const auto it = std::find_if(state->pending.begin(), state->pending.end(), mine);
        if (it != state->pending.end()) {
            it->answered = true;
            it->reply = reply;
            it->file.clear();
        }
        if (state->receiver == nullptr) return;
        QMetaObject::invokeMethod(
            state->receiver,
            [state, done, reply, mine] {
                bool said = false;
                {
                    std::lock_guard<std::mutex> heard(state->lock);
                    const auto it = std::find_if(state->pending.begin(), state->pending.end(), mine);
                    if (it != state->pending.end()) {
                        said = it->said;
                        state->pending.erase(it);
                    }
                }
                if (!said) done(reply);
            },
            Qt::QueuedConnection);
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
    case TAnswer::NoDefault: return qtr("No hay ninguna impresora predeterminada.");
    case TAnswer::Stopped:
        return qtr("La impresora %1 está detenida: el trabajo espera en su cola hasta que la pongan en marcha.")
            .arg(reply.printer);
    case TAnswer::MayPrintLater:
        return qtr("El servicio de impresión no responde: puede imprimirse todavía cuando vuelva a responder.");
    case TAnswer::StillDrawing:
        return qtr("El programa todavía estaba preparando sus hojas: no se envió nada a la impresora. Vuelva a "
                   "imprimirlo.");
    }
    return {};
}

QString failureText(TPaper paper, const TReply& reply)
{
    if (reply.answer == TAnswer::NoPrinter || reply.answer == TAnswer::NoDefault) return reasonText(reply);
    const bool report = paper == TPaper::Report;
    if (reply.answer == TAnswer::Stopped) {
        return (report ? qtr("El informe espera en la cola de la impresora %1, que está detenida: se imprimirá en "
                             "cuanto la pongan en marcha.")
                       : qtr("El trazado espera en la cola de la impresora %1, que está detenida: se imprimirá en "
                             "cuanto la pongan en marcha."))
            .arg(reply.printer);
    }
    if (reply.answer == TAnswer::MayPrintLater) {
        return report ? qtr("El servicio de impresión no responde: el informe puede imprimirse todavía cuando vuelva a "
                            "responder.")
                      : qtr("El servicio de impresión no responde: el trazado puede imprimirse todavía cuando vuelva a "
                            "responder.");
    }
    return (report ? qtr("No se imprimió el informe.") : qtr("No se imprimió el trazado.")) + QLatin1Char(' ') +
           reasonText(reply);
}

}  // namespace printsystem

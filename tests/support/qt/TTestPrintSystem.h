#pragma once
// A print system of the test's own, installed for its lifetime: the printers
// it has and the default one, what it answers a job, and every job it was
// handed with its PDF.
// A held print system answers nothing until it is let go, as a print
// service that hangs. A stopped printer takes its jobs and answers that they
// wait in its queue, as one stopped with cupsdisable.
#include "platform/qt/PrintSystem.h"
#include "support/qt/QtPrinters.h"

#include <QFile>
#include <QPageRanges>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <iterator>
#include <ostream>
#include <thread>
#include <vector>

namespace printsystem {

// A failed comparison names the answer, not "4-byte object <00-00 00-00>".
inline void PrintTo(TAnswer answer, std::ostream* out)
{
    const char* const names[] = {"Done", "NoPrinter", "PrinterGone", "Refused", "NotAnswering", "Failed", "NoDefault", "Stopped",
                                 "MayPrintLater", "StillDrawing"};
    const auto k = static_cast<unsigned>(answer);
    if (k < std::size(names)) *out << "TAnswer::" << names[k];
    else *out << "TAnswer(" << k << ")";
}

inline void PrintTo(const TReply& reply, std::ostream* out)
{
    PrintTo(reply.answer, out);
    *out << " printer \"" << reply.printer.toStdString() << "\" detail \"" << reply.detail.toStdString() << '"';
}

}  // namespace printsystem

class TTestPrintSystem : public printsystem::IPrintSystem {
public:
    struct TPrinted {
        printsystem::TJob job;
        QByteArray pdf;
    };

    // The first printer is the default one, unless told otherwise.
    explicit TTestPrintSystem(QStringList printers = {})
        : installed(std::move(printers)), defaultName(installed.isEmpty() ? QString() : installed.front())
    {
        printsystem::install(this);
    }
    ~TTestPrintSystem() override
    {
        letGo();
        // Every job handed over while this was installed reaches this, also
        // those still queued behind the one printing now: none may outlive
        // it.
        printsystem::settle(30000);
        std::unique_lock<std::mutex> wait(lock);
        idle.wait_for(wait, std::chrono::seconds(30), [&] { return busy == 0; });
        printsystem::install(nullptr);
    }
    TTestPrintSystem(const TTestPrintSystem&) = delete;
    TTestPrintSystem& operator=(const TTestPrintSystem&) = delete;

    // What a job is answered from now on.
    void answer(printsystem::TAnswer next, QString detail = {})
    {
        std::lock_guard<std::mutex> hold(lock);
        answered = next;
        answeredDetail = std::move(detail);
    }
    // The default printer from now on; empty: none is.
    void setDefault(QString printer)
    {
        std::lock_guard<std::mutex> hold(lock);
        defaultName = std::move(printer);
    }
    // The printer is stopped from now on (listed as such, its jobs kept).
    void stop(QString printer)
    {
        std::lock_guard<std::mutex> hold(lock);
        stopped << std::move(printer);
    }
    // The printer is started again (cupsenable): listed as running.
    void start(const QString& printer)
    {
        std::lock_guard<std::mutex> hold(lock);
        stopped.removeAll(printer);
    }
    // Every call takes this long from now on, as a slow print service.
    void slowDown(std::chrono::milliseconds each)
    {
        std::lock_guard<std::mutex> hold(lock);
        slowness = each;
    }
    // A held call is let go by itself after limit: a print wrongly made on
    // the user-interface thread then fails its test (see heldTooLong)
    // instead of hanging it, as the test's own waits cannot run meanwhile.
    void hold(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::lock_guard<std::mutex> hold(lock);
        holding = true;
        holdLimit = limit;
    }
    void letGo()
    {
        std::lock_guard<std::mutex> hold(lock);
        holding = false;
        released.notify_all();
    }
    // Jobs handed over so far, and calls that are waiting on hold now.
    std::vector<TPrinted> printed() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return jobs;
    }
    int waiting() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return held;
    }
    // Whether a held call was let go by its limit rather than by letGo.
    bool heldTooLong() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return outwaited;
    }

    printsystem::TReply printers(QStringList& names, QStringList& stoppedNames) override
    {
        const Busy running(*this);
        names = installed;
        std::lock_guard<std::mutex> hold(lock);
        stoppedNames = stopped;
        return names.isEmpty() ? printsystem::TReply{printsystem::TAnswer::NoPrinter, {}, {}}
                               : printsystem::TReply{printsystem::TAnswer::Done, defaultName, {}};
    }

    printsystem::TReply print(const printsystem::TJob& job) override
    {
        const Busy running(*this);
        // The whole document is taken first, as the print service takes it
        // before the job is let go: the program's end may remove the file
        // of a job still unanswered then.
        QFile file(job.file);
        const QByteArray pdf = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // A job the program's end told as not printed while it was held
        // here goes no further, as a print service's held job does.
        if (job.goOn && !job.goOn(true)) return {printsystem::TAnswer::NotAnswering, job.printer, {}};
        std::lock_guard<std::mutex> done(lock);
        jobs.push_back({job, pdf});
        printsystem::TReply reply;
        reply.printer = job.printer.isEmpty() ? defaultName : job.printer;
        if (installed.isEmpty()) {
            reply.answer = printsystem::TAnswer::NoPrinter;
        } else if (reply.printer.isEmpty()) {
            reply.answer = printsystem::TAnswer::NoDefault;
        } else {
            reply.answer = answered;
            reply.detail = answeredDetail;
            if (answered == printsystem::TAnswer::Done && stopped.contains(reply.printer))
                reply.answer = printsystem::TAnswer::Stopped;
        }
        return reply;
    }

    // The pages of a job's PDF (1-based) that a print service prints: it
    // picks again by the page list and odd or even pages it is told, on the
    // pages of the document it was given.
    static std::vector<int> pagesPrinted(const printsystem::TJob& job, int pdfPages)
    {
        QList<QPageRanges::Range> ranges{{1, pdfPages}};
        QByteArray set;
        for (const auto& [name, value] : job.options) {
            if (name == "page-ranges") ranges = QPageRanges::fromString(QString::fromUtf8(value)).toRangeList();
            if (name == "page-set") set = value;
        }
        std::vector<int> pages;
        for (const QPageRanges::Range& range : ranges)
            for (int page = std::max(1, range.from); page <= std::min(pdfPages, range.to); ++page)
                if (set.isEmpty() || set == "all" || (set == "odd") == (page % 2 == 1)) pages.push_back(page);
        return pages;
    }

private:
    // Counts a call while it runs, and keeps it waiting while held.
    struct Busy {
        explicit Busy(TTestPrintSystem& system) : system(system)
        {
            std::unique_lock<std::mutex> wait(system.lock);
            ++system.busy;
            ++system.held;
            if (!system.released.wait_for(wait, system.holdLimit, [&] { return !system.holding; }))
                system.outwaited = true;
            --system.held;
            const std::chrono::milliseconds slowness = system.slowness;
            wait.unlock();
            std::this_thread::sleep_for(slowness);
        }
        ~Busy()
        {
            std::lock_guard<std::mutex> hold(system.lock);
            --system.busy;
            system.idle.notify_all();
        }
        TTestPrintSystem& system;
    };

    const QStringList installed;
    QString defaultName;
    QStringList stopped;
    mutable std::mutex lock;
    std::condition_variable released, idle;
    printsystem::TAnswer answered = printsystem::TAnswer::Done;
    QString answeredDetail;
    bool holding = false;
    std::chrono::milliseconds slowness{0};
    std::chrono::milliseconds holdLimit{0};
    bool outwaited = false;
    int busy = 0;
    int held = 0;
    std::vector<TPrinted> jobs;
};

#pragma once
// A print system of the test's own, installed for its lifetime: the printers
// it has, what it answers a job, and every job it was handed with its PDF.
// A held print system answers nothing until it is let go, as a print
// service that hangs.
#include "platform/qt/PrintSystem.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

class TTestPrintSystem : public printsystem::IPrintSystem {
public:
    struct TPrinted {
        printsystem::TJob job;
        QByteArray pdf;
    };

    explicit TTestPrintSystem(QStringList printers = {}) : installed(std::move(printers))
    {
        printsystem::install(this);
    }
    ~TTestPrintSystem() override
    {
        letGo();
        // A job still on the print system's thread must not outlive this.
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

    printsystem::TReply printers(QStringList& names) override
    {
        const Busy running(*this);
        names = installed;
        return names.isEmpty() ? printsystem::TReply{printsystem::TAnswer::NoPrinter, {}, {}} : printsystem::TReply{};
    }

    printsystem::TReply print(const printsystem::TJob& job) override
    {
        const Busy running(*this);
        QFile file(job.file);
        const QByteArray pdf = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        std::lock_guard<std::mutex> done(lock);
        jobs.push_back({job, pdf});
        printsystem::TReply reply;
        reply.printer = job.printer.isEmpty() ? (installed.isEmpty() ? QString() : installed.front()) : job.printer;
        if (installed.isEmpty()) {
            reply.answer = printsystem::TAnswer::NoPrinter;
        } else {
            reply.answer = answered;
            reply.detail = answeredDetail;
        }
        return reply;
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
    mutable std::mutex lock;
    std::condition_variable released, idle;
    printsystem::TAnswer answered = printsystem::TAnswer::Done;
    QString answeredDetail;
    bool holding = false;
    std::chrono::milliseconds holdLimit{0};
    bool outwaited = false;
    int busy = 0;
    int held = 0;
    std::vector<TPrinted> jobs;
};

#pragma once
// The print system (CUPS): which printers there are, and a finished PDF
// handed to one of them. A print service that is stopped answers at once,
// but one that hangs keeps a caller waiting for a minute or more, so the
// program never asks it anything on the user-interface thread: every call
// runs on a thread of its own, and the interface either waits for the
// answer a few seconds at most (askPrinters) or hears it later (hand).
//
// Tests install a print system of their own, or point CUPS_SERVER at a
// socket of their choosing.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace printsystem {

enum class TAnswer {
    Done,          // printers listed, or the job taken
    NoPrinter,     // no printer installed (no default printer to print on)
    PrinterGone,   // the printer chosen is no longer installed
    Refused,       // the printer does not accept jobs
    NotAnswering,  // the print service cannot be reached or does not answer in time
    Failed,        // the print service said no for another reason (detail)
};

struct TReply {
    TAnswer answer = TAnswer::Done;
    QString printer;  // the printer the job went to, or was meant for
    QString detail;   // the print service's own words when it failed otherwise
};

struct TJob {
    QString printer;  // empty: the default printer
    QString title;    // the job's name in the print queue
    QString file;     // a finished PDF; removed once the print system answered
    int copies = 1;
    bool collate = false;
    // Further options as the print dialog chose them (CUPS names and values).
    QList<QPair<QByteArray, QByteArray>> options;
    // When set, writes the PDF and names it in file on the print system's
    // thread just before the job is handed over, so the interface never
    // waits for the drawing; what it answers when it fails is the job's
    // answer.
    std::function<TReply(QString& file)> write;
};

class IPrintSystem {
public:
    virtual ~IPrintSystem() = default;
    // Both may block; they are only called on a thread of their own, never
    // two at once.
    virtual TReply printers(QStringList& names) = 0;
    virtual TReply print(const TJob& job) = 0;
};

// nullptr puts back CUPS.
void install(IPrintSystem* system);

// What the user-interface thread waits at most for the list of printers.
constexpr int kAnswerLimitMs = 5000;

// The printers, asked on a thread of their own; a print service that has
// not answered within limitMs counts as not answering. NoPrinter when none
// is installed.
TReply askPrinters(QStringList* names = nullptr, int limitMs = kAnswerLimitMs);

// Hands the job over on a thread of its own and returns at once (a job
// with a writer is written there first); done runs later on the
// user-interface thread with the answer (the job's file is gone by then).
// Jobs are handed over one after the other, in order.
void hand(TJob job, std::function<void(const TReply&)> done);

// Why a print did not happen, for the operator (empty when it did).
QString reasonText(const TReply& reply);
// What the operator is told of a print that did not happen: notPrinted
// ("No se imprimió el informe.") and why; a machine without printers is
// told as such alone.
QString failureText(const QString& notPrinted, const TReply& reply);

}  // namespace printsystem

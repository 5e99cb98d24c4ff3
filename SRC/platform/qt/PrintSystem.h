#pragma once
// The print system (CUPS): which printers there are, and a finished PDF
// handed to one of them. A print service that is stopped answers at once,
// but one that hangs keeps a caller waiting for a minute or more, so the
// program never asks it anything on the user-interface thread: every call
// runs on a thread of its own, and the interface hears the answer later.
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
    NoDefault,     // printers installed, but none is the default one
    // The job was taken, but the printer is stopped in the print system
    // (cupsdisable, or stopped by the print service when it failed): the
    // job waits in its queue until somebody starts the printer again.
    Stopped,
    // The whole document was taken, and the print service stopped
    // answering as the job was let go to print: it prints once the service
    // answers again, unless the service lost the request on its way.
    MayPrintLater,
    // Told at the program's end only: this program had not finished drawing
    // the job's sheets, so nothing of it reached the print service.
    StillDrawing,
};

struct TReply {
    TAnswer answer = TAnswer::Done;
    // The printer the job went to, or was meant for; of a list of printers,
    // the default one (empty when there is none).
    QString printer;
    QString detail;   // the print service's own words when it failed otherwise
    // Of a list of printers: false when the print service listed them but
    // did not say in time which is the default (printer is then empty),
    // which is no machine without a default printer: ask again.
    bool defaultKnown = true;
};

struct TJob {
    QString printer;  // empty: the default printer
    QString title;    // the job's name in the print queue
    // A finished PDF; removed once the print system answered, or at the
    // program's end when the job is left unanswered (it holds the patient's
    // report, and the print thread may never come back to it).
    QString file;
    int copies = 1;
    bool collate = false;
    // Further options as the print dialog chose them (CUPS names and values).
    QList<QPair<QByteArray, QByteArray>> options;
    // When set, writes the PDF and names it in file on the print system's
    // thread just before the job is handed over, so the interface never
    // waits for the drawing; what it answers when it fails is the job's
    // answer. It asks goOn between its drawing steps: false once the
    // program's end told the job as not printed, and the program waits for
    // the drawing to stop before it ends; it then stops at once, removes
    // what it wrote and answers StillDrawing.
    std::function<TReply(QString& file, const std::function<bool()>& goOn)> write;
    // Asked on the print system's thread as the job goes on: false once the
    // program's end has told the operator that the job was not printed, and
    // the job must then never print. Asked with letGo true at the last
    // moment the job can still be kept from printing: after a true answer
    // then, it may print whatever the print service does next. hand() sets
    // it; unset, the job always goes on.
    std::function<bool(bool letGo)> goOn;
};

class IPrintSystem {
public:
    virtual ~IPrintSystem() = default;
    // Both may block; they are only called on a thread of their own, never
    // two at once. The printers listed, and of them those stopped. A job
    // for the default printer when there is none is answered NoDefault:
    // nobody chose the printer it would go to; when the print service did
    // not say in time which it is, NotAnswering.
    virtual TReply printers(QStringList& names, QStringList& stopped) = 0;
    virtual TReply print(const TJob& job) = 0;
};

// nullptr puts back CUPS.
void install(IPrintSystem* system);

// How long the print dialog waits for the list of printers before it says
// that the print service does not answer (a list that comes later is still
// shown).
constexpr int kAnswerLimitMs = 5000;

// Asks for the printers on the print system's thread, after the jobs handed
// over before, and returns at once; done runs later on the user-interface
// thread with the answer, the printers and those of them that are stopped
// (NoPrinter when none is installed; the reply names the default printer).
void askPrinters(std::function<void(const TReply&, const QStringList&, const QStringList&)> done);

// Hands the job over on a thread of its own and returns at once (a job
// with a writer is written there first); done runs later on the
// user-interface thread with the answer (the job's file is gone by then).
// Jobs are handed over one after the other, in order.
void hand(TJob job, std::function<void(const TReply&)> done);

// Waits until every call handed to the print system so far has been
// answered, limitMs at most; false when some has not.
bool settle(int limitMs);

// What the program waits at its end for jobs not yet answered. Jobs still
// unanswered then, and those whose failure nobody heard, are told in one
// box as the program closes.
// A job is held in the print service's queue until its whole document was
// answered, so one said not printed cannot print by itself; its
// cancellation is kept on the print thread until the service answers it.
// The end does not wait for that: a service that hangs would hold it for
// as long as it hangs, and the job it was meant for stays held, unprinted,
// when the program is gone. A job still unanswered at the end is told as
// not printed and is from then on never let go to print, even if the
// service answers while the box is open; one already being let go is told
// as one that may still print. Its cause is what the print thread did over
// the wait: the print service when the thread waited on it longer than it
// drew; else the thread was still drawing sheets (the job's own or those
// of a job before it), and that is what is said. Once the box is answered,
// the program waits for a drawing still under way to stop (the print
// thread's painter must not outlive what it draws with), and removes the
// files of the jobs left unanswered.
constexpr int kExitWaitMs = 8000;

// Why a print did not happen, for the operator (empty when it did).
QString reasonText(const TReply& reply);

// What was printed, as the operator is told of it.
enum class TPaper { Report, Strip };

// What the operator is told of a print that did not happen: that the paper
// was not printed ("No se imprimió el informe.") and why; a machine
// without printers, or without a default printer, is told as such alone.
// A job that waits in the queue of a stopped printer was printed all the
// same, once the printer starts: it is told as waiting, never as not
// printed, so nobody prints it again; nor is one that may still print when
// the print service answers again.
QString failureText(TPaper paper, const TReply& reply);

}  // namespace printsystem

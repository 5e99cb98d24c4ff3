#pragma once
// What both report forms share: their templates in the program's
// resources, the placeholder swap, the letterhead pictures read once per
// build, and the switch into the report language while a template is
// translated (and, for the stress test report, prepared).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class TfrMemoView;
class TfrPage;
class TfrReport;
class TfrView;

namespace reportforms {

// Registers the drawn report objects, the PDF export filter and the report
// view of the study window. Called at start-up; a later call registers
// the report view again (over any other registered under its name).
void registerReportForms();

// A fresh copy of a template of the program: "ergo13", "ergo12" or "ecg".
std::unique_ptr<TfrReport> loadTemplate(const char* name);

// Hides the memo and puts an object of className named newName in its
// place (band, bounds and frame of the memo) on page pageIndex. Returns
// the new object; nullptr (nothing changed) when no memo has that name.
TfrView* replaceMemoByView(TfrReport& report, int pageIndex, const QString& memoName, const QString& className,
                           const QString& newName);

// The institution's logo and signature as the reports print them: each
// file read once per build. A file that cannot be read gives one warning
// text; the picture is then left out.
// Lowers the memo's font by half points, down to minimumPoints, until the
// longest of the lines (the memo's text once its variables are filled in)
// fits its width: a letterhead line in a narrow box then prints whole
// instead of being cut at the frame.
void fitFontToWidth(TfrMemoView& memo, const QStringList& lines, double minimumPoints);

// A row of boxes side by side, left to right: captions, which need room
// for their text, and values (need 0), which keep their width.
struct TRowBox {
    int x = 0;
    int width = 0;
    double need = 0;  // report units the caption's text takes, gaps included
};
struct TRowFit {
    std::vector<int> x;
    std::vector<int> width;
    double scale = 1;  // of the row's font sizes; 1 when the boxes grew instead
};
// A caption wider than its box gets the room it needs and pushes the boxes
// after it to the right, as long as the row still ends by `limit`;
// otherwise the boxes stay and the whole row's font is scaled down by the
// one factor that lets every caption fit, so its texts keep one size.
TRowFit fitRow(const std::vector<TRowBox>& boxes, int limit);

// fitRow on memos of one row (left to right; a memo without brackets is a
// caption), ending by `limit`: their bounds, or the font of all of them
// lowered by half points to one size, never below minimumPoints.
void fitCaptionRow(const std::vector<TfrMemoView*>& row, int limit, double minimumPoints);

// The part of a picture's box above a caption that lies over its lower
// part (the doctor's name under a signature), so a line drawn at the foot
// of the picture does not strike through the caption; the box unchanged
// when the caption is elsewhere. Boxes are x, y, width, height.
struct TBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const TBox&) const = default;
};
TBox boxAboveCaption(const TBox& picture, const TBox& caption);

struct TLetterheadPictures {
    QString logoPath;
    QString signPath;
    bool printSign = false;
    QByteArray logo;   // empty: none (or unreadable)
    QByteArray sign;
    QStringList warnings;

    // Reads institution/logo, institution/sign and institution/printSign.
    void load();
    // Shows the collected warnings to the operator, once.
    void warnOnce();
    // Fills a picture object of the templates by its name: "PictureLogo",
    // "CardLogo", "PictureSign". False for any other object.
    bool fill(TfrView& view) const;
};

// The language reports are written in: language/report, or the current one
// when that is empty.
std::string reportLanguage();

// Prepares the report in the report language on a thread of its own (see
// workAside); the screen keeps painting meanwhile. The prepared report's
// exceptions reach the caller.
void prepareAside(TfrReport& report);

// Switches to the report language (language/report; empty keeps the
// current one) and the text domain "ErgoReport"; restores both, domain
// first, when destroyed, also when an exception leaves the scope.
class TReportLanguage {
public:
    TReportLanguage();
    ~TReportLanguage();
    TReportLanguage(const TReportLanguage&) = delete;
    TReportLanguage& operator=(const TReportLanguage&) = delete;

private:
    std::string language;
    std::string domain;
};

}  // namespace reportforms

#pragma once
// Lays a report template out into sheets.
//
// Bands print one under another from the top margin, whatever the gaps
// between them in the design; a hidden band takes no room. On each sheet
// the page header prints at the top and the page footer ends at the bottom
// margin; the report title prints once before everything else. A master
// header prints before the first record of the data that follows it (again
// on every sheet that data continues on, when it repeats); a master data
// band prints once per record of its dataset, or once without one. Block
// rule: when the data band that follows a data band with a dataset has
// none, that band and every later band of the page print as one block per
// record of the first band's dataset. A band that does not fit above the
// footer starts a new sheet (page header, repeating header); a band that
// may break and is taller than a whole sheet is split between objects.
// A stretching band takes the height its stretching objects need (their
// offset plus their content) and at least its design height; when it grows,
// its stretching objects reach down to its bottom.
//
// Cross-tab: the objects of master bands that lie in the cross data column
// print once per record of the cross dataset, column after column; columns
// that do not fit before the right margin continue on further sheets from
// the left margin, with the whole vertical layout again; the cross header
// column and the other objects of those bands print with the first columns
// only.
//
// Objects outside every band print once, at their design place, on the
// first sheet of their page; a page without bands prints as one sheet. A
// stretching rich text outside the bands that its box cannot hold keeps the
// lines that fit there and goes on, at its own left and width, on further
// sheets after the page's others. A page header or footer that leaves out
// the first sheet heads (closes) only the sheets after it.
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"

#include <memory>
#include <vector>

class TfrPreparer {
public:
    TfrPreparer(const TfrReport& report, std::vector<std::unique_ptr<TfrPreparedPage>>& sheets);
    void run();

private:
    struct TBandCopy {
        int height = 0;
        std::vector<std::unique_ptr<TfrView>> objects;  // y relative to the band's top
    };
    struct TColumns {
        TfrBand* crossData = nullptr;
        TfrBand* crossHeader = nullptr;
        TfrUserDataset* dataset = nullptr;
        int first = 0;   // first record printed by this group
        int count = 0;   // columns in this group (all when no cross data)
        int x = 0;       // x of the group's first column
        bool firstGroup = true;
    };

    void preparePage(int pageIndex);
    void layoutBody(const TColumns& columns);
    void runData(const std::vector<TfrBand*>& block, TfrUserDataset* dataset, const std::vector<TfrBand*>& headers);
    void printBand(TfrBand& band);
    // Band-relative limits on the current sheet, from the cursor: where a
    // growing rich text of the band must end, and whether the band fits.
    int textLimit(const TfrView& view, const TBandCopy& copy) const;
    bool fitsHere(const TfrBand& band, const TBandCopy& copy) const;
    bool startsHere(const TBandCopy& copy) const;
    // top: where the band would print on the current sheet; the handler sees
    // its objects there (an object may size itself from its place on the sheet).
    TBandCopy copyBand(TfrBand& band, int top);
    std::unique_ptr<TfrView> copyObject(const TfrView& source, int dx, int dy);
    void place(TBandCopy& copy, int top);
    void placeObject(std::unique_ptr<TfrView> view);
    void startSheet();
    void finishSheet();
    void fillEngineVariables(TfrView& view) const;
    int bodyBottom() const;
    bool printsHere(const TfrBand* band) const;
    void continueStandingTexts();

    const TfrReport& report;
    std::vector<std::unique_ptr<TfrPreparedPage>>& sheets;

    TfrPage* page = nullptr;
    int pageIndex = 0;
    TfrBand* title = nullptr;
    TfrBand* pageHeader = nullptr;
    TfrBand* pageFooter = nullptr;
    std::vector<TfrBand*> body;
    TColumns columns;

    TfrPreparedPage* sheet = nullptr;
    int cursor = 0;
    bool bodyEmpty = true;      // nothing of the body printed on this sheet yet
    std::vector<QRect> standing;  // objects outside the bands on this sheet
    bool titlePending = false;
    bool firstSheetOfPage = true;
    bool onFirstSheet = true;   // the sheet being filled is its page's first
    std::vector<std::unique_ptr<TfrRichView>> continuing;  // rests of standing texts
    TfrBand* repeatingHeader = nullptr;
    QString dateText;
    QString timeText;
};

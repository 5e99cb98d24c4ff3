#pragma once
// A band: a horizontal strip of a page that prints once (report title,
// master header), at the top or bottom of every sheet (page header and
// footer) or once per record of its dataset (master data); or, for cross
// bands, a vertical column (cross header) and a column repeated once per
// record of its dataset (cross data) across the master bands.
//
// Its y and height are its design position and height on the page (for
// cross bands x and width); its objects are the page objects whose band()
// it is.
#include "reports/engine/TfrView.h"

enum class TfrBandType { ReportTitle, PageHeader, PageFooter, MasterHeader, MasterData, CrossHeader, CrossData };

class TfrBand : public TfrView {
public:
    explicit TfrBand(TfrBandType type = TfrBandType::MasterData) : kind(type) {}

    QString className() const override { return QStringLiteral("TfrBandView"); }
    int objectType() const override { return kTypeBand; }

    TfrBandType bandType() const { return kind; }
    void setBandType(TfrBandType type) { kind = type; }
    bool isCross() const { return kind == TfrBandType::CrossHeader || kind == TfrBandType::CrossData; }

    // The name of the user dataset it iterates; empty for none.
    const QString& dataset() const { return datasetName; }
    void setDataset(const QString& name) { datasetName = name; }

    // A band that does not fit on the rest of a sheet and is taller than a
    // whole sheet may be split across sheets; one that holds a growing rich
    // text starts where it stands and goes on on the next sheets (see
    // TfrPreparer).
    bool canBreak() const { return breaking; }
    void setCanBreak(bool on) { breaking = on; }

    // A master header printed again at the top of every sheet its data
    // continues on.
    bool repeatsOnEveryPage() const { return repeating; }
    void setRepeatsOnEveryPage(bool on) { repeating = on; }

    // A page header or footer that leaves out the first sheet of its page:
    // it heads (or closes) only the sheets a page goes on to, such as the
    // rest of a long conclusion.
    bool printsOnFirstSheet() const { return onFirstSheet; }
    void setPrintsOnFirstSheet(bool on) { onFirstSheet = on; }

    void assign(const TfrView& source) override;

private:
    TfrBandType kind;
    QString datasetName;
    bool breaking = false;
    bool repeating = false;
    bool onFirstSheet = true;
};

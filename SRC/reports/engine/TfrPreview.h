#pragma once
// The preview of a prepared report: one page (or two side by side) on a
// grey desk, zoomed by percent (100 % is the paper's real size on this
// screen), to the whole page, to the page width, or two pages at once;
// navigation by page; printing through the print dialog.
#include <QAbstractScrollArea>
#include <QImage>

class TfrReport;

class TfrPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class TMode { Percent, WholePage, PageWidth, TwoPages };

    explicit TfrPreview(QWidget* parent = nullptr);

    // Shows the prepared sheets of report (not owned; nullptr shows none).
    // Call again after the report is prepared anew.
    void setReport(TfrReport* report);
    TfrReport* report() const { return shown; }

    int pageCount() const;
    // 0-based; out-of-range values are clamped.
    int currentPage() const { return current; }
    void setCurrentPage(int page);
    void first() { setCurrentPage(0); }
    void prev() { setCurrentPage(current - 1); }
    void next() { setCurrentPage(current + 1); }
    void last() { setCurrentPage(pageCount() - 1); }

    // The zoom in percent; in the fitting modes the percent they came to.
    double zoom() const;
    void setZoom(double percent);
    TMode mode() const { return zoomMode; }
    void wholePage() { setMode(TMode::WholePage); }
    void pageWidth() { setMode(TMode::PageWidth); }
    void twoPages() { setMode(TMode::TwoPages); }

    // The print dialog, then the chosen pages (see frprint::printWithDialog).
    bool print();

    // Where page index lies in the viewport, in pixels (empty when not shown).
    QRect pageRect(int index) const;

signals:
    void pageChanged(int page);
    void zoomChanged(double percent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void setMode(TMode mode);
    void relayout();
    // Pixels per tenth of a millimetre of paper at the current zoom.
    double pixelsPerTenth() const;
    QSize pageSize(int index) const;
    QSize contentSize() const;
    const QImage& pageImage(int index) const;

    static constexpr int kDesk = 10;  // grey space around the pages, pixels

    TfrReport* shown = nullptr;
    int current = 0;
    TMode zoomMode = TMode::WholePage;
    double percent = 100.0;
    mutable QImage cache[2];
    mutable int cachePage[2] = {-1, -1};
};

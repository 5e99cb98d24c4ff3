/*
 * Shows the study's averaged beats as a grid, one row per lead and one column per shown protocol
 * stage, each cell painted by TCellPainter, beside a TAverageBeatBox that draws the current cell's
 * beat on ECG paper with twelve movable calipers and thirteen measurements taken from them. The
 * averages signal holds one segment of windowSeconds per stage, so stage k starts at k *
 * windowSeconds, which averagedBeat reads. A change of current cell or of a caliper position
 * reruns computeMeasurements and repaints the box. Mouse moves in the box pick a caliper by
 * distance and drag it. buildColumns must run before retranslate, which titles the columns it
 * made.
 */
#include "review/TFrameAverageView.h"

#include "displays/LabelPlacement.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/qt/Colors.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "review/ViewSupport.h"
#include "signal/TChannel.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor kLightGrid(0xE0, 0xE0, 0xE0);
const QColor kDotGrid(0xC0, 0xC0, 0xC0);
// Least pixels between two caliper labels in one row.
constexpr int kCaliperLabelGap = 4;

// A default caliper: label, position in seconds from the start of the beat window, and color code.
struct TCursorSpec {
    const char* label;
    double position;
    int color;
};
const TCursorSpec kCursors[12] = {
    {"Pi", 0.10, clBlue},   {"Pf", 0.20, clBlue},     {"P", 0.15, clNavy},  {"QRSi", 0.25, clLime},
    {"QRSf", 0.35, clLime}, {"R", 0.30, clGreen},     {"Ti", 0.40, clRed},  {"Tf", 0.50, clRed},
    {"T", 0.45, clMaroon},  {"ISO", 0.22, clOlive},   {"J", 0.36, clOlive}, {"ST = J + 80", 0.44, clOlive}};
// Indices into kCursors and cursors; setCursorGroup relies on this order, with Pi..T the wave
// calipers (0..8) and ISO..ST the ST ones (9..11).
enum { cPi, cPf, cP, cQRSi, cQRSf, cR, cTi, cTf, cT, cISO, cJ, cST };

// Name and unit of each measurement, indexed as in computeMeasurements; drawMeasurements passes
// both through qtr.
const char* const kMeasureNames[13][2] = {
    {"Dur. P", "seg."},  {"Seg. PR", "seg."}, {"Int. PR", "seg."},      {"Int. QRS", "seg."}, {"Seg. ST", "seg."},
    {"Nivel ST", "mm."}, {"Pend. ST", "mm/seg."}, {"Dur. T", "seg."},   {"Int. ST", "seg."},  {"Int. QT", "seg."},
    {"Amp. P", "mm."},   {"Amp. R", "mm."},    {"Amp. T", "mm."}};

// Paints every data cell through the view's own drawing.
class TCellPainter : public QStyledItemDelegate {
public:
    explicit TCellPainter(TFrameAverageView* view) : QStyledItemDelegate(view), view(view) {}
    // Paints white, the paper grid and, for a column inside stageOfColumn, the averaged beat of
    // the cell's lead and stage; no item text is drawn, so the table needs no items.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->fillRect(option.rect, Qt::white);
        // One pixel off the right and bottom so grid lines and the focus frame stay inside the
        // cell.
        const QRect area = option.rect.adjusted(0, 0, -1, -1);
        painter->setClipRect(option.rect);
        TFrameAverageView::drawPaperGrid(*painter, area);
        const std::vector<int>& stages = view->columnStages();
        if (index.column() < static_cast<int>(stages.size()))
            view->drawBeat(*painter, area, view->averagedBeat(index.row(), stages[index.column()]));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(area.adjusted(1, 1, -1, -1));
        }
        painter->restore();
    }

private:
    TFrameAverageView* view;
};

}  // namespace

TFrameAverageView::TFrameAverageView(QWidget* owner, TErgoStudy* study) : TFrameStudyView(owner, study)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ActionZoomIn = new QAction("+", this);
    ActionZoomIn->setObjectName("ActionZoomIn");
    ActionZoomOut = new QAction("-", this);
    ActionZoomOut->setObjectName("ActionZoomOut");
    ToolBar1->addAction(ActionZoomIn);
    ToolBar1->addAction(ActionZoomOut);
    ToolBar1->addSeparator();
    Label1 = new QLabel(ToolBar1);
    Label1->setObjectName("Label1");
    ToolBar1->addWidget(Label1);
    // A QButtonGroup is exclusive by default, so only one of the three caliper filters is checked
    // at a time.
    auto* group = new QButtonGroup(this);
    auto button = [ToolBar1, group](const char* name, bool down) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setChecked(down);
        group->addButton(b);
        ToolBar1->addWidget(b);
        return b;
    };
    btCursorsAll = button("btCursorsAll", true);
    btCursorsWave = button("btCursorsWave", false);
    btCursorsST = button("btCursorsST", false);
    layout->addWidget(ToolBar1);

    auto* Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    grid = new QTableWidget(Splitter1);
    grid->setObjectName("grid");
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate draws every cell; the default row and column sizes below are the starting point
    // for the zoom steps.
    grid->setItemDelegate(new TCellPainter(this));
    grid->verticalHeader()->setDefaultSectionSize(120);
    grid->horizontalHeader()->setDefaultSectionSize(80);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setFixedHeight(20);
    grid->verticalHeader()->setFixedWidth(30);
    grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->setStyleSheet("QHeaderView::section { background: #E0E0E0; border: 0px; border-right: 1px solid #b0b0b0;"
                        " border-bottom: 1px solid #b0b0b0; padding-left: 5px; }");
    grid->setMinimumWidth(305);
    pbAverageBeat = new TAverageBeatBox(this, Splitter1);
    pbAverageBeat->setObjectName("pbAverageBeat");
    Splitter1->addWidget(grid);
    Splitter1->addWidget(pbAverageBeat);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1, 1);

    // Read before buildColumns, which uses it to limit the rows.
    showCM5 = reviewviews::configFlag("show/CM5");
    // Calipers and measurement names are set up before anything that draws or measures them.
    for (int i = 0; i < 12; ++i) {
        cursors[i].visible = true;
        cursors[i].position = kCursors[i].position;
        cursors[i].color = kCursors[i].color;
        cursors[i].label = QString::fromUtf8(kCursors[i].label);
    }
    for (int i = 0; i < 13; ++i) {
        measurements[i].name = kMeasureNames[i][0];
        measurements[i].units = kMeasureNames[i][1];
    }
    buildColumns();
    retranslate();
    // Set before the signals are connected, so computeMeasurements is called directly afterwards.
    if (grid->rowCount() > 0 && grid->columnCount() > 0) grid->setCurrentCell(0, 0);
    computeMeasurements();

    connect(grid, &QTableWidget::currentCellChanged, this, [this] { gridClick(); });
    connect(btCursorsAll, &QToolButton::clicked, this, [this] { btCursorsAllClick(); });
    connect(btCursorsWave, &QToolButton::clicked, this, [this] { btCursorsWaveClick(); });
    connect(btCursorsST, &QToolButton::clicked, this, [this] { btCursorsSTClick(); });
    connect(ActionZoomIn, &QAction::triggered, this, [this] { ActionZoomInExecute(); });
    connect(ActionZoomOut, &QAction::triggered, this, [this] { ActionZoomOutExecute(); });
}

void TFrameAverageView::buildColumns()
{
    // With no protocol, no stages or no averages, stageOfColumn stays empty and the grid is not
    // resized.
    stageOfColumn.clear();
    TErgoProtocol* protocol = study->protocol;
    if (!protocol || protocol->getStageCount() == 0 || !study->averages) return;
    const bool ramp = protocol->getMode() == TErgoProtocol::RAMP;
    // A ramp with stages 0..4 and stage 2 hidden maps columns 0..3 to stages 0, 1, 3, 4, so column
    // 2 reads the segment at 3 * windowSeconds.
    for (int k = 0; k < protocol->getStageCount(); ++k) {
        // Each column keeps its own stage, so a ramp's hidden stages never
        // shift the segments of the stages shown after them.
        if (ramp && !protocol->getStage(k)->getStageVisible()) continue;
        stageOfColumn.push_back(k);
    }
    int rows = study->averages->getChannelCount();
    // Without show/CM5 the rows stop at twelve, leaving out any channel past the twelfth.
    if (!showCM5 && rows > 12) rows = 12;
    grid->setRowCount(rows);
    grid->setColumnCount(static_cast<int>(stageOfColumn.size()));
    QStringList leads;
    // Lead names come from study->signal's channels; a row index means the same lead in both
    // signals.
    for (int r = 0; r < rows; ++r) leads << QString::fromUtf8(study->signal->getChannel(r)->getName());
    grid->setVerticalHeaderLabels(leads);
}

void TFrameAverageView::retranslate()
{
    Label1->setText(qtr("Cursores"));
    btCursorsAll->setText(qtr("Todos"));
    btCursorsWave->setText(qtr("Ondas"));
    btCursorsST->setText("ST");
    stageTitles.clear();
    // Reset each call so retranslating does not keep counting on.
    restStageCount = exerciseStageCount = recoveryStageCount = 0;
    TErgoProtocol* protocol = study->protocol;
    if (!protocol) return;
    const bool ramp = protocol->getMode() == TErgoProtocol::RAMP;
    // Stages are numbered per phase in column order: REST, EXERCISE, EXERCISE, RECOVERY give "1º
    // Reposo", "1º Esfuerzo", "2º Esfuerzo", "1º Recuperación"; a ramp shows the name alone, and
    // any phase other than REST or EXERCISE counts as recovery.
    for (int k : stageOfColumn) {
        const int phase = protocol->getStage(k)->getPhase();
        QString name;
        int number = 0;
        if (phase == TErgoProtocolStage::REST) {
            name = qtr("Reposo");
            number = ++restStageCount;
        } else if (phase == TErgoProtocolStage::EXERCISE) {
            name = qtr("Esfuerzo");
            number = ++exerciseStageCount;
        } else {
            name = qtr("Recuperación");
            number = ++recoveryStageCount;
        }
        stageTitles.push_back(ramp ? name : QString::asprintf("%dº ", number) + name);
    }
    QStringList titles;
    for (const QString& t : stageTitles) titles << t;
    grid->setHorizontalHeaderLabels(titles);
}

std::vector<double> TFrameAverageView::averagedBeat(int lead, int stage) const
{
    TSignal* averages = study->averages;
    // Empty for missing averages, a lead out of range, or stage -1 (no current column).
    if (!averages || lead < 0 || lead >= averages->getChannelCount() || stage < 0) return {};
    // Both the length and the start are converted with study->signal's sample rate.
    const int n = study->signal->timeToSample(windowSeconds);
    const int first = study->signal->timeToSample(stage * windowSeconds);
    std::vector<double> values(std::max(0, n), 0.0);
    if (n <= 0) return values;
    // Past the samples stored (a stage that ended without a segment) the
    // beat reads as zeros, a flat line.
    const int available = std::clamp(averages->getSampleCount() - first, 0, n);
    if (available > 0) averages->getSamples(lead, first, available, values.data());
    return values;
}

int TFrameAverageView::currentLead() const
{
    // -1 with no current cell, which makes averagedBeat return an empty beat.
    return grid->currentRow();
}

int TFrameAverageView::currentStage() const
{
    const int c = grid->currentColumn();
    // The column is mapped through stageOfColumn, since hidden ramp stages leave gaps.
    return c >= 0 && c < static_cast<int>(stageOfColumn.size()) ? stageOfColumn[c] : -1;
}

void TFrameAverageView::setCurrentCell(int lead, int column)
{
    grid->setCurrentCell(lead, column);
    // Called directly so measurements update even when the cell is unchanged and no
    // currentCellChanged fires.
    gridClick();
}

void TFrameAverageView::gridClick()
{
    computeMeasurements();
    pbAverageBeat->update();
}

void TFrameAverageView::computeMeasurements()
{
    // Intervals come from caliper positions alone, in seconds, so they hold even with no beat: the
    // defaults give Dur. P = 0.20 - 0.10 = 0.10 and Int. QRS = 0.35 - 0.25 = 0.10.
    auto pos = [this](int c) { return cursors[c].position; };
    measurements[0].value = pos(cPf) - pos(cPi);
    measurements[1].value = pos(cQRSi) - pos(cPf);
    measurements[2].value = pos(cQRSi) - pos(cPi);
    measurements[3].value = pos(cQRSf) - pos(cQRSi);
    measurements[4].value = pos(cTi) - pos(cQRSf);
    measurements[7].value = pos(cTf) - pos(cTi);
    measurements[8].value = pos(cTf) - pos(cQRSf);
    measurements[9].value = pos(cTf) - pos(cQRSi);
    const std::vector<double> a = averagedBeat(currentLead(), currentStage());
    // The amplitude measurements (5, 6, 10, 11, 12) need a beat and read 0 without one.
    if (a.empty()) {
        for (int i : {5, 6, 10, 11, 12}) measurements[i].value = 0;
        return;
    }
    const int last = static_cast<int>(a.size()) - 1;
    // A caliper's time becomes a sample index clamped into the beat, so a caliper past its end
    // reads the last sample.
    auto idx = [&](int c) { return std::clamp(study->signal->timeToSample(pos(c)), 0, last); };
    // k turns sample units into the mm of the unit column through the signal's LSB.
    const double k = 10.0 * study->signal->getLsb();
    measurements[5].value = (a[idx(cST)] - a[idx(cISO)]) * k;
    // The slope is taken only when ST lies right of J, which avoids a zero or negative span; with
    // the defaults the span is 0.44 - 0.36 = 0.08 s.
    measurements[6].value = idx(cST) > idx(cJ) ? (a[idx(cST)] - a[idx(cJ)]) * k /
                                                     study->signal->sampleToTime(idx(cST) - idx(cJ))
                                               : 0.0;
    // Peak minus the midpoint of the wave's ends, each truncated toward zero first: peak 120.7
    // with ends 10 and 21 gives 120 - trunc(15.5) = 105, times k.
    auto amplitude = [&](int peak, int from, int to) {
        return k * (std::trunc(a[idx(peak)]) - std::trunc((a[idx(from)] + a[idx(to)]) * 0.5));
    };
    measurements[10].value = amplitude(cP, cPi, cPf);
    measurements[11].value = amplitude(cR, cQRSi, cQRSf);
    measurements[12].value = amplitude(cT, cTi, cTf);
}

void TFrameAverageView::drawPaperGrid(QPainter& painter, const QRect& area)
{
    const int w = area.width();
    const int h = area.height();
    // big is the pixel width of 0.2 s, one large square; below 10 px nothing is drawn.
    const double big = (w / windowSeconds) * 0.2;
    if (big < 10 || w <= 0 || h <= 0) return;
    const double small = big / 5;
    painter.save();
    // From 50 px the small squares (big / 5) are dotted lines, from 20 to 50 px they are dots,
    // below 20 px only large squares show; with w = 500 px and a 1 s window, big = 100 and small =
    // 20.
    if (big >= 50) {
        painter.setPen(QPen(kLightGrid, 1, Qt::DotLine));
        for (double x = 0; x < w; x += small) {
            // Positions build up as doubles and are rounded to the nearest pixel, so spacing does
            // not drift across the cell.
            const int px = area.left() + static_cast<int>(std::floor(x + 0.5));
            painter.drawLine(px, area.top(), px, area.bottom());
        }
        for (double y = 0; y < h; y += small) {
            const int py = area.top() + static_cast<int>(std::floor(y + 0.5));
            painter.drawLine(area.left(), py, area.right(), py);
        }
    } else if (big >= 20) {
        painter.setPen(kDotGrid);
        for (double x = 0; x < w; x += small)
            for (double y = 0; y < h; y += small)
                painter.drawPoint(area.left() + static_cast<int>(std::floor(x + 0.5)),
                                  area.top() + static_cast<int>(std::floor(y + 0.5)));
    }
    painter.setPen(QPen(toQColor(clSilver), 1, Qt::SolidLine));
    for (double x = 0; x < w; x += big) {
        const int px = area.left() + static_cast<int>(std::floor(x + 0.5));
        painter.drawLine(px, area.top(), px, area.bottom());
    }
    // Rows use the same step as columns, so squares stay square.
    for (double y = 0; y < h; y += big) {
        const int py = area.top() + static_cast<int>(std::floor(y + 0.5));
        painter.drawLine(area.left(), py, area.right(), py);
    }
    painter.restore();
}

void TFrameAverageView::drawBeat(QPainter& painter, const QRect& area, const std::vector<double>& beat) const
{
    const int n = static_cast<int>(beat.size());
    const int w = area.width();
    const int h = area.height();
    if (n == 0 || w <= 0 || h <= 0) return;
    const double big = (w / windowSeconds) * 0.2;
    // Each sample is scaled by 2 * big * gain and shifted right by the averages' resolution bits,
    // clamped to 0..62 so the shift stays defined.
    const double gain = study->signal->getGainMax() - study->signal->getGainMin();
    const int bits = std::clamp(study->averages->getResolution(), 0, 62);
    // Positive values go up from mid-height.
    const int baseline = area.top() + h / 2;
    QPolygon line(n);
    for (int i = 0; i < n; ++i) {
        // The clamps keep the double-to-integer conversion and the final int in range for extreme
        // values.
        const double scaled = std::clamp(std::trunc(2 * big * gain * beat[i]), -9.0e18, 9.0e18);
        const long long dy = static_cast<long long>(scaled) >> bits;
        const long long y = std::clamp<long long>(baseline - dy, -100000, 100000);
        // The 64-bit product keeps w * i from overflowing before the division by n.
        line[i] = QPoint(area.left() + static_cast<int>((static_cast<long long>(w) * i) / n), static_cast<int>(y));
    }
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    // Antialiasing and the thicker pen apply only above 200 px, so small grid cells stay crisp.
    painter.setRenderHint(QPainter::Antialiasing, w > 200);
    painter.setPen(QPen(Qt::black, w > 200 ? 1.6 : 1.0));
    painter.drawPolyline(line);
    painter.restore();
}

void TFrameAverageView::drawCursors(QPainter& painter, const QRect& area)
{
    // Truncated milliseconds of positions kept in binary: 0.44 - 0.40 is a
    // hair under 0.04 and must still read 40.
    const double ms = (cursors[cST].position - cursors[cJ].position) * 1000;
    // ST's label follows the current J to ST gap on every paint.
    cursors[cST].label = QString::asprintf("ST = J + %i", static_cast<int>(ms + (ms < 0 ? -1e-6 : 1e-6)));
    const int w = area.width();
    const int h = area.height();
    painter.save();
    for (int i = 0; i < 12; ++i) {
        const TAverageCursor& c = cursors[i];
        if (!c.visible) continue;
        // The same time-to-pixel mapping as cursorLabelBoxes and averageBeatMouseMove, so a line,
        // its label and its hit area agree.
        const int x = area.left() + static_cast<int>(w * c.position / windowSeconds);
        // The selected caliper's line is 2 px wide.
        painter.setPen(QPen(toQColor(c.color), i == selectedCursor ? 2 : 1));
        painter.drawLine(x, area.top() + h, x, area.top());
    }
    // The labels go on after every line, each on the paper's white, so no
    // caliper's line runs through another's label.
    const std::array<QRect, 12> boxes = cursorLabelBoxes(area, painter.font());
    for (int i = 0; i < 12; ++i) {
        const TAverageCursor& c = cursors[i];
        if (!c.visible) continue;
        // Bold for the selected caliper, as measured in cursorLabelBoxes, so the white box fits
        // the text.
        QFont font = painter.font();
        font.setBold(i == selectedCursor);
        painter.setFont(font);
        painter.fillRect(boxes[i], Qt::white);
        painter.setPen(toQColor(c.color));
        painter.drawText(boxes[i].left(), boxes[i].top() + QFontMetrics(font).ascent(), c.label);
    }
    painter.restore();
}

// Measures each visible label in the font it is drawn with and hands its x and width to
// placeCaliperLabels, which returns a left edge and row in the same order; shown maps them back to
// caliper indices, and hidden calipers keep an empty QRect.
std::array<QRect, 12> TFrameAverageView::cursorLabelBoxes(const QRect& area, const QFont& font) const
{
    const int w = area.width();
    const int h = area.height();
    QFont regular = font;
    regular.setBold(false);
    QFont bold = regular;
    bold.setBold(true);
    const QFontMetrics regularMetrics(regular);
    const QFontMetrics boldMetrics(bold);
    std::vector<int> shown;
    std::vector<labelplace::TCaliper> calipers;
    for (int i = 0; i < 12; ++i) {
        const TAverageCursor& c = cursors[i];
        if (!c.visible) continue;
        const int x = area.left() + static_cast<int>(w * c.position / windowSeconds);
        const QFontMetrics& metrics = i == selectedCursor ? boldMetrics : regularMetrics;
        shown.push_back(i);
        calipers.push_back({x, metrics.horizontalAdvance(c.label)});
    }
    // Calipers close together stack their labels upwards from the bottom row
    // rather than write one over the other ("ISO" over "QRSi"), and a label
    // goes to the side of its line that no other line crosses ("ST = J + 80"
    // crossed by T's line reads "STi= J + 80").
    const int rowHeight = std::max({regularMetrics.height(), boldMetrics.height(), 1});
    // Rows that fit between the top and the bottom row at h - 20: with h = 300 and rows of 15 px,
    // 280 / 15 + 1 = 19.
    const int maxRows = std::max(1, (h - 20) / rowHeight + 1);
    const std::vector<labelplace::TCaliperLabel> places =
        labelplace::placeCaliperLabels(calipers, area.left(), area.left() + w, kCaliperLabelGap, maxRows);
    std::array<QRect, 12> boxes{};
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const int i = shown[k];
        const int height = (i == selectedCursor ? boldMetrics : regularMetrics).height();
        // Row 0 sits at h - 20 from the top; each higher row is rowHeight above it.
        boxes[i] = QRect(places[k].left, area.top() + h - 20 - places[k].row * rowHeight, calipers[k].width, height);
    }
    return boxes;
}

void TFrameAverageView::drawMeasurements(QPainter& painter, const QRect& area) const
{
    const int right = area.right();
    const int top = area.top();
    painter.save();
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(QPoint(right - 160, top + 5), QPoint(right - 5, top + 210)), 5, 5);
    QFont regular = painter.font();
    QFont bold = regular;
    bold.setBold(true);
    const int ascent = QFontMetrics(regular).ascent();
    for (int i = 0; i < 13; ++i) {
        const int y = top + 10 + 15 * i + ascent;
        painter.setFont(bold);
        painter.drawText(right - 155, y, qtr(kMeasureNames[i][0]));
        painter.setFont(regular);
        painter.drawText(right - 90, y, formatUserFixed(measurements[i].value, 3) + " " + qtr(kMeasureNames[i][1]));
    }
    painter.restore();
}

void TFrameAverageView::drawAverageBeat(QPainter& painter, const QRect& area)
{
    // Without columns nothing is drawn and the image keeps its window-color fill.
    if (stageOfColumn.empty()) return;
    // Layer order: paper, beat, caliper lines and labels, then the measurement box on top.
    painter.fillRect(area, Qt::white);
    drawPaperGrid(painter, area);
    drawBeat(painter, area, averagedBeat(currentLead(), currentStage()));
    drawCursors(painter, area);
    drawMeasurements(painter, area);
}

void TFrameAverageView::setCursorPosition(int index, double seconds)
{
    // Out-of-range indices are ignored; the position itself is not limited here.
    if (index < 0 || index >= 12) return;
    cursors[index].position = seconds;
    computeMeasurements();
    pbAverageBeat->update();
}

void TFrameAverageView::averageBeatMouseMove(int x, bool leftButton)
{
    // At least 1 so the pixel-to-time divisions never divide by zero.
    const int width = std::max(1, pbAverageBeat->width());
    // Dragging maps x, clamped to the box, into 0..windowSeconds: x = 200 in a 400 px box puts the
    // caliper at half the window; a drag with no caliper selected changes nothing.
    if (leftButton && selectedCursor >= 0) {
        x = std::clamp(x, 0, width - 1);
        setCursorPosition(selectedCursor, x * windowSeconds / width);
    } else if (!leftButton) {
        int found = -1;
        for (int i = 0; i < 12 && found < 0; ++i) {
            const int cx = static_cast<int>(width * cursors[i].position / windowSeconds);
            if (cursors[i].visible && std::abs(cx - x) < 4) found = i;
        }
        if (found != selectedCursor) {
            selectedCursor = found;
            pbAverageBeat->update();
        }
    }
    pbAverageBeat->setCursor(selectedCursor >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void TFrameAverageView::setCursorGroup(int first, int last)
{
    // The range is inclusive at both ends.
    for (int i = 0; i < 12; ++i) cursors[i].visible = i >= first && i <= last;
    pbAverageBeat->update();
}

void TFrameAverageView::btCursorsAllClick()
{
    setCursorGroup(0, 11);
}

void TFrameAverageView::btCursorsWaveClick()
{
    setCursorGroup(cPi, cT);
}

void TFrameAverageView::btCursorsSTClick()
{
    setCursorGroup(cISO, cST);
}

void TFrameAverageView::ActionZoomInExecute()
{
    QHeaderView* rows = grid->verticalHeader();
    QHeaderView* columns = grid->horizontalHeader();
    // Rows grow by 30 and columns by 20 while rows are under 240 px: 120, 150, 180, 210, 240, then
    // no further.
    if (rows->defaultSectionSize() < 240) {
        rows->setDefaultSectionSize(rows->defaultSectionSize() + 30);
        columns->setDefaultSectionSize(columns->defaultSectionSize() + 20);
    }
}

void TFrameAverageView::ActionZoomOutExecute()
{
    QHeaderView* rows = grid->verticalHeader();
    QHeaderView* columns = grid->horizontalHeader();
    // The reverse steps, stopping at 60 px rows.
    if (rows->defaultSectionSize() > 60) {
        rows->setDefaultSectionSize(rows->defaultSectionSize() - 30);
        columns->setDefaultSectionSize(columns->defaultSectionSize() - 20);
    }
}

TAverageBeatBox::TAverageBeatBox(TFrameAverageView* view, QWidget* parent) : QWidget(parent), view(view)
{
    // Mouse tracking sends moves without a button too, which drives hover selection.
    setMouseTracking(true);
    setMinimumWidth(200);
}

void TAverageBeatBox::paintEvent(QPaintEvent*)
{
    // Drawn off-screen and copied in one piece, so a dragged caliper does
    // not flicker.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(palette().window().color());
    {
        QPainter painter(&image);
        painter.setFont(font());
        view->drawAverageBeat(painter, QRect(0, 0, width(), height()));
    }
    QPainter(this).drawImage(0, 0, image);
}

void TAverageBeatBox::mouseMoveEvent(QMouseEvent* event)
{
    // buttons() & LeftButton becomes the bool that decides between dragging and hovering.
    view->averageBeatMouseMove(static_cast<int>(event->position().x()), event->buttons() & Qt::LeftButton);
}

void TAverageBeatBox::mousePressEvent(QMouseEvent* event)
{
    // A press always runs as a hover, so it selects the caliper under the pointer before any drag.
    view->averageBeatMouseMove(static_cast<int>(event->position().x()), false);
}

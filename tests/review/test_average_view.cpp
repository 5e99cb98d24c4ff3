// The averaged beats view over the recorded demo study: its grid of leads
// and stages, the measurements of its calipers against the averaged beats
// stored on disk, and, in ramp protocols, each column drawing the stage it
// is titled with even when earlier stages are hidden.
#include "RecordingFixture.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/i18n/Translation.h"
#include "review/TFrameAverageView.h"
#include "review/ViewSupport.h"
#include "platform/qt/Colors.h"
#include "signal/TRawFileSignal.h"
#include "support/Built.h"
#include "support/qt/Pixels.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <utility>

using recordingtest::TRecordingFixture;

namespace {

class AverageView : public TRecordingFixture {
protected:
    TFrameAverageView* averages() const { return view<TFrameAverageView>("averages"); }

    // The stored averaged beat of a lead at a stage, read from the file.
    std::vector<double> onDisk(int lead, int stage) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "/%08d.averages", studyId);
        std::ifstream file(databaseFolder + name, std::ios::binary);
        const int channels = study->signal->getChannelCount();
        const int rate = study->signal->getSamplingRate();
        const int n = static_cast<int>(0.8 * rate + 0.5);
        const int first = static_cast<int>(stage * 0.8 * rate + 0.5);
        std::vector<double> out(n, 0.0);
        for (int i = 0; i < n; ++i) {
            file.seekg((static_cast<std::streamoff>(first + i) * channels + lead) * 2);
            unsigned char bytes[2] = {0, 0};
            if (!file.read(reinterpret_cast<char*>(bytes), 2)) break;
            out[i] = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
        }
        return out;
    }
};

TEST_F(AverageView, grid_holdsALeadPerRowAndAStagePerColumnWithTitlesPerPhase)
{
    TErgoProtocol* protocol = study->protocol;
    EXPECT_EQ(averages()->grid->rowCount(), 12);
    ASSERT_EQ(averages()->grid->columnCount(), protocol->getStageCount());
    int counts[3] = {0, 0, 0};
    const char* names[3] = {"Reposo", "Esfuerzo", "Recuperación"};
    for (int k = 0; k < protocol->getStageCount(); ++k) {
        const int phase = protocol->getStage(k)->getPhase();
        EXPECT_EQ(averages()->stageTitles[k], QString("%1º %2").arg(++counts[phase]).arg(names[phase]));
        EXPECT_EQ(averages()->grid->horizontalHeaderItem(k)->text(), averages()->stageTitles[k]);
    }
    EXPECT_EQ(averages()->grid->verticalHeaderItem(10)->text(), "V5");
}

TEST_F(AverageView, measurements_matchTheAveragedBeatsOnDisk)
{
    TFrameAverageView* v = averages();
    // The initial calipers: the intervals are their distances.
    const double intervals[][2] = {{0, 0.100}, {1, 0.050}, {2, 0.150}, {3, 0.100}, {4, 0.050},
                                   {7, 0.100}, {8, 0.150}, {9, 0.250}};
    for (const auto& [i, value] : intervals) EXPECT_NEAR(v->measurements[int(i)].value, value, 1e-9) << i;

    const int stages = study->protocol->getStageCount();
    for (const auto& [lead, column] : {std::pair{10, stages / 2}, std::pair{1, 0}, std::pair{7, stages - 2}}) {
        SCOPED_TRACE(lead);
        v->setCurrentCell(lead, column);
        const std::vector<double> a = onDisk(lead, column);
        ASSERT_EQ(v->averagedBeat(lead, column), a);
        const int rate = study->signal->getSamplingRate();
        auto at = [&](double seconds) { return a[std::min<int>(static_cast<int>(rate * seconds + 0.5), a.size() - 1)]; };
        const double k = 10 * study->signal->getLsb();
        EXPECT_NEAR(v->measurements[5].value, (at(0.44) - at(0.22)) * k, 1e-9);  // Nivel ST
        const double dt = (static_cast<int>(rate * 0.44 + 0.5) - static_cast<int>(rate * 0.36 + 0.5)) / double(rate);
        EXPECT_NEAR(v->measurements[6].value, (at(0.44) - at(0.36)) * k / dt, 1e-9);  // Pend. ST
        EXPECT_NEAR(v->measurements[11].value,
                    k * (std::trunc(at(0.30)) - std::trunc((at(0.25) + at(0.35)) * 0.5)), 1e-9);  // Amp. R
        EXPECT_NE(v->measurements[11].value, 0.0);  // the demo's beats are really there
    }
}

TEST_F(AverageView, calipers_relabelClampAndGiveNoSlopeBeforeJ)
{
    TFrameAverageView* v = averages();
    form->showView("averages");
    QImage image(600, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    v->drawAverageBeat(painter, image.rect());
    EXPECT_EQ(v->cursors[11].label, "ST = J + 80");
    v->setCursorPosition(10, 0.40);
    v->drawAverageBeat(painter, image.rect());
    EXPECT_EQ(v->cursors[11].label, "ST = J + 40");
    v->setCursorPosition(10, 0.46);
    EXPECT_EQ(v->measurements[6].value, 0.0);

    // Dragging past either edge stops at the first or last pixel column.
    const int width = v->pbAverageBeat->width();
    const int x = static_cast<int>(width * v->cursors[5].position / 0.8);
    v->averageBeatMouseMove(x, false);
    ASSERT_EQ(v->selectedCursor, 5);
    v->averageBeatMouseMove(width + 50, true);
    EXPECT_DOUBLE_EQ(v->cursors[5].position, (width - 1) * 0.8 / width);
    v->averageBeatMouseMove(-30, true);
    EXPECT_DOUBLE_EQ(v->cursors[5].position, 0.0);

    v->btCursorsSTClick();
    EXPECT_FALSE(v->cursors[0].visible);
    EXPECT_TRUE(v->cursors[9].visible);
    v->btCursorsWaveClick();
    EXPECT_TRUE(v->cursors[8].visible);
    EXPECT_FALSE(v->cursors[11].visible);
}

// Every caliper label reads whole: calipers close together ("ISO", "QRSi",
// "R") stack their labels instead of writing one over the other, and no
// other caliper's line runs through a label ("ST = J + 80" crossed by T's
// line reads "STi= J + 80") where a side of its own line is clear. Checked
// in the picture at the boxes the view gives, at several widths and with a
// selected (bold) caliper: each label's text pixels are all there, and every
// line runs unbroken up to the edges of the labels over it, so a label laid
// over a line shows as a break in the line.
TEST_F(AverageView, caliperLabels_readWholeNeitherOverlappedNorCrossed)
{
    TFrameAverageView* v = averages();
    form->showView("averages");
    const QFont font = v->pbAverageBeat->font();
    struct Case {
        int width;
        int selected;
    };
    for (const Case& c : {Case{480, -1}, Case{640, -1}, Case{640, 11}, Case{900, 3}}) {
        SCOPED_TRACE(c.width);
        v->selectedCursor = c.selected;
        QImage image(c.width, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(font);
            v->drawAverageBeat(painter, image.rect());
        }
        const std::array<QRect, 12> boxes = v->cursorLabelBoxes(image.rect(), font);
        std::array<int, 12> lineX{};
        for (int i = 0; i < 12; ++i)
            lineX[i] = static_cast<int>(c.width * v->cursors[i].position / TFrameAverageView::windowSeconds);
        const auto underALabel = [&](int x, int y) {
            return std::any_of(boxes.begin(), boxes.end(), [&](const QRect& box) { return box.contains(x, y); });
        };
        int labelsTop = image.height();
        int labelsBottom = 0;
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(v->cursors[i].label.toStdString());
            ASSERT_TRUE(v->cursors[i].visible);
            labelsTop = std::min(labelsTop, boxes[i].top());
            labelsBottom = std::max(labelsBottom, boxes[i].bottom());
            QFont own = font;
            own.setBold(i == c.selected);
            const QColor colour = toQColor(v->cursors[i].color);
            EXPECT_TRUE(textDrawnAt(image, boxes[i].topLeft(), v->cursors[i].label, own, colour));
            // Either side of the line, as far from it as the label stands.
            const int width = boxes[i].width();
            const int gap = lineX[i] < boxes[i].left() ? boxes[i].left() - lineX[i] : lineX[i] - boxes[i].right() - 1;
            bool rightClear = lineX[i] + gap + width <= c.width;
            bool leftClear = lineX[i] - gap - width >= 0;
            for (int j = 0; j < 12; ++j) {
                if (j == i) continue;
                EXPECT_FALSE(boxes[i].intersects(boxes[j])) << "meets " << v->cursors[j].label.toStdString();
                rightClear = rightClear && (lineX[j] < lineX[i] + gap || lineX[j] >= lineX[i] + gap + width);
                leftClear = leftClear && (lineX[j] < lineX[i] - gap - width || lineX[j] >= lineX[i] - gap);
            }
            if (rightClear || leftClear) {
                for (int j = 0; j < 12; ++j)
                    EXPECT_TRUE(j == i || lineX[j] < boxes[i].left() || lineX[j] > boxes[i].right())
                        << "crossed by " << v->cursors[j].label.toStdString();
            }
        }
        // Over the rows of the labels each line is there wherever no label
        // stands: it reaches the edges of a label laid over it.
        for (int j = 0; j < 12; ++j) {
            SCOPED_TRACE(v->cursors[j].label.toStdString());
            for (int y = labelsTop - 1; y <= labelsBottom + 1; ++y) {
                if (underALabel(lineX[j], y)) continue;
                ASSERT_TRUE(colorsNear(image.pixelColor(lineX[j], y), toQColor(v->cursors[j].color), 8))
                    << "the line is cut at " << lineX[j] << "," << y;
            }
        }
    }
    v->selectedCursor = -1;
}

// The measurement box names the ST level and slope in the operator's
// language, each name ending before its value begins.
TEST_F(AverageView, measurementBox_namesTheSTMeasuresInTheProgramsLanguage)
{
    ASSERT_BUILT(built::catalogue("pt"));
    TFrameAverageView* v = averages();
    form->showView("averages");
    const QFont font = v->pbAverageBeat->font();
    QFont bold = font;
    bold.setBold(true);
    const struct {
        const char* language;
        const char* level;
        const char* slope;
    } cases[] = {{"es", "Nivel ST", "Pend. ST"},
                 {"en", "ST level", "ST slope"},
                 {"it", "Livello ST", "Pend. ST"},
                 {"pt", "Nível ST", "Incl. ST"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(font);
            v->drawAverageBeat(painter, image.rect());
        }
        // Rows 5 and 6 of the box: names from 155 px left of its right edge,
        // values from 90 px.
        // Each name is compared pixel for pixel with the same words drawn
        // alone: an accent's few grey pixels tell "Nível" from "Nivel".
        const int right = image.rect().right();
        const QFontMetrics metrics(bold);
        for (const auto& [row, name] : {std::pair{5, c.level}, std::pair{6, c.slope}}) {
            const QString text = QString::fromUtf8(name);
            const QRect box(right - 155, 10 + 15 * row, metrics.horizontalAdvance(text), metrics.height());
            QImage alone(box.size(), QImage::Format_RGB32);
            alone.fill(Qt::white);
            {
                QPainter painter(&alone);
                painter.setFont(bold);
                painter.drawText(0, QFontMetrics(font).ascent(), text);
            }
            EXPECT_TRUE(image.copy(box) == alone) << name;
            EXPECT_LT(box.right(), right - 90) << name << " runs into its value";
        }
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

TEST_F(AverageView, zoom_staysBetweenSixtyAndTwoHundredFortyPixelRows)
{
    TFrameAverageView* v = averages();
    for (int i = 0; i < 10; ++i) v->ActionZoomInExecute();
    EXPECT_EQ(v->grid->verticalHeader()->defaultSectionSize(), 240);
    EXPECT_EQ(v->grid->horizontalHeader()->defaultSectionSize(), 160);
    for (int i = 0; i < 10; ++i) v->ActionZoomOutExecute();
    EXPECT_EQ(v->grid->verticalHeader()->defaultSectionSize(), 60);
    EXPECT_EQ(v->grid->horizontalHeader()->defaultSectionSize(), 40);
}

TEST_F(AverageView, rampProtocol_eachColumnDrawsTheSegmentOfItsOwnStage)
{
    // The same recording run as a ramp whose first exercise steps were not
    // shown: the stages listed after them keep their own segments.
    TErgoProtocol* protocol = study->protocol;
    ASSERT_GE(protocol->getStageCount(), 5);
    protocol->setMode(TErgoProtocol::RAMP);
    protocol->getStage(1)->setStageVisible(false);
    protocol->getStage(2)->setStageVisible(false);
    TFrameAverageView ramp(nullptr, study);
    ASSERT_EQ(ramp.grid->columnCount(), protocol->getStageCount() - 2);
    EXPECT_EQ(ramp.columnStages()[1], 3);
    EXPECT_EQ(ramp.stageTitles[1], protocol->getStage(3)->getPhase() == TErgoProtocolStage::EXERCISE ? "Esfuerzo"
                                                                                                     : "Reposo");
    ramp.setCurrentCell(10, 1);
    EXPECT_EQ(ramp.currentStage(), 3);
    EXPECT_EQ(ramp.averagedBeat(10, ramp.currentStage()), onDisk(10, 3));
    EXPECT_NE(onDisk(10, 3), onDisk(10, 1));
    // The measurements follow the same segment.
    const std::vector<double> a = onDisk(10, 3);
    const int rate = study->signal->getSamplingRate();
    const double k = 10 * study->signal->getLsb();
    EXPECT_NEAR(ramp.measurements[5].value,
                (a[static_cast<int>(rate * 0.44 + 0.5)] - a[static_cast<int>(rate * 0.22 + 0.5)]) * k, 1e-9);
}

TEST_F(AverageView, refreshAfterABeatEdit_changesNothingShown)
{
    averages()->setCurrentCell(10, 2);
    const double before = averages()->measurements[11].value;
    study->deleteBeat(30);
    averages()->refresh();
    EXPECT_EQ(averages()->measurements[11].value, before);
}

}  // namespace

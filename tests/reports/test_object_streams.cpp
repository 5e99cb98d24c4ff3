// The drawn report objects as the engine keeps them: created by class name,
// copied, saved into prepared pages and loaded back byte for byte, and
// refusing streams whose counts could not be real.
#include "ObjectFixtures.h"

#include "platform/base/Errors.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/objects/ReportObjects.h"
#include "reports/objects/TfrEcgView.h"
#include "reports/objects/TfrFullDisclosureView.h"
#include "reports/objects/TfrHistogramView.h"
#include "reports/objects/TfrMinMaxTrendView.h"
#include "reports/objects/TfrPlot3DView.h"
#include "reports/objects/TfrPlotView.h"
#include "reports/objects/TfrSignalView.h"
#include "reports/objects/TfrSingleBeatView.h"
#include "reports/objects/TfrTrendView.h"
#include "signal/LittleEndian.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Each loop over these names runs its check once for every one of the nine classes.
const char* const kClasses[] = {"TfrTrendView",     "TfrMinMaxTrendView", "TfrSignalView",
                                "TfrFullDisclosureView", "TfrSingleBeatView", "TfrHistogramView",
                                "TfrPlotView",      "TfrPlot3DView",      "TfrEcgView"};

class ReportObjectStreams : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so frCreateObject finds every class by name in all
    // of them.
    static void SetUpTestSuite() { registerReportObjects(); }
};

// Creates the object by name and hands it out as T, or returns null if it is not a T.
template <typename T>
std::unique_ptr<T> make(const char* className)
{
    std::unique_ptr<TfrView> view = frCreateObject(TfrView::kTypeAddIn, className);
    T* typed = dynamic_cast<T*>(view.get());
    if (!typed) return nullptr;
    // Released only after the cast succeeded: on failure view still owns and deletes the object,
    // and on success the returned pointer is its only owner.
    view.release();
    return std::unique_ptr<T>(typed);
}

// Two leads of three samples give six values. 32767 is the largest 16-bit sample, and each mark
// carries two doubles.
void fillStrip(TEcgStripView& strip)
{
    strip.leadCount = 2;
    strip.sampleCount = 3;
    strip.samples = {1, -2, 3, 400, -500, 32767};
    strip.marks = {{1.25, 0.8}, {2.05, 0.81}};
    strip.samplingRate = 250;
    strip.resolution = 10;
    strip.gainMin = -2;
    strip.gainMax = 2;
    strip.leadNames = {"II", "aVF"};
    strip.startTime = 12.5;
    strip.viewTime = 7.2;
    strip.baselineOffset = -3;
    strip.amplitude = 2;
    strip.signalStart = 45000.5;
}

// Every class filled with data of its own, so a round trip shows that each
// field travels.
std::unique_ptr<TfrView> filled(const std::string& name)
{
    // The first cast that matches fills that class's fields. Every other field keeps what creation
    // gave it, so all nine classes differ from their defaults.
    std::unique_ptr<TfrView> view = frCreateObject(TfrView::kTypeAddIn, QString::fromStdString(name));
    view->setName(QStringLiteral("Graphic"));
    view->setBounds(10, 20, 300, 150);
    if (auto* v = dynamic_cast<TfrTrendView*>(view.get())) {
        v->times = {0.001, 0.002, 0.003};
        v->values = {70, 95.5, 120};
        v->setTimeLimits(0, 0.004);
        v->setValueLimits(50, 150);
        v->setNumberFormat("0");
        // The accented title makes the byte-exact round trip carry a character outside ASCII.
        v->title = "Frecuencia cardíaca";
        v->color = 0x0000FF;
        v->style = 1;
    } else if (auto* v = dynamic_cast<TfrMinMaxTrendView*>(view.get())) {
        v->times = {0.001, 0.002};
        v->firstValues = {80, 85};
        v->secondValues = {120, 160};
        v->setValueLimits(0, 300);
        v->setScaleInterval(60 / 86400.0, 50);
    } else if (auto* v = dynamic_cast<TfrSignalView*>(view.get())) {
        fillStrip(*v);
        v->twoColumns = true;
    } else if (auto* v = dynamic_cast<TfrEcgView*>(view.get())) {
        fillStrip(*v);
        v->singleColumn = true;
        v->showTimes = false;
        v->showCalibration = false;
    } else if (auto* v = dynamic_cast<TfrFullDisclosureView*>(view.get())) {
        v->leadCount = 1;
        v->sampleCount = 4;
        v->samples = {5, -6, 7, -8};
        v->samplingRate = 250;
        v->resolution = 10;
        v->startTime = 300;
        v->setLineCount(20);
        v->setAmplitude(3);
    } else if (auto* v = dynamic_cast<TfrSingleBeatView*>(view.get())) {
        const double beat[] = {0, 10.5, 200, -30};
        v->setBeat(beat, 4, 250, 10, -2, 2, 1);
    } else if (auto* v = dynamic_cast<TfrHistogramView*>(view.get())) {
        v->bins = {1, 2, 4};
        v->xMax = 3;
        v->color = 0x0000FF;
    } else if (auto* v = dynamic_cast<TfrPlotView*>(view.get())) {
        v->xValues = {0, 1};
        v->yValues = {2, 3};
        v->xFormat = "hh:nn";
        v->style = 1;
    } else if (auto* v = dynamic_cast<TfrPlot3DView*>(view.get())) {
        v->xValues = {0, 1, 2};
        v->yValues = {0, 1};
        v->zValues = {1, 2, 3, 4, 5, 6};
        v->zFormat = "0.00";
    }
    return view;
}

// The stream after the engine's part of the object.
QByteArray ownPart(const TfrView& view)
{
    // Calling TfrView::saveToStream qualified skips the class's override, so base holds only the
    // engine's part. Its length is the offset where the class's own fields start in the full save.
    TfrStream base;
    view.TfrView::saveToStream(base);
    return fixture::saved(view).mid(base.data().size());
}

// Appends exactly four bytes, in the order le::putI32 lays them out.
void putI32(QByteArray& bytes, std::int32_t v)
{
    unsigned char b[4];
    le::putI32(b, v);
    bytes.append(reinterpret_cast<const char*>(b), 4);
}

void putDouble(QByteArray& bytes, double v)
{
    // memcpy reads the double's bit pattern. Writing the low 32 bits and then the high 32 bits,
    // each through putI32, gives all eight bytes in little-endian order.
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putI32(bytes, static_cast<std::int32_t>(bits));
    putI32(bytes, static_cast<std::int32_t>(bits >> 32));
}

void putText(QByteArray& bytes, const char* text, int width)
{
    // A fixed-width field: the text followed by zeros up to width, so "BPM" in 40 is 3 bytes and
    // 37 zeros.
    QByteArray field(width, '\0');
    std::memcpy(field.data(), text, std::strlen(text));
    bytes.append(field);
}

}  // namespace

TEST_F(ReportObjectStreams, everyClassIsCreatedByItsName)
{
    for (const char* name : kClasses) {
        std::unique_ptr<TfrView> view = frCreateObject(TfrView::kTypeAddIn, name);
        EXPECT_EQ(view->className(), QString::fromLatin1(name));
        EXPECT_EQ(view->objectType(), TfrView::kTypeAddIn);
    }
    // An unknown class name throws EClassNotFound rather than returning an empty pointer.
    EXPECT_THROW(frCreateObject(TfrView::kTypeAddIn, "TfrNoSuchView"), EClassNotFound);
}

TEST_F(ReportObjectStreams, roundTripIsByteExact_andCopiesCarryEveryField)
{
    for (const char* name : kClasses) {
        std::unique_ptr<TfrView> original = filled(name);
        const QByteArray bytes = fixture::saved(*original);

        std::unique_ptr<TfrView> loaded = frCreateObject(TfrView::kTypeAddIn, name);
        // The reload must consume every byte and save the same bytes again, so no field is
        // dropped, reordered or changed on the way.
        TfrStream stream(bytes);
        loaded->loadFromStream(stream);
        EXPECT_TRUE(stream.atEnd()) << name;
        EXPECT_EQ(fixture::saved(*loaded), bytes) << name;

        std::unique_ptr<TfrView> copy = original->clone();
        EXPECT_EQ(fixture::saved(*copy), bytes) << name;
        // The copy owns its data: emptying the original leaves it whole.
        TfrStream empty(fixture::saved(*frCreateObject(TfrView::kTypeAddIn, name)));
        original->loadFromStream(empty);
        EXPECT_EQ(fixture::saved(*copy), bytes) << name;
    }
}

TEST_F(ReportObjectStreams, trendFieldsAreLaidOutInTheirOrder)
{
    auto trend = make<TfrTrendView>("TfrTrendView");
    trend->times = {0.5};
    trend->values = {72};
    trend->setScaleInterval(0.25, 5);
    trend->setTimeLimits(0.125, 1);
    trend->setValueLimits(40, 200);
    trend->setNumberFormat("0.00");
    trend->title = "BPM";
    trend->color = 0x00FF00;
    trend->style = 1;
    QByteArray expected;
    // One point: the count, its time, then its value.
    putI32(expected, 1);
    putDouble(expected, 0.5);
    putDouble(expected, 72);
    // The six doubles in the order of the three setter calls above: scale interval, time limits,
    // value limits.
    for (double v : {0.25, 5.0, 0.125, 1.0, 40.0, 200.0}) putDouble(expected, v);
    // The number format in a 10-byte field, the title in a 40-byte one.
    putText(expected, "0.00", 10);
    putText(expected, "BPM", 40);
    putI32(expected, 0x00FF00);
    // The style takes a single byte, not four.
    expected.append('\x01');
    EXPECT_EQ(ownPart(*trend), expected);
}

TEST_F(ReportObjectStreams, ecgExcerptFieldsAreLaidOutInTheirOrder)
{
    auto excerpt = make<TfrEcgView>("TfrEcgView");
    excerpt->leadCount = 1;
    excerpt->sampleCount = 2;
    excerpt->samples = {-1, 2};
    excerpt->marks = {{1.5, 0.75}};
    excerpt->samplingRate = 250;
    excerpt->resolution = 10;
    excerpt->gainMin = -2;
    excerpt->gainMax = 2;
    excerpt->leadNames = {"V5"};
    excerpt->startTime = 3;
    excerpt->setSignalStart(46000.25);
    excerpt->showGrid = false;
    QByteArray expected;
    putI32(expected, 1);
    putI32(expected, 2);
    // Samples travel as 16-bit little-endian values, two bytes each: -1 is FF FF and 2 is 02 00.
    expected.append("\xFF\xFF\x02\x00", 4);
    putI32(expected, 1);
    putDouble(expected, 1.5);
    putDouble(expected, 0.75);
    expected.append(QByteArray(8, '\0'));
    putI32(expected, 250);
    putI32(expected, 10);
    putDouble(expected, -2);
    putDouble(expected, 2);
    // Each lead name takes a 32-byte field.
    putText(expected, "V5", 32);
    for (double v : {3.0, 10.0, 0.0, 1.0, 46000.25}) putDouble(expected, v);
    expected.append("\x00\x01\x00\x01", 4);
    EXPECT_EQ(ownPart(*excerpt), expected);
}

TEST_F(ReportObjectStreams, hostileCountsAreRefusedBeforeAllocating_andLeaveTheObjectAsItWas)
{
    struct TCase {
        const char* what;
        const char* className;
        std::function<void(QByteArray&)> own;  // the object's part, after the engine's
    };
    // A count near two thousand million, following a stream of at most a few hundred bytes.
    const std::int32_t huge = std::numeric_limits<std::int32_t>::max();
    // Most cases give a count with few or no bytes after it. Seventeen leads comes with 200 bytes
    // and the 3D grid with 1 MiB, so the stream's length alone does not reject them. 65536 × 65536
    // is 2^32, which no 32-bit count holds.
    const TCase cases[] = {
        {"seventeen leads", "TfrSignalView", [](QByteArray& b) { putI32(b, 17); putI32(b, 1); b.append(QByteArray(200, '\0')); }},
        {"negative lead count", "TfrEcgView", [](QByteArray& b) { putI32(b, -1); putI32(b, 1); }},
        {"samples beyond the stream", "TfrSignalView", [=](QByteArray& b) { putI32(b, 16); putI32(b, huge); b.append(QByteArray(64, '\0')); }},
        {"marks beyond the stream", "TfrEcgView", [=](QByteArray& b) { putI32(b, 0); putI32(b, 0); putI32(b, huge); }},
        {"names beyond the stream", "TfrEcgView", [](QByteArray& b) {
             // Sixteen leads, no samples, no marks, then rate, resolution and gains; the stream
             // ends where sixteen lead names would begin.
             putI32(b, 16); putI32(b, 0); putI32(b, 0);
             putI32(b, 250); putI32(b, 10); putDouble(b, -2); putDouble(b, 2); }},
        {"full-disclosure samples", "TfrFullDisclosureView", [=](QByteArray& b) { putI32(b, 1); putI32(b, huge); }},
        {"full-disclosure leads", "TfrFullDisclosureView", [](QByteArray& b) { putI32(b, 1000); putI32(b, 0); }},
        {"beat samples", "TfrSingleBeatView", [=](QByteArray& b) { putI32(b, huge); }},
        {"trend points", "TfrTrendView", [](QByteArray& b) { putI32(b, 1000000); b.append(QByteArray(64, '\0')); }},
        {"min/max points", "TfrMinMaxTrendView", [=](QByteArray& b) { putI32(b, huge / 8); }},
        {"histogram bins", "TfrHistogramView", [=](QByteArray& b) { putI32(b, huge); }},
        {"plot points", "TfrPlotView", [](QByteArray& b) { putI32(b, -5); }},
        {"3D grid product", "TfrPlot3DView", [](QByteArray& b) { putI32(b, 65536); putI32(b, 65536); b.append(QByteArray(1 << 20, '\0')); }},
        {"truncated tail", "TfrTrendView", [](QByteArray& b) { putI32(b, 0); putDouble(b, 1); }},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TfrView> view = filled(c.className);
        const QByteArray before = fixture::saved(*view);
        TfrStream base;
        // The engine's part comes from a freshly created object, so it parses. Only the hand-built
        // own part is hostile.
        frCreateObject(TfrView::kTypeAddIn, c.className)->TfrView::saveToStream(base);
        QByteArray bytes = base.data();
        c.own(bytes);
        TfrStream stream(bytes);
        // The load must fail with ETextError, and the object must still save the bytes it held
        // before, so a failed load changes nothing.
        EXPECT_THROW(view->loadFromStream(stream), ETextError) << c.what;
        EXPECT_EQ(fixture::saved(*view), before) << c.what;
    }
}

TEST_F(ReportObjectStreams, drawToBitmapScalesTheWholeObject_andKeepsItsBounds)
{
    auto beat = make<TfrSingleBeatView>("TfrSingleBeatView");
    std::vector<double> samples(200, 0.0);
    beat->setBeat(samples.data(), 200, 250, 10, -2, 2, 1);
    // At 3.6 report units per millimetre, 72 by 108 units is 20 by 30 mm.
    beat->setBounds(36, 72, 72, 108);  // 20 x 30 mm
    // Twice the bounds in each direction, so drawing must scale the object up rather than clip it.
    QImage bitmap(144, 216, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    beat->DrawToBitmap(bitmap);
    // Drawing into the bitmap leaves the bounds and mmWidth (72 / 3.6 = 20) as they were set.
    EXPECT_EQ(beat->bounds(), QRect(36, 72, 72, 108));
    EXPECT_DOUBLE_EQ(beat->mmWidth, 20.0);
    // The white background fills the bitmap's corners: nothing is left of
    // the red it started with.
    EXPECT_EQ(bitmap.pixelColor(143, 1), QColor(Qt::white));
    // The opposite corner, also white.
    EXPECT_EQ(bitmap.pixelColor(1, 215), QColor(Qt::white));
}

TEST_F(ReportObjectStreams, aClassWithoutDrawingOfItsOwnShowsACrossedRedBox)
{
    TfrCustomGraphicView plain;
    // A 20 by 20 object at 5 pixels per millimetre, so (50, 50) lies on the x = y diagonal.
    const QImage image = fixture::draw(plain, 20, 20, 5.0);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::red)) << "the diagonal";
    EXPECT_EQ(image.pixelColor(0, 50), QColor(Qt::red)) << "the left side";
    // Off the diagonal and the sides, this point stays white.
    EXPECT_EQ(image.pixelColor(70, 30), QColor(Qt::white));
}

TEST_F(ReportObjectStreams, aLoadedCopyDrawsTheSamePictureAsItsTemplate)
{
    for (const char* name : kClasses) {
        std::unique_ptr<TfrView> original = filled(name);
        std::unique_ptr<TfrView> loaded = frCreateObject(TfrView::kTypeAddIn, name);
        TfrStream stream(fixture::saved(*original));
        loaded->loadFromStream(stream);
        // Both are drawn at the same size and scale and compared pixel for pixel, so every field
        // that changes the picture must survive the load.
        const QImage a = fixture::draw(*original, 100, 50, 4.0);
        const QImage b = fixture::draw(*loaded, 100, 50, 4.0);
        EXPECT_TRUE(a == b) << name;
    }
}

TEST_F(ReportObjectStreams, millimetresComeFromReportUnits_notFromTheDevice)
{
    auto beat = make<TfrSingleBeatView>("TfrSingleBeatView");
    for (double pxPerMm : {1.0, 4.0, 11.8}) {
        fixture::draw(*beat, 50, 20, pxPerMm);
        // 50 mm is 180 report units at 3.6 per mm, whatever the device's pixels per millimetre.
        EXPECT_DOUBLE_EQ(beat->mmWidth, 180 / 3.6) << pxPerMm;
        EXPECT_DOUBLE_EQ(beat->mmHeight, 72 / 3.6) << pxPerMm;
    }
}

TEST_F(ReportObjectStreams, absurdValuesFromAStreamDrawInBoundedTime)
{
    // Values no report would set but a damaged prepared page can carry: the
    // drawing must neither divide by zero, nor overflow, nor loop for ever.
    const double tiny = 1e-300, huge = 1e300, nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase {
        const char* what;
        const char* className;
        std::function<void(TfrView&)> spoil;
    };
    // Each case sets one field outside any sane range. A tiny value acts as a divisor near zero, a
    // huge one overflows products, and NaN fails every comparison. At 1e18 consecutive doubles lie
    // 128 apart, so a 4096-wide range holds only 32 distinct values.
    const TCase cases[] = {
        {"strip of almost no time", "TfrSignalView", [=](TfrView& v) { static_cast<TfrSignalView&>(v).viewTime = tiny; }},
        {"strip of endless time", "TfrSignalView", [=](TfrView& v) { static_cast<TfrSignalView&>(v).viewTime = huge; }},
        {"strip without amplitude", "TfrSignalView", [=](TfrView& v) { static_cast<TfrSignalView&>(v).amplitude = tiny; }},
        {"strip at a NaN second", "TfrSignalView", [=](TfrView& v) { static_cast<TfrSignalView&>(v).startTime = nan; }},
        {"excerpt of 99 bits", "TfrEcgView", [](TfrView& v) { static_cast<TfrEcgView&>(v).resolution = 99; }},
        {"excerpt of negative bits", "TfrEcgView", [](TfrView& v) { static_cast<TfrEcgView&>(v).resolution = -7; }},
        {"excerpt of almost no time", "TfrEcgView", [=](TfrView& v) { static_cast<TfrEcgView&>(v).viewTime = tiny; }},
        {"page of endless lines", "TfrFullDisclosureView", [](TfrView& v) { static_cast<TfrFullDisclosureView&>(v).lineCount = std::numeric_limits<int>::max(); }},
        {"page of endless seconds", "TfrFullDisclosureView", [=](TfrView& v) { static_cast<TfrFullDisclosureView&>(v).secondsPerLine = huge; }},
        {"page without leads", "TfrFullDisclosureView", [](TfrView& v) { auto& p = static_cast<TfrFullDisclosureView&>(v); p.leadCount = 0; p.samples.clear(); }},
        {"page of huge amplitude", "TfrFullDisclosureView", [=](TfrView& v) { static_cast<TfrFullDisclosureView&>(v).amplitude = huge; }},
        {"beat without rate", "TfrSingleBeatView", [](TfrView& v) { static_cast<TfrSingleBeatView&>(v).samplingRate = 0; }},
        {"beat of huge gain", "TfrSingleBeatView", [=](TfrView& v) { static_cast<TfrSingleBeatView&>(v).gainMax = huge; }},
        {"trend of vast values", "TfrTrendView", [=](TfrView& v) { auto& t = static_cast<TfrTrendView&>(v); t.setValueLimits(-huge, huge); }},
        {"trend far from zero", "TfrTrendView", [=](TfrView& v) { auto& t = static_cast<TfrTrendView&>(v); t.setValueLimits(1e18, 1e18 + 4096); }},
        {"trend of NaN times", "TfrTrendView", [=](TfrView& v) { static_cast<TfrTrendView&>(v).times = {nan, nan, nan}; }},
        {"blood pressure of tiny step", "TfrMinMaxTrendView", [=](TfrView& v) { static_cast<TfrMinMaxTrendView&>(v).valueStep = tiny; }},
        {"blood pressure of negative step", "TfrMinMaxTrendView", [](TfrView& v) { static_cast<TfrMinMaxTrendView&>(v).valueStep = -50; }},
        {"histogram of tiny labels", "TfrHistogramView", [=](TfrView& v) { static_cast<TfrHistogramView&>(v).labelStep = tiny; }},
        {"histogram of full bins", "TfrHistogramView", [](TfrView& v) { static_cast<TfrHistogramView&>(v).bins = {std::numeric_limits<std::int32_t>::max(), 1}; }},
        {"plot of tiny steps", "TfrPlotView", [=](TfrView& v) { auto& p = static_cast<TfrPlotView&>(v); p.xStep = p.yStep = tiny; }},
        {"3D plot of tiny steps", "TfrPlot3DView", [=](TfrView& v) { auto& p = static_cast<TfrPlot3DView&>(v); p.xStep = p.yStep = p.zStep = tiny; }},
        {"3D plot of vast depth", "TfrPlot3DView", [=](TfrView& v) { auto& p = static_cast<TfrPlot3DView&>(v); p.yMax = huge; }},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TfrView> view = filled(c.className);
        c.spoil(*view);
        // Through a stream, as a damaged prepared page would bring them.
        std::unique_ptr<TfrView> loaded = frCreateObject(TfrView::kTypeAddIn, c.className);
        TfrStream stream(fixture::saved(*view));
        loaded->loadFromStream(stream);
        // Only the drawing is timed; it must finish within two seconds.
        const auto start = std::chrono::steady_clock::now();
        fixture::draw(*loaded, 100, 50, 4.0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    }
}

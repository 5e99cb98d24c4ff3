// The engine's report objects: streams, copies, the add-in registry.
#include "platform/base/Errors.h"
#include "reports/engine/TfrLineView.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPictureView.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrShapeView.h"
#include "reports/engine/TfrStream.h"

#include <QBuffer>
#include <QImage>
#include <QTextDocument>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each value becomes one byte of the array, so a test can spell a four-byte count byte by byte,
// least significant first: {2, 0, 0, 0} is a count of two, and 0xFF gives an all-ones byte.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// An add-in that carries an array, as the graphic objects do.
class TSamplesView : public TfrView {
public:
    // Streamed after the base fields. The round-trip test compares whole byte arrays, so loading
    // must read these in the same place that saving wrote them.
    std::vector<double> samples;
    QString className() const override { return QStringLiteral("TSamplesView"); }
    // The base fields go first and the array after them; loadFromStream below reads in that same
    // order.
    void saveToStream(TfrStream& stream) const override
    {
        TfrView::saveToStream(stream);
        stream.writeDoubles(samples);
    }
    void loadFromStream(TfrStream& stream) override
    {
        TfrView::loadFromStream(stream);
        stream.readDoubles(samples);
    }
    // Copies the base fields, then the vector by value, so a clone keeps its three samples when
    // the original's are cleared at the end of the round-trip test.
    void assign(const TfrView& source) override
    {
        TfrView::assign(source);
        samples = static_cast<const TSamplesView&>(source).samples;
    }
};

}  // namespace

// readCount reads a four-byte count and throws ETextError when it is negative, when the count
// itself is cut short, or when count times itemBytes is more than the bytes left. For example, a
// count of 3 with 8-byte items needs 24 bytes, but only 16 follow.
TEST(ReportStream, countsBeyondTheBytesLeftFailBeforeAnythingIsAllocated)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        std::size_t itemBytes;
        bool ok;
    };
    // Each case gives the stream's bytes, the size of one item, and whether readCount must accept
    // the count.
    const Case cases[] = {
        {"two doubles present", bytesOf({2, 0, 0, 0}) + QByteArray(16, 'x'), 8, true},
        {"zero items", bytesOf({0, 0, 0, 0}), 8, true},
        {"one double short", bytesOf({3, 0, 0, 0}) + QByteArray(16, 'x'), 8, false},
        {"negative count", bytesOf({0xFF, 0xFF, 0xFF, 0xFF}), 8, false},
        {"two thousand million samples", bytesOf({0x00, 0x94, 0x35, 0x77}), 2, false},
        {"count cut off", bytesOf({1, 0}), 8, false},
        {"empty stream", QByteArray(), 1, false},
    };
    for (const Case& c : cases) {
        // A fresh stream for each case, so no case starts from where another left off.
        TfrStream stream(c.bytes);
        if (c.ok) EXPECT_NO_THROW(stream.readCount(c.itemBytes)) << c.what;
        else EXPECT_THROW(stream.readCount(c.itemBytes), ETextError) << c.what;
    }
}

TEST(ReportStream, everyReadStopsAtTheEndOfTheStream)
{
    TfrStream full;
    full.writeString(QStringLiteral("Memo1"));
    full.writeFixedText("0.0", 10);
    full.writeDouble(2.5);
    const QByteArray bytes = full.data();
    // Every shorter prefix of a valid stream fails cleanly.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        TfrStream cut(bytes.left(n));
        // The three reads sit in one block: whichever of them first runs out of bytes must throw.
        // A prefix that satisfies the earlier reads still has to fail at a later one.
        EXPECT_THROW({
            cut.readString();
            cut.readFixedText(10);
            cut.readDouble();
        }, ETextError) << n << " bytes";
    }
    // The full stream reads back every value and leaves nothing unread.
    TfrStream whole(bytes);
    EXPECT_EQ(whole.readString(), "Memo1");
    EXPECT_EQ(whole.readFixedText(10), "0.0");
    EXPECT_EQ(whole.readDouble(), 2.5);
    EXPECT_TRUE(whole.atEnd());
}

TEST(ReportStream, fixedTextIsCutToItsWidthWithItsTerminator)
{
    TfrStream stream;
    // The text is longer than 40 bytes, so it is cut. Exactly 40 bytes are written, the last being
    // the terminator, and 39 characters come back.
    stream.writeFixedText("Frecuencia cardíaca máxima alcanzada en la prueba", 40);
    EXPECT_EQ(stream.data().size(), 40);
    EXPECT_EQ(stream.data().at(39), '\0');
    TfrStream back(stream.data());
    EXPECT_EQ(back.readFixedText(40).size(), 39u);
}

TEST(ReportObjects, streamedAndClonedObjectsCarryEverythingTheyDraw)
{
    // Registered before the loop so that frCreateObject can build the test's add-in from the class
    // name that its className returns.
    frRegisterObject("TSamplesView", [] { return std::make_unique<TSamplesView>(); });

    TfrMemoView memo;
    memo.setName("Memo1");
    memo.setBounds(76, 40, 140, 18);
    memo.setText("Estudio [REPORT_NAME]\nsegunda línea");
    TfrFont font;
    font.size = 12;
    font.bold = true;
    font.color = 0x0000FF;
    memo.setFont(font);
    memo.setHAlign(TfrHAlign::Right);
    memo.setVAlign(TfrVAlign::Bottom);
    memo.setRotated(true);
    memo.setWordWrap(false);
    memo.setFrame({frsAll, 2.0, 0x808080, frstDash});
    memo.setFillColor(0xFFFFFF);
    memo.setVisible(false);
    memo.setStretches(true);

    TfrPictureView picture;
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    picture.setPicture(image);
    picture.setFlags(TfrPictureView::kStretched | TfrPictureView::kKeepAspect);

    TfrRichView rich;
    rich.loadRichText("{\\rtf1 Hola}");
    rich.setExpandVariables(false);

    TfrShapeView shape;
    shape.setKind(TfrShapeView::skEllipse);

    TSamplesView samples;
    samples.samples = {1.0, -2.5, 3.25};

    // For each object: save it, build an empty one by class name, load it, and save it again. A
    // field that is dropped or misread on load shows up as a byte difference.
    for (TfrView* original : std::initializer_list<TfrView*>{&memo, &picture, &rich, &shape, &samples}) {
        TfrStream stream;
        original->saveToStream(stream);
        auto loaded = frCreateObject(TfrView::kTypeAddIn, original->className());
        TfrStream in(stream.data());
        loaded->loadFromStream(in);
        // atEnd shows that loading read exactly the bytes that saving wrote, no fewer.
        EXPECT_TRUE(in.atEnd()) << original->className().toStdString();
        TfrStream again;
        loaded->saveToStream(again);
        EXPECT_EQ(again.data(), stream.data()) << original->className().toStdString() << ": stream round trip";

        // The clone must save the same bytes as its original.
        auto copy = original->clone();
        TfrStream copied;
        copy->saveToStream(copied);
        EXPECT_EQ(copied.data(), stream.data()) << original->className().toStdString() << ": clone";
    }
    // Clearing the original after cloning must leave the copy's three samples in place.
    auto copy = samples.clone();
    samples.samples.clear();
    EXPECT_EQ(static_cast<TSamplesView&>(*copy).samples.size(), 3u) << "a clone owns its own data";
}

TEST(ReportObjects, unknownClassNamesRaiseClassNotFound)
{
    // An unknown name throws and is not registered as a side effect.
    EXPECT_THROW(frCreateObject(TfrView::kTypeAddIn, "TfrNoSuchView"), EClassNotFound);
    EXPECT_FALSE(TfrObjectRegistry::instance().isRegistered("TfrNoSuchView"));
    // The built-in classes are created by name here with no registration in this test.
    for (const char* name : {"TfrMemoView", "TfrPictureView", "TfrLineView", "TfrShapeView", "TfrRichView"})
        EXPECT_EQ(frCreateObject(TfrView::kTypeAddIn, name)->className(), name);
}

TEST(ReportObjects, memoLinesWrapAtTheObjectWidthAndAlign)
{
    TfrMemoView memo;
    memo.setBounds(0, 0, 120, 100);
    memo.setText("uno dos tres cuatro cinco seis siete ocho nueve diez");
    const auto wrapped = memo.layout();
    ASSERT_GT(wrapped.size(), 1u);
    // No wrapped line may end past the memo width less kGapX. The 0.01 allows for the rounding of
    // text widths.
    for (const TfrTextLine& line : wrapped) EXPECT_LE(line.x + line.width, 120 - TfrMemoView::kGapX + 0.01) << line.text.toStdString();

    memo.setWordWrap(false);
    // Without word wrap, the whole text stays on one line.
    EXPECT_EQ(memo.layout().size(), 1u);

    memo.setText("a");
    memo.setHAlign(TfrHAlign::Right);
    const TfrTextLine right = memo.layout().front();
    // Right alignment ends the line at the same inner edge that wrapping respects.
    EXPECT_NEAR(right.x + right.width, 120 - TfrMemoView::kGapX, 0.01);
    memo.setVAlign(TfrVAlign::Bottom);
    // Bottom alignment puts the one line in the lower half of the 100-unit-high memo.
    EXPECT_GT(memo.layout().front().y, 50);

    // A word wider than the memo is cut rather than looping or overflowing.
    memo.setWordWrap(true);
    memo.setBounds(0, 0, 20, 100);
    memo.setText("electrocardiograma");
    EXPECT_GT(memo.layout().size(), 1u);
    memo.setBounds(0, 0, 0, 100);
    // "electrocardiograma" has 18 letters. With no width at all, each letter takes a line of its
    // own.
    EXPECT_EQ(memo.layout().size(), 18u) << "no width at all: one character a line";
}

TEST(ReportObjects, richTextAddsLinesToRtfAndToPlainText)
{
    TfrRichView plain;
    plain.addLine(" ");
    plain.addLine(" ");
    // With no RTF loaded, added lines are joined by a newline.
    EXPECT_EQ(plain.richText(), " \n ");

    TfrRichView rich;
    rich.loadRichText("{\\rtf1\\ansi Conclusi\\'f3n normal}");
    rich.addLine("{sí}");
    EXPECT_EQ(rich.richText(), "{\\rtf1\\ansi Conclusi\\'f3n normal\\par \\{s\\u237?\\}}");
    EXPECT_TRUE(TfrRichView::isRtf(rich.richText()));
    // The document parses the RTF into some plain text.
    EXPECT_GT(rich.document()->toPlainText().size(), 0);
}

TEST(ReportObjects, pictureLoadsFromBytesKeepingTheFormatAndRefusesGarbage)
{
    QImage image(10, 5, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
    }
    TfrPictureView picture;
    // Returns true only when the bytes decode as an image. pictureData keeps the JPEG bytes
    // exactly as given, not re-encoded.
    ASSERT_TRUE(picture.setPictureData(jpeg));
    EXPECT_TRUE(picture.isJpeg());
    EXPECT_EQ(picture.picture().size(), QSize(10, 5));
    EXPECT_EQ(picture.pictureData(), jpeg);

    // Bytes that do not decode return false and leave no picture.
    EXPECT_FALSE(picture.setPictureData("no es una imagen"));
    EXPECT_TRUE(picture.picture().isNull());
    EXPECT_FALSE(picture.loadPicture("/no/such/logo.bmp"));

    // Stretched keeping its proportions, anchored at the top-left corner.
    picture.setPicture(QImage(100, 50, QImage::Format_RGB32));
    picture.setFlags(TfrPictureView::kStretched | TfrPictureView::kKeepAspect);
    // With both flags, 100x50 into 200x200 is scaled by 2, limited by the width. That gives
    // 200x100, anchored at the top-left.
    EXPECT_EQ(picture.placement(QRectF(0, 0, 200, 200), 1, 1), QRectF(0, 0, 200, 100));
    picture.setFlags(TfrPictureView::kStretched);
    // Stretched alone fills the whole rectangle, whatever the proportions.
    EXPECT_EQ(picture.placement(QRectF(0, 0, 200, 200), 1, 1), QRectF(0, 0, 200, 200));
    picture.setFlags(0);
    // With no flags, the picture's own size is multiplied by the scale factors, 2 and 2: 100x50
    // becomes 200x100 at the rectangle's corner.
    EXPECT_EQ(picture.placement(QRectF(10, 10, 200, 200), 2, 2), QRectF(10, 10, 200, 100));
}

TEST(ReportObjects, rulesAreDrawnByTheirFrameSide)
{
    TfrLineView line;
    // A horizontal rule is a zero-height object drawn by its top frame side.
    line.setLine(195, 125, 504, false);
    EXPECT_EQ(line.frame().sides, frsTop);
    EXPECT_EQ(line.bounds(), QRect(195, 125, 504, 0));
    // A vertical rule uses the left side instead; the optional last argument sets the frame width.
    line.setLine(72, 628, 276, true, 3.0);
    EXPECT_EQ(line.frame().sides, frsLeft);
    EXPECT_EQ(line.frame().width, 3.0);
    EXPECT_TRUE(line.isVertical());
}

#pragma once
// Report pages drawn from the recorded demo study with one object of every
// kind (memos plain, bold and rotated, a bitmap and a JPEG picture, rich
// text, a shape, a rule, ECG strips, a heart-rate trend, an averaged beat)
// and a full-disclosure page: what the PDF sample picture shows and what
// the PDF benchmark exports. Header-only: its users link the interface.
#include "DemoReportObjects.h"
#include "DemoStudy.h"

#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/config/TIniConfiguration.h"
#include "reports/engine/TfrLineView.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrPictureView.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrShapeView.h"
#include "reports/objects/ReportObjects.h"
#include "reports/objects/TfrFullDisclosureView.h"
#include "reports/objects/TfrSignalView.h"
#include "reports/objects/TfrSingleBeatView.h"
#include "reports/objects/TfrTrendView.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace demoreport {

// The demo study open for reading while the object lives.
class TOpenDemoStudy {
public:
    explicit TOpenDemoStudy(const TDemoStudy& demo)
        : db(demo.databaseFolder, std::make_unique<TIniConfiguration>(std::filesystem::path(demo.configFolder) / "DB.ini"))
    {
        previous = ErgoDatabase;
        ErgoDatabase = &db;
        study = db.openStudy(demo.studyId);
        if (!study || !study->signal) throw std::runtime_error("the demo study has no recording");
    }
    ~TOpenDemoStudy()
    {
        if (study) db.closeStudy(study);
        ErgoDatabase = previous;
    }
    TOpenDemoStudy(const TOpenDemoStudy&) = delete;
    TOpenDemoStudy& operator=(const TOpenDemoStudy&) = delete;

    TErgoStudy* study = nullptr;

private:
    TVclErgoDatabase db;
    TErgoDatabase* previous = nullptr;
};

template <class T>
T* place(TfrPage& page, std::unique_ptr<T> view, const char* name, int x, int y, int w, int h)
{
    view->setName(name);
    view->setBounds(x, y, w, h);
    T* raw = view.get();
    page.addObject(std::move(view));
    return raw;
}

inline TfrMemoView* memo(TfrPage& page, const char* name, const QString& text, int x, int y, int w, int h,
                         double size = 9, bool bold = false)
{
    auto m = std::make_unique<TfrMemoView>();
    m->setText(text);
    TfrFont font;
    font.size = size;
    font.bold = bold;
    m->setFont(font);
    return place(page, std::move(m), name, x, y, w, h);
}

inline QByteArray encodedPicture(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A letterhead logo (PNG, so a bitmap in the PDF) and a signature (JPEG).
inline QByteArray logoPng()
{
    QImage image(160, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(20, 70, 150));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 152, 72), 12, 12);
    p.setPen(Qt::white);
    QFont font("Arial");
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, "OZ");
    return encodedPicture(image, "PNG");
}

inline QByteArray signatureJpeg()
{
    QImage image(240, 80, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 245));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(10, 20, 90), 3));
    QPainterPath path(QPointF(10, 60));
    path.cubicTo(40, 0, 70, 90, 100, 40);
    path.cubicTo(130, 0, 160, 80, 230, 30);
    p.drawPath(path);
    return encodedPicture(image, "JPG");
}

// Report units of the drawn objects and the PDF: 3.6 to the millimetre.
inline int mm(double millimetres)
{
    return static_cast<int>(millimetres * 3.6 + 0.5);
}

// A copy of a filled object, placed on the page by millimetres.
inline void placeCopy(TfrPage& page, const TfrView& view, double x, double y, double w, double h)
{
    std::unique_ptr<TfrView> copy = view.clone();
    copy->setName(view.className());
    copy->setBounds(mm(x), mm(y), mm(w), mm(h));
    page.addObject(std::move(copy));
}

// One A4 page with an object of every kind: the letterhead's memos (one
// rotated) and logo (a bitmap), every drawn report object filled from the
// study, the conclusion as rich text, a shape, a rule and the signature (a
// JPEG).
inline void addObjectsPage(TfrReport& report, const TDemoReportObjects& o)
{
    TfrPage& page = *report.addPage();
    page.ignoresMargins = true;
    memo(page, "MemoTitle", QString::fromUtf8("Informe de prueba de esfuerzo"), mm(10), mm(7), mm(140), mm(7), 14, true);
    memo(page, "MemoPatient", QString::fromUtf8("Paciente: Pérez Núñez, José — 58 años — Protocolo de Bruce"), mm(10),
         mm(16), mm(150), mm(5));
    memo(page, "MemoPage", "Hoja [PAGE#]", mm(176), mm(24), mm(24), mm(5));
    auto* side = memo(page, "MemoSide", QString::fromUtf8("Orvanta Zurizarozu · ergometría"), mm(2), mm(120), mm(5),
                      mm(110), 8);
    side->setRotated(true);

    auto logo = std::make_unique<TfrPictureView>();
    logo->setPictureData(logoPng());
    logo->setFlags(TfrPictureView::kStretched | TfrPictureView::kKeepAspect);
    place(page, std::move(logo), "PictureLogo", mm(170), mm(7), mm(30), mm(15));

    auto line = std::make_unique<TfrLineView>();
    line->setName("LineHeader");
    line->setLine(mm(10), mm(31), mm(190), false);
    page.addObject(std::move(line));

    placeCopy(page, o.excerpt, 10, 33, 190, 92);
    placeCopy(page, o.strip, 10, 127, 190, 45);
    placeCopy(page, o.rate, 10, 175, 93, 38);
    placeCopy(page, o.pressure, 107, 175, 93, 38);
    placeCopy(page, o.restBeat, 10, 216, 20, 28);
    placeCopy(page, o.peakBeat, 32, 216, 20, 28);
    placeCopy(page, o.rr, 55, 216, 46, 28);
    placeCopy(page, o.waterfall, 105, 216, 95, 52);  // its depth axis takes 40 mm
    placeCopy(page, o.st, 10, 246, 91, 22);

    auto rich = std::make_unique<TfrRichView>();
    rich->setExpandVariables(false);
    rich->loadRichText(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1\\pard\\f0\\fs18 "
        "{\\b Conclusi\\'f3n:} prueba ergom\\'e9trica {\\i cl\\'ednicamente negativa} y "
        "{\\b el\\'e9ctricamente {\\i dudosa}}: descenso del ST de 1 mm en cara inferior.\\par "
        "Sin arritmias significativas; buena tolerancia al esfuerzo.\\par "
        "Recomendaci\\'f3n: control en seis meses}");
    rich->setFrame({frsAll, 1, 0xC0C0C0, frstSolid});
    place(page, std::move(rich), "RichConclusion", mm(10), mm(270), mm(120), mm(24));

    auto shape = std::make_unique<TfrShapeView>();
    shape->setFillColor(0x00F0E8E0);
    shape->setFrame({frsAll, 2, 0x00804020, frstDash});
    place(page, std::move(shape), "ShapeStamp", mm(134), mm(270), mm(20), mm(24));
    memo(page, "MemoStamp", "Sello", mm(136), mm(272), mm(16), mm(5), 8);

    auto sign = std::make_unique<TfrPictureView>();
    sign->setPictureData(signatureJpeg());
    sign->setFlags(TfrPictureView::kStretched | TfrPictureView::kKeepAspect);
    place(page, std::move(sign), "PictureSign", mm(160), mm(270), mm(40), mm(14));
    memo(page, "MemoDoctor", QString::fromUtf8("Dra. María Ibáñez — Cardiología"), mm(157), mm(286), mm(45), mm(5), 8);
}

// A page of event strips as the stress report prints them: the letterhead,
// then four strips of three leads, 7.6 s each at 25 mm/s, from `start` on,
// one every `spacing` seconds.
inline void addStripsPage(TfrReport& report, TErgoStudy& study, double start, double spacing)
{
    TfrPage& page = *report.addPage();
    page.ignoresMargins = true;
    memo(page, "MemoTitle", QString::fromUtf8("Informe de prueba de esfuerzo — eventos"), mm(10), mm(7), mm(140), mm(7),
         14, true);
    memo(page, "MemoPatient", QString::fromUtf8("Paciente: Pérez Núñez, José — 58 años"), mm(10), mm(16), mm(150), mm(5));
    memo(page, "MemoPage", "Hoja [PAGE#]", mm(176), mm(24), mm(24), mm(5));
    auto logo = std::make_unique<TfrPictureView>();
    logo->setPictureData(logoPng());
    logo->setFlags(TfrPictureView::kStretched | TfrPictureView::kKeepAspect);
    place(page, std::move(logo), "PictureLogo", mm(170), mm(7), mm(30), mm(15));
    std::vector<char> leads(static_cast<std::size_t>(study.signal->getChannelCount()), 0);
    for (int lead : {1, 7, 10})
        if (lead < static_cast<int>(leads.size())) leads[static_cast<std::size_t>(lead)] = 1;
    for (int i = 0; i < 4; ++i) {
        const double at = start + i * spacing;
        memo(page, "MemoEvent", QString::fromUtf8("Evento a los %1 s").arg(at, 0, 'f', 0), mm(10), mm(34 + i * 64),
             mm(100), mm(5), 9, true);
        auto strip = frCreateObject(TfrView::kTypeAddIn, "TfrSignalView");
        auto* view = static_cast<TfrSignalView*>(strip.get());
        view->setViewTime(190 / 25.0);
        view->setStartTime(at);
        view->setSignal(study.signal, study.beats, nullptr, leads.data());
        place(page, std::move(strip), "SignalStrip", mm(10), mm(40 + i * 64), mm(190), mm(55));
    }
}

// A page of full disclosure: lineCount lines of secondsPerLine of lead II.
inline void addFullDisclosurePage(TfrReport& report, TErgoStudy& study, int lineCount, double secondsPerLine)
{
    TfrPage& page = *report.addPage();
    memo(page, "MemoFullTitle", QString::fromUtf8("Registro completo — derivación II"), 40, 30, 500, 20, 12, true);
    auto full = frCreateObject(TfrView::kTypeAddIn, "TfrFullDisclosureView");
    auto* view = static_cast<TfrFullDisclosureView*>(full.get());
    view->setLineCount(lineCount);
    view->setSecondsPerLine(secondsPerLine);
    view->setStartTime(0);
    view->setSignal(study.signal, 1);
    place(page, std::move(full), "FullDisclosure", 40, 60, 672, 960);
}

} // namespace demoreport

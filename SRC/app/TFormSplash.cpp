#include "app/TFormSplash.h"

#include "app/FormatText.h"
#include "platform/qt/QtText.h"
#include "study/TErgoDatabase.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TFormSplash* FormSplash = nullptr;

TFormSplash::TFormSplash(QWidget* owner) : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("FormSplash");
    setFixedSize(565, 389);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    lbProduct = new QLabel(qtr("E R G O M E T R I A"), this);
    lbProduct->setObjectName("lbProduct");
    lbTitle = new QLabel(this);
    lbTitle->setObjectName("lbTitle");
    lbTitle->setWordWrap(true);
    QFont font("Arial", 16);
    font.setBold(true);
    lbProduct->setFont(font);
    lbTitle->setFont(font);
    lbProduct->setAlignment(Qt::AlignRight);
    lbTitle->setAlignment(Qt::AlignRight);
    lbProduct->setStyleSheet("color: #c0c0c0; background: transparent;");
    lbTitle->setStyleSheet("color: white; background: transparent;");
    layout->addStretch(1);
    layout->addWidget(lbProduct);
    layout->addWidget(lbTitle);
    lbTitle->setText(titleText(ErgoDatabase && ErgoDatabase->getConfigBool("show/CM5")));
}

QString TFormSplash::titleText(bool showCM5)
{
    return formattext::fill(qtr("Sistema de zurizarozu de %d derivaciones"), {QString::number(showCM5 ? 13 : 12)});
}

void TFormSplash::paintEvent(QPaintEvent*)
{
    // The product picture: a dark paper with one ECG complex across it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, width(), height());
    shade.setColorAt(0, QColor(0x10, 0x2a, 0x4a));
    shade.setColorAt(1, QColor(0x05, 0x10, 0x20));
    p.fillRect(rect(), shade);
    p.setPen(QColor(0x30, 0x50, 0x78));
    for (int x = 0; x < width(); x += 20) p.drawLine(x, 0, x, height());
    for (int y = 0; y < height(); y += 20) p.drawLine(0, y, width(), y);
    QPainterPath trace;
    const double base = height() * 0.42;
    trace.moveTo(0, base);
    for (int beat = 0; beat < 4; ++beat) {
        const double x0 = 20 + beat * 140.0;
        trace.lineTo(x0, base);
        trace.quadTo(x0 + 10, base - 12, x0 + 20, base);
        trace.lineTo(x0 + 40, base);
        trace.lineTo(x0 + 46, base + 10);
        trace.lineTo(x0 + 54, base - 90);
        trace.lineTo(x0 + 62, base + 25);
        trace.lineTo(x0 + 68, base);
        trace.lineTo(x0 + 85, base);
        trace.quadTo(x0 + 100, base - 28, x0 + 115, base);
    }
    trace.lineTo(width(), base);
    p.setPen(QPen(QColor(0x60, 0xff, 0x90), 2.5));
    p.drawPath(trace);
    QFont name("Arial", 26);
    name.setBold(true);
    p.setFont(name);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 24, width() - 48, 60), Qt::AlignLeft | Qt::AlignVCenter, "Orvanta Zurizarozu");
}

void TFormSplash::showSplash(int milliseconds)
{
    if (FormSplash) return;
    FormSplash = new TFormSplash;
    if (const QScreen* screen = FormSplash->screen()) {
        FormSplash->move(screen->availableGeometry().center() - FormSplash->rect().center());
    }
    FormSplash->show();
    FormSplash->repaint();
    // The timer fires only from the event loop, so the splash stays up for
    // that time or until the loop starts, whichever is later. It is started
    // once the splash is up, and lets the splash go only from the loop.
    TFormSplash* shown = FormSplash;
    QTimer::singleShot(milliseconds, shown, [shown] {
        if (FormSplash == shown) FormSplash = nullptr;
        shown->deleteLater();
    });
}

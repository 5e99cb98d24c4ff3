/*
 * Builds the about dialog in code: a painted picture on the left, a sunken panel with the icon,
 * name, version, notice and two link labels, and a close button. translate sets every translatable
 * text and runs once from the constructor, after all the labels exist. The dialog filters the
 * mouse events of the panel and of both links. Hovering a link turns it blue, moving over the bare
 * panel restores the normal colour, and releasing on a link hands a mail or web address to the
 * desktop.
 */
#include "app/TAboutBox.h"

#include "app/ApplicationIcon.h"
#include "app/FormatText.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TWaitCursor.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The picture at the left: the product's colours with a heart trace.
class TAboutPicture : public QWidget {
public:
    // The fixed size matches the trace's x span of 0 to 98.
    explicit TAboutPicture(QWidget* parent) : QWidget(parent) { setFixedSize(98, 212); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0x10, 0x2a, 0x4a));
        shade.setColorAt(1, QColor(0x05, 0x10, 0x20));
        p.fillRect(rect(), shade);
        p.setPen(QPen(QColor(0x60, 0xff, 0x90), 2));
        const double y = height() / 2.0;
        // The trace is a flat line at mid-height with one spike; its points are in pixels and
        // assume the fixed 98 px width.
        p.drawPolyline(QPolygonF({{0, y}, {30, y}, {36, y + 8}, {44, y - 60}, {52, y + 20}, {58, y}, {98, y}}));
    }
};

}  // namespace

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner)
{
    setObjectName("AboutBox");
    resize(400, 228);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new TAboutPicture(this), 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    auto* panel = new QFrame(this);
    // Panel1 is kept so eventFilter can tell moves over the panel itself.
    Panel1 = panel;
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    // Mouse tracking lets move events arrive without a pressed button, which the hover colouring
    // needs.
    panel->setMouseTracking(true);
    panel->installEventFilter(this);
    auto* grid = new QGridLayout(panel);
    auto* icon = new QLabel(panel);
    icon->setPixmap(applicationIcon().pixmap(32, 32));
    ApplicationName = new QLabel("Orvanta Zurizarozu", panel);
    ApplicationName->setObjectName("ApplicationName");
    QFont bold = ApplicationName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    ApplicationName->setFont(bold);
    ProductVersion = new QLabel(panel);
    ProductVersion->setObjectName("ProductVersion");
    AboutText = new QLabel(panel);
    AboutText->setObjectName("AboutText");
    AboutText->setWordWrap(true);
    supportLabel = new QLabel(panel);
    webLabel = new QLabel(panel);
    // The link labels show the raw address and URL; translate never changes them.
    TechSupport = new QLabel(supportAddress, panel);
    TechSupport->setObjectName("TechSupport");
    WebSite = new QLabel(webAddress, panel);
    WebSite->setObjectName("WebSite");
    for (QLabel* link : {TechSupport, WebSite}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setMouseTracking(true);
        link->installEventFilter(this);
    }
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(ApplicationName, 0, 1, 1, 2);
    grid->addWidget(ProductVersion, 1, 1, 1, 2);
    grid->addWidget(AboutText, 2, 0, 1, 3);
    grid->addWidget(supportLabel, 3, 0, 1, 2);
    grid->addWidget(TechSupport, 3, 2);
    grid->addWidget(webLabel, 4, 0, 1, 2);
    grid->addWidget(WebSite, 4, 2);
    grid->setColumnStretch(2, 1);
    right->addWidget(panel, 1);
    OKButton = new QPushButton(this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    right->addWidget(OKButton, 0, Qt::AlignRight);
    layout->addLayout(right, 1);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // translate runs last, after every label it writes exists.
    translate();
}

QString TAboutBox::versionText(const QString& fileVersion)
{
    return formattext::fill(qtr("versión %s (%s)"), {productVersion, fileVersion});
}

void TAboutBox::translate()
{
    setWindowTitle(qtr("Acerca de..."));
    const QString version = QApplication::applicationVersion();
    // The application object's version is preferred; the compiled-in file version is used when
    // none was set.
    ProductVersion->setText(versionText(version.isEmpty() ? QString(fileVersion) : version));
    AboutText->setText(qtr("Ante cualquier duda o sugerencia comuníquese con nuestro servicio técnico."));
    supportLabel->setText(qtr("Servicio técnico: "));
    webLabel->setText(qtr("Sitio web: "));
    OKButton->setText(qtr("Cerrar"));
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    auto setColour = [](QLabel* label, const QColor& colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    if (event->type() == QEvent::MouseMove) {
        if (watched == TechSupport || watched == WebSite) {
            setColour(static_cast<QLabel*>(watched), Qt::blue);
            // Kept from the panel, which would turn the link back at once.
            return true;
        }
        if (watched == Panel1) {
            // Leaving a link for the panel restores both links to the dialog's text colour.
            for (QLabel* link : {TechSupport, WebSite}) setColour(link, palette().color(QPalette::WindowText));
        }
    } else if (event->type() == QEvent::MouseButtonRelease && (watched == TechSupport || watched == WebSite)) {
        // A wait cursor shows while the desktop opens the mail client or browser.
        const TWaitCursor wait;
        // A failed hand-over to the desktop is not reported.
        QDesktopServices::openUrl(watched == TechSupport ? QUrl(QString("mailto:") + supportAddress) : QUrl(webAddress));
        return true;
    }
    // Other events and watched objects go to the base filter.
    return QDialog::eventFilter(watched, event);
}

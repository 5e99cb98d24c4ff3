// The splash (lead count, one window at a time) and the about box (version
// text, links that turn blue under the mouse).
#include "ShellFixture.h"

#include "app/FormatText.h"
#include "app/TAboutBox.h"
#include "app/TFormSplash.h"

#include <QLabel>
#include <QElapsedTimer>
#include <QMouseEvent>

TEST(SplashAndAbout, formatFill_placesArgumentsInOrder)
{
    // Each %s or %d takes the next argument and %% gives one %, so a third placeholder with no
    // argument left stays as written: "a 1 b 2 c % %s".
    EXPECT_EQ(formattext::fill("a %s b %d c %% %s", {"1", "2"}), "a 1 b 2 c % %s");
}

TEST(SplashAndAbout, splashTitle_countsThirteenLeadsWithCM5)
{
    // The flag adds one lead to the count: true gives 13 derivaciones, false 12.
    EXPECT_EQ(TFormSplash::titleText(true), "Sistema de zurizarozu de 13 derivaciones");
    EXPECT_EQ(TFormSplash::titleText(false), "Sistema de zurizarozu de 12 derivaciones");
}

TEST(SplashAndAbout, showSplash_aSecondCallMakesNoSecondWindow)
{
    TFormSplash::showSplash(10);
    TFormSplash* first = FormSplash;
    ASSERT_NE(first, nullptr);
    // While a splash is open, a second call keeps FormSplash on the same window.
    TFormSplash::showSplash(10);
    EXPECT_EQ(FormSplash, first);
    QElapsedTimer waited;
    // Events are pumped for at most 2000 ms so the splash can close and set FormSplash back to
    // null.
    waited.start();
    while (FormSplash && waited.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(FormSplash, nullptr);
}

TEST(SplashAndAbout, aboutBox_showsVersionAndLinksFollowTheMouse)
{
    // The first two parts make the short version and the whole text follows in parentheses.
    EXPECT_EQ(TAboutBox::versionText("1.10.2.1"), QString::fromUtf8("versión 1.10 (1.10.2.1)"));
    TAboutBox about(nullptr);
    about.show();
    const QColor normal = about.WebSite->palette().color(QPalette::WindowText);
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(about.WebSite, &move);
    EXPECT_EQ(about.WebSite->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // A move over Panel1 counts as leaving the link, so its colour goes back to the one read
    // first.
    QApplication::sendEvent(about.findChild<QWidget*>("Panel1"), &move);
    EXPECT_EQ(about.WebSite->palette().color(QPalette::WindowText), normal);
}

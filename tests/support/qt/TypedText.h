#pragma once
// Text typed as a keyboard types it: one key event a character, the
// character its text, so accented letters, "€" or "中" reach a box as the
// operator's own keys do (QTest's key clicks take Latin-1 only).
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

inline void typeKeys(QWidget* box, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &release);
    }
}

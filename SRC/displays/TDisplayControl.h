#pragma once
// What the five drawing controls of the product share (the live monitor, the
// ECG strip, the compressed ECG and the two beat grids): a colour-code list
// set by the host, sixteen channel-visibility flags, and one drawing cycle.
// Every setter ends in changed(), which brings derived state up to date and
// redraws the whole picture into the off-screen `graphic`; the widget's own
// repaints only copy that picture. So a picture is never half updated, and
// tests read exactly what the screen shows from getGraphic().
//
// The controls only read the objects they show, never own them and never read
// the configuration store: the host passes colours, units and visibility.
// User-interface thread only.
#include "displays/TColorCode.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class TDisplayControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int channelSlots = 16;

    // `defaultColors` are the control's built-in keys: they fill the list at
    // construction, and a fixed key the host removes falls back to its entry.
    TDisplayControl(QWidget* parent, std::vector<TColorCode::TEntry> defaultColors);
    ~TDisplayControl() override;

    // colour -1 removes the key's value; any other colour stores it. Redraws.
    virtual void setColorCode(const std::string& key, int color);
    const TColorCode& getColorCode() const { return colorCode; }
    // A fixed key's colour now: its value, or its built-in colour when the
    // host removed it (a drawing never uses -1 as a colour).
    int fixedColor(const std::string& key) const;
    // The built-in colour of a key; `fallback` when the control has none.
    int builtInColor(const std::string& key, int fallback) const;

    bool getVisibleChannel(int channel) const;
    // Redraws only when the flag really changes. Channels outside 0..15 are
    // ignored.
    void setVisibleChannel(int channel, bool visible);
    // Set flags among the channels the control shows now; 0 without a signal.
    int getVisibleChannelCount() const;
    // Indices of the visible channels below the shown channel count, in order.
    std::vector<int> visibleChannelList() const;

    // Brings derived state up to date, then updateGraphic.
    virtual void changed();
    // draw() into `graphic`, then a repaint that copies it to the screen.
    virtual void updateGraphic();
    // Everything into `graphic`.
    virtual void draw() = 0;

    const QImage& getGraphic() const { return graphic; }

signals:
    // The host's handlers, with the control as sender.
    void OnDblClick(QObject* sender);
    void OnKeyDown(QObject* sender, int key, Qt::KeyboardModifiers modifiers);

protected:
    // Channels of the object shown (the signal's channel count); 0 with none.
    virtual int shownChannelCount() const { return 0; }
    // Resizes `graphic` after the widget got its new size (the class
    // library's SetBounds). The default keeps the widget's size.
    virtual void resizeGraphic(int width, int height);
    // Passes a key the control handled on to the host (OnKeyDown).
    void passKeyOn(QKeyEvent* event);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    TColorCode colorCode;
    std::vector<TColorCode::TEntry> defaultColors;
    std::array<bool, channelSlots> visibleChannels;
    // The picture; filled by every draw before anything is drawn on it, as
    // a QImage's memory starts uninitialised.
    QImage graphic;
};

#pragma once
// The window's own title bar, for Wayland compositors that draw none: the caption, minimize and
// close, and a drag on the bar moves the window through the compositor. Drawn with the rest of the
// window on its raster surface, so it is as sharp as the window at every scale and needs no GPU
// driver; it offers no maximize, as the window's size is fixed.

#include <QWidget>

class TitleBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 30;

    explicit TitleBar(QWidget& window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// Puts a title bar above what `window` holds: the window grows by its height and every control
// in it moves down by as much.
void AddTitleBar(QWidget& window);

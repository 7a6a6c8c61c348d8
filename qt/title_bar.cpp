/*
 * Draws a window's own title bar and makes room for it inside that window. AddTitleBar shifts the
 * existing child widgets down, grows the window by the bar's height, then creates the bar in the
 * freed strip. The bar reads the window's width once, in its constructor, and has no resize
 * handling, so it relies on the fixed size set just before. Its buttons act directly on the
 * window, while a left press elsewhere on the bar starts a move.
 */
#include "qt/title_bar.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWindow>

namespace {

constexpr int kButtonSize = 24;
constexpr int kButtonGap = 6;

enum class Glyph { Minimize, Close };

// A button drawn with lines, not a font's glyph: the same at every scale and with any fonts
// installed.
class TitleButton final : public QAbstractButton {
public:
    TitleButton(Glyph glyph, const QString& name, QWidget* parent) : QAbstractButton(parent), glyph_(glyph)
    {
        setObjectName(name);
        setAccessibleName(name);
        setFocusPolicy(Qt::NoFocus);   // the keyboard keeps to the window's own controls
        // Repaints the button as the pointer enters or leaves; paintEvent relies on that to show
        // and clear the hover disc.
        setAttribute(Qt::WA_Hover);
        resize(kButtonSize, kButtonSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            const QColor face = palette().color(QPalette::WindowText);
            painter.setPen(Qt::NoPen);
            // The disc is the text colour at low opacity, 32 of 255 on hover and 64 when pressed,
            // so it suits light and dark palettes alike.
            painter.setBrush(QColor(face.red(), face.green(), face.blue(), isDown() ? 64 : 32));
            painter.drawEllipse(rect());
        }
        QPen pen(palette().color(QPalette::WindowText), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF centre = QRectF(rect()).center();
        constexpr qreal kHalf = 4.5;
        if (glyph_ == Glyph::Minimize) {
            painter.drawLine(QPointF(centre.x() - kHalf, centre.y() + kHalf - 1),
                             QPointF(centre.x() + kHalf, centre.y() + kHalf - 1));
        } else {
            painter.drawLine(centre + QPointF(-kHalf, -kHalf), centre + QPointF(kHalf, kHalf));
            painter.drawLine(centre + QPointF(-kHalf, kHalf), centre + QPointF(kHalf, -kHalf));
        }
    }

private:
    Glyph glyph_;
};

}  // namespace

TitleBar::TitleBar(QWidget& window) : QWidget(&window)
{
    setObjectName(QStringLiteral("TitleBar"));
    setGeometry(0, 0, window.width(), kHeight);
    auto* close = new TitleButton(Glyph::Close, QStringLiteral("Close"), this);
    auto* minimize = new TitleButton(Glyph::Minimize, QStringLiteral("Minimize"), this);
    const int top = (kHeight - kButtonSize) / 2;
    // Placed from the right edge inwards: in a 400-wide window close lands at x = 370 and minimize
    // at 340.
    close->move(width() - kButtonGap - kButtonSize, top);
    minimize->move(close->x() - kButtonGap - kButtonSize, top);
    connect(close, &QAbstractButton::clicked, &window, &QWidget::close);
    connect(minimize, &QAbstractButton::clicked, &window, &QWidget::showMinimized);
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(108));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    QFont caption = font();
    caption.setBold(true);
    painter.setFont(caption);
    painter.setPen(palette().color(QPalette::WindowText));
    // Keeps the caption off the buttons: at width 400 it spans 10 to 330, ten pixels short of
    // minimize.
    painter.drawText(QRect(10, 0, width() - 2 * (kButtonSize + kButtonGap) - 20, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, window()->windowTitle());
}

// If there is no native window yet, or the platform refuses the move, the press gets the default
// handling.
void TitleBar::mousePressEvent(QMouseEvent* event)
{
    // The compositor moves the window from here on: a Wayland client cannot place itself.
    if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr &&
        window()->windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AddTitleBar(QWidget& window)
{
    // Runs before the bar exists, so the bar itself is not shifted. Child windows such as dialogs
    // are skipped, as their positions are not relative to this window. A second call would shift
    // everything again and add another bar.
    const QObjectList controls = window.children();
    for (QObject* child : controls)
        if (auto* control = qobject_cast<QWidget*>(child); control != nullptr && !control->isWindow())
            control->move(control->x(), control->y() + TitleBar::kHeight);
    // The explicit show below matters when the window is already visible, since Qt leaves children
    // added then hidden.
    window.setFixedSize(window.width(), window.height() + TitleBar::kHeight);
    (new TitleBar(window))->show();
}

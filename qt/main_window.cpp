#include "qt/main_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <iostream>

#include "qt/list_box_delegate.h"
#include "qt/list_box_view.h"
#include "qt/list_copy.h"
#include "qt/screen_fit.h"
#include "qt/vesparo_application.h"

namespace {

// Space, Return and keypad Enter all click a focused push button, as in the window system this
// window imitates; Qt's own button takes Return and Enter only inside a dialog.
class PushButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != 0) {
            QPushButton::keyPressEvent(event);
            return;
        }
        event->accept();
        if (!event->isAutoRepeat())   // as Space: one click for one press, however long held
            click();
    }
};

// A label named for its caption, as the window's two are.
QLabel* MakeLabel(const QString& caption, int left, int top, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(caption);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// A plain widget is a client area to the accessibility bridge (a "filler" to a screen reader);
// the program's top-level window is a frame, named by its title.
QAccessibleInterface* FormAccessible(const QString& className, QObject* object)
{
    if (className != QLatin1String("TForm1") || object == nullptr || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

// The icon is in the window library's resource object, which nothing else refers to: without
// this call the linker leaves it out of the program. The window's accessible kind is set up once
// with it, before the window is made. Outside the unnamed namespace: Q_INIT_RESOURCE declares the
// resource object's function, which is in the global one.
static void LoadResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(vesparo);
        QAccessible::installFactory(FormAccessible);
        return true;
    }();
    (void)loaded;
}

namespace {

// The window's frame: its title, icon, place and fixed size, and the button face and the font
// its controls take from it.
void SetUpFrame(QWidget& form)
{
    form.setObjectName(QStringLiteral("Form1"));
    form.setWindowTitle(QStringLiteral("Vesparo"));
    LoadResources();
    // Qt 6.8 makes a widget's accessible interface while QWidget's constructor runs, when the
    // object is no TForm1 yet, and keeps it: the window would be a client area to a screen
    // reader, not a frame. That one goes, and the next comes from FormAccessible.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&form);
        made != nullptr && made->role() != QAccessible::Window)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    form.setWindowIcon(QIcon(QStringLiteral(":/vesparo/vesparo.png")));
    form.move(274, 261);
    form.setFixedSize(333, 334);

    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form.setPalette(palette);
    form.setAutoFillBackground(true);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    form.setFont(font);
}

ListBoxView* MakeListBox(ListBoxModel& model, QWidget* parent)
{
    auto* list = new ListBoxView(parent);
    list->setObjectName(QStringLiteral("ListBox1"));
    list->setGeometry(7, 37, 306, 195);
    list->setModel(&model);
    list->setItemDelegate(new ListBoxDelegate(list));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setTextElideMode(Qt::ElideNone);
    // What a screen reader says for the list, as nothing on screen labels it: the window's caption,
    // and what its rows hold.
    list->setAccessibleName(QStringLiteral("Vesparo"));
    list->setAccessibleDescription(
        QStringLiteral("Network interfaces: description, hardware address, bytes in and bytes out of each, "
                       "then the IPv4 addresses"));
    return list;
}

QPushButton* MakeResetButton(QWidget* parent)
{
    auto* button = new PushButton(QStringLiteral("Reset"), parent);
    button->setObjectName(QStringLiteral("Button6"));
    button->setGeometry(7, 11, 306, 20);
    return button;
}

// Ctrl+Q, the Linux desktops' key for quitting a program, ends it as closing its window does.
// Named outright: Qt's standard key for it depends on the platform plug-in, and is none on
// some (offscreen among them).
void AddQuitKey(QWidget& form)
{
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &form);
    QObject::connect(quit, &QShortcut::activated, &form, &QWidget::close);
}

}  // namespace

TForm1::TForm1(vesparo::CycleSources sources, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    SetUpFrame(*this);

    model_ = new ListBoxModel(this);
    ListBox1 = MakeListBox(*model_, this);
    // Made after the list, so that the list is the window's first control.
    Button6 = MakeResetButton(this);
    Label1 = MakeLabel(QStringLiteral("Label1"), 8, 240, this);
    Label2 = MakeLabel(QStringLiteral("Label2"), 8, 256, this);

    AddQuitKey(*this);
    AddCopyCommands(*ListBox1, *model_);
    setTabOrder(ListBox1, Button6);
    // The first control has the focus when the window opens, so a first key never hits Reset.
    ListBox1->setFocus();

    cycle_ = std::make_unique<vesparo::RefreshCycle>(*model_, static_cast<vesparo::RefreshTimer&>(*this), baseline_,
                                                     std::move(sources));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kRefreshIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);

    FormCreate();
    FitOnItsScreen();
    Timer1->start();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {}

void TForm1::Timer1Timer()
{
    RunGuarded([this] {
        const vesparo::CycleOutcome outcome = cycle_->Run();
        // The mark sits on the current row, the first until the user moves it; the list's first
        // rows come after it took the focus, so it has none of its own until then.
        if (!ListBox1->currentIndex().isValid() && model_->rowCount() > 0)
            ListBox1->selectionModel()->setCurrentIndex(model_->index(0), QItemSelectionModel::NoUpdate);
        switch (outcome.end) {
        case vesparo::CycleEnd::Refreshed:
            break;
        case vesparo::CycleEnd::NoLibrary:
            std::cerr << "vesparo: " << outcome.message << std::endl;
            break;
        case vesparo::CycleEnd::NoFunction:
            std::cerr << "vesparo: " << outcome.message << std::endl;
            close();
            break;
        case vesparo::CycleEnd::StatusFileFailed:
        case vesparo::CycleEnd::StatusFileHeld:
            static_cast<VesparoApplication*>(QCoreApplication::instance())
                ->ReportError(outcome.message);
            break;
        }
    });
}

void TForm1::Button6Click()
{
    vesparo::ToggleResetMode(baseline_);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The list's focus mark shows from the start. Qt's styles draw the mark only once the keyboard
    // has moved the focus in the window, and showing a window forgets that it has; this stands
    // for it.
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (!framePlaced_ && windowHandle() != nullptr)
        windowHandle()->installEventFilter(this);
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimised, the window may stay mapped (compositing window managers keep it for their
    // previews) and would repaint each change nobody sees; the rows stay current all the same,
    // and turning updates on again paints the window once.
    if (event->type() == QEvent::WindowStateChange)
        setUpdatesEnabled((windowState() & Qt::WindowMinimized) == 0);
    // Qt's own Wayland title bar offers maximize whatever the window's flags say; the window
    // keeps its fixed size by leaving such a state as soon as it is in it.
    static constexpr Qt::WindowStates kLarger = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & kLarger) != 0)
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~kLarger); }, Qt::QueuedConnection);
}

void TForm1::FitOnItsScreen()
{
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // The frame is the window's own until a window manager has framed it.
    const QRect frame = frameGeometry();
    const QRect fitted = FitOnScreen(frame, screen->availableGeometry());
    if (fitted != frame)
        move(pos() + fitted.topLeft() - frame.topLeft());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Once, when the window is first shown on the screen: a window manager has framed it by
    // then, and its title bar must stay on the screen too. Later moves are the user's, and left
    // as they are. Queued, so that the window is not moved from inside its own exposure.
    if (watched == windowHandle() && event->type() == QEvent::Expose && !framePlaced_ && windowHandle()->isExposed()) {
        framePlaced_ = true;
        windowHandle()->removeEventFilter(this);
        QMetaObject::invokeMethod(this, [this] { FitOnItsScreen(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Stop() { Timer1->stop(); }

void TForm1::Start() { Timer1->start(); }

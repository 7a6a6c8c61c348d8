/*
 * Builds the fixed-size window with its list, button and labels, and refreshes it from a timer.
 * Each timeout runs one cycle over the list's model, and the outcome decides whether the window
 * stays as it is, closes or has an error reported. The cycle is given the window itself as its
 * timer, so Stop and Start act on Timer1.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <iostream>

#include "app/list_box_delegate.h"
#include "app/list_box_view.h"
#include "app/vesparo_application.h"

namespace {

QLabel* MakeLabel(const QString& caption, int left, int top, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace

// CustomizeWindowHint turns off the default title-bar buttons, so only the ones listed are asked
// for; maximize is left out, in keeping with the fixed size.
TForm1::TForm1(vesparo::CycleSources sources, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vesparo"));
    setWindowIcon(QIcon(QStringLiteral(":/vesparo/vesparo.png")));
    move(274, 261);
    setFixedSize(333, 334);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    // Must come before the labels are made: MakeLabel sizes a label once, from the font it
    // inherits at that moment.
    setFont(font);

    Button6 = new QPushButton(QStringLiteral("Reset"), this);
    Button6->setObjectName(QStringLiteral("Button6"));
    Button6->setGeometry(7, 11, 306, 20);

    model_ = new ListBoxModel(this);
    ListBox1 = new ListBoxView(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(7, 37, 306, 195);
    ListBox1->setModel(model_);
    // A view owns neither its delegate nor its model, so each is given a parent that deletes it.
    ListBox1->setItemDelegate(new ListBoxDelegate(ListBox1));
    // ListBoxView's repaint of changed rows alone depends on this; without it every data change
    // takes QListView's full layout.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setTextElideMode(Qt::ElideNone);

    Label1 = MakeLabel(QStringLiteral("Label1"), 8, 240, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = MakeLabel(QStringLiteral("Label2"), 8, 256, this);
    Label2->setObjectName(QStringLiteral("Label2"));

    // Button6 was created first and would otherwise come first in the tab order.
    setTabOrder(ListBox1, Button6);

    // Stop and Start use Timer1, which is made only below, so the cycle must not touch its timer
    // before then.
    cycle_ = std::make_unique<vesparo::RefreshCycle>(*model_, static_cast<vesparo::RefreshTimer&>(*this), baseline_,
                                                     std::move(sources));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kRefreshIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);

    FormCreate();
    // The first refresh comes one interval from here, not at once.
    Timer1->start();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {}

void TForm1::Timer1Timer()
{
    RunGuarded([this] {
        const vesparo::CycleOutcome outcome = cycle_->Run();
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
            static_cast<VesparoApplication*>(QCoreApplication::instance())
                ->ReportError(QString::fromLocal8Bit(outcome.message));
            break;
        }
    });
}

void TForm1::Button6Click()
{
    // The list is not touched here; what it shows can change only with a later cycle.
    vesparo::ToggleResetMode(baseline_);
}

void TForm1::Stop() { Timer1->stop(); }

// Keeps the interval set in the constructor and counts it anew from this call.
void TForm1::Start() { Timer1->start(); }

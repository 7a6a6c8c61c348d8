// The least a Qt Widgets window like Vesparo's is: a list of a few rows and a button in a window of
// the same fixed size, refreshed as often, with nothing of the program's own. What it keeps
// resident on a display is the floor the program's memory there is set against
// (bench/window_memory.sh).

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(333, 334);
    auto* button = new QPushButton(QStringLiteral("Reset"), &window);
    button->setGeometry(7, 11, 306, 20);
    auto* list = new QListWidget(&window);
    list->setGeometry(7, 37, 306, 195);
    list->setUniformItemSizes(true);
    for (int row = 0; row < 12; ++row)
        list->addItem(QStringLiteral("In (Byte): 0.00 B"));
    // One row changing ten times a second, as the program's busiest row does.
    int tick = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { list->item(2)->setText(QStringLiteral("In (Byte): %1 B").arg(++tick)); });
    timer.start(100);
    window.show();
    return application.exec();
}

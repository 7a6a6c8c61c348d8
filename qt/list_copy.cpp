#include "qt/list_copy.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QShortcut>

#include "monitor/interface_block.h"

namespace {

void CopyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

// Opens the menu where the context menu was asked for: at the row under the pointer for a right
// click, at the current row for the menu key or Shift+F10.
class ContextMenuFilter final : public QObject {
public:
    ContextMenuFilter(QListView& list, const vesparo::DisplayList& lines) : QObject(&list), list_(list), lines_(lines) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto* request = static_cast<QContextMenuEvent*>(event);
        QModelIndex row = list_.currentIndex();
        QPoint at = list_.visualRect(row).center();
        if (request->reason() == QContextMenuEvent::Mouse) {
            const QPoint pointer = watched == list_.viewport() ? request->pos() : list_.viewport()->mapFrom(&list_, request->pos());
            row = list_.indexAt(pointer);
            at = pointer;
        }
        if (!row.isValid())
            return true;
        QMenu* menu = CopyMenu(list_, lines_, row);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_.viewport()->mapToGlobal(at));
        return true;
    }

private:
    QListView& list_;
    const vesparo::DisplayList& lines_;
};

}  // namespace

QMenu* CopyMenu(QListView& list, const vesparo::DisplayList& lines, const QModelIndex& row)
{
    auto* menu = new QMenu(&list);
    menu->setObjectName(QStringLiteral("CopyMenu"));
    const QString text = row.data(Qt::DisplayRole).toString();
    QObject::connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, menu, [text] { CopyText(text); });
    // Only the address line is split into rows, and it comes last: an interface's rows are its lines.
    const std::string_view address = vesparo::HardwareAddressOfLine(lines, static_cast<std::size_t>(row.row()));
    if (!address.empty()) {
        const QString copied = QString::fromLatin1(address.data(), static_cast<qsizetype>(address.size()));
        QObject::connect(menu->addAction(QStringLiteral("Copy hardware address")), &QAction::triggered, menu,
                         [copied] { CopyText(copied); });
    }
    return menu;
}

void AddCopyCommands(QListView& list, const vesparo::DisplayList& lines)
{
    // Named outright, as the quit key is: Qt's standard key for copying depends on the platform
    // plug-in.
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), &list, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(copy, &QShortcut::activated, &list, [&list] {
        const QModelIndex row = list.currentIndex();
        if (row.isValid())
            CopyText(row.data(Qt::DisplayRole).toString());
    });
    auto* filter = new ContextMenuFilter(list, lines);
    list.installEventFilter(filter);
    list.viewport()->installEventFilter(filter);
}

#pragma once
// The lines behind ListBox1. The refresh cycle sees whole logical lines; the view sees rows of
// one height, the address line split into one row per address, so that every address can be
// read and a change of N lines costs what the visible rows cost.

#include <QAbstractListModel>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qt/list_box_view.h"
#include "qt/locale_text.h"
#include "monitor/batched_display_list.h"

class ListBoxModel final : public QAbstractListModel, public vesparo::BatchedDisplayList, public ChangedRowsSource {
    Q_OBJECT

public:
    // `characterSet` is the one the lines' bytes are in (see LocaleCharacterSet).
    explicit ListBoxModel(QObject* parent = nullptr, const std::string& characterSet = LocaleCharacterSet());

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // ChangedRowsSource: the rows of the last change reported that did change, ascending.
    std::span<const int> ChangedRows() const override { return changedRows_; }

    // How the lines become rows. Every line is one row, whatever bytes it holds, except the
    // last (the address line), which is split at each LF CR pair into one row per address; a
    // trailing empty piece is dropped unless it is the only one. So an interface is always its
    // five rows, and text from the system cannot make rows of its own. The rows are views of
    // the lines.
    static void LinesToRows(std::span<const std::string> lines, std::vector<std::string_view>& rows);
    // The text a row shows: its bytes decoded with the locale's character set, then every
    // control character, line or paragraph separator and invisible format character shown as a
    // visible symbol on the row (see AppendRowText), in the row's own order. `symbolRuns`, when
    // given, gets where the symbols are (see kSymbolRunsRole).
    QString RowText(const std::string& row, QList<int>* symbolRuns = nullptr) const;

private:
    // Hands the finished lines to the view, telling it only which rows changed.
    void Publish(std::span<const std::string> lines) override;

    LocaleDecoder decoder_;
    std::vector<std::string_view> newRows_;   // the finished lines as rows, while they are published
    std::vector<std::string> rows_;           // what the view shows
    std::vector<int> changedRows_;
};

#pragma once
// The lines behind ListBox1. The refresh cycle sees whole logical lines; the view sees rows of
// one height, the address line split into one row per address, so that every address can be
// read and a change of N lines costs what the visible rows cost.

#include <QAbstractListModel>
#include <string>
#include <vector>

#include "monitor/display_list.h"

class ListBoxModel final : public QAbstractListModel, public vesparo::DisplayList {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // DisplayList
    void Clear() override;
    void Add(std::string line) override;
    const std::string& Get(std::size_t index) const override;
    std::size_t Count() const override;
    void BeginUpdate() override;
    void EndUpdate() override;

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // How a logical line becomes rows: split at each LF CR pair; a trailing empty piece is
    // dropped unless it is the only one.
    static void AppendRows(const std::string& line, std::vector<std::string>& rows);
    // The text a row shows: 8-bit text in the locale's encoding, control characters shown as
    // their visible symbols rather than as garbage or nothing.
    static QString RowText(const std::string& row);

private:
    // Hands the finished lines to the view, telling it only which rows changed.
    void Publish();

    std::vector<std::string> lines_;
    std::vector<std::string> rows_;   // what the view shows
    int openBatches_ = 0;
};

/*
 * Turns finished lines into list rows and serves their text to the view. Publish splits the lines
 * into rows, compares them with the rows already held, adjusts the row count at the end, then
 * rewrites the rows that differ and announces their range. Rows are held as undecoded bytes, so
 * comparing them needs no decoding; data decodes a row through RowText each time the view asks for
 * it.
 */
#include "qt/list_box_model.h"

#include <algorithm>
#include <string_view>

#include "text/address_line.h"
#include "text/control_characters.h"

ListBoxModel::ListBoxModel(QObject* parent, const std::string& characterSet)
    : QAbstractListModel(parent), decoder_(characterSet)
{
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != kSymbolRunsRole) || !index.isValid() || index.row() >= rowCount())
        return {};
    const std::string& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return RowText(row);
    QList<int> runs;
    RowText(row, &runs);
    return QVariant::fromValue(runs);
}

void ListBoxModel::LinesToRows(std::span<const std::string> lines, std::vector<std::string_view>& rows)
{
    // With no lines there is no last one to split: first and back below need at least one.
    if (lines.empty())
        return;
    for (const std::string& line : lines.first(lines.size() - 1))
        rows.emplace_back(line);
    for (const std::string_view piece : vesparo::AddressLineRows(lines.back()))
        rows.emplace_back(piece);
}

QString ListBoxModel::RowText(const std::string& row, QList<int>* symbolRuns) const
{
    const QString decoded = decoder_.Decode(row);
    // A view into decoded's own buffer, so decoded has to outlive it.
    const std::u16string_view units(QStringView(decoded).utf16(), static_cast<std::size_t>(decoded.size()));
    if (!vesparo::MayNeedSymbols(units))
        return decoded;   // the usual row, kept as it is
    QString text;
    text.reserve(decoded.size() + 8);
    vesparo::AppendRowText(units, [&](char16_t u, vesparo::RowUnit kind) {
        // A symbol's first unit opens a pair of start and length 0, then counts itself below. A
        // three-unit symbol after two units of text gives 2, 3.
        if (symbolRuns != nullptr && kind == vesparo::RowUnit::SymbolStart) {
            symbolRuns->append(static_cast<int>(text.size()));
            symbolRuns->append(0);
        }
        if (symbolRuns != nullptr && kind != vesparo::RowUnit::Text)
            ++symbolRuns->last();
        text.append(QChar(u));
    });
    return text;
}

void ListBoxModel::Publish(std::span<const std::string> lines)
{
    // Compared with what the view shows and copied only where they differ: from one refresh to
    // the next most rows are as they were.
    newRows_.clear();
    LinesToRows(lines, newRows_);
    const std::vector<std::string_view>& rows = newRows_;

    const std::size_t common = std::min(rows.size(), rows_.size());
    std::size_t firstChanged = common;
    std::size_t lastChanged = 0;
    changedRows_.clear();
    for (std::size_t i = 0; i < common; ++i) {
        if (rows[i] != rows_[i]) {
            firstChanged = std::min(firstChanged, i);
            lastChanged = i;
            changedRows_.push_back(static_cast<int>(i));
        }
    }

    // Rows come and go only at the end and the rest change in place, so the view keeps its
    // scroll position and selection and repaints only what it shows of the changed range.
    if (rows.size() < rows_.size()) {
        // Both ends are inclusive and counted before the resize: going from 12 rows to 10 removes
        // 10 to 11.
        beginRemoveRows({}, static_cast<int>(rows.size()), static_cast<int>(rows_.size()) - 1);
        rows_.resize(rows.size());
        endRemoveRows();
    } else if (rows.size() > rows_.size()) {
        beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows.size()) - 1);
        rows_.insert(rows_.end(), rows.begin() + static_cast<std::ptrdiff_t>(common), rows.end());
        endInsertRows();
    }
    // firstChanged still equals common when no shared row differs. The bytes are stored before the
    // signal, because the view measures the changed rows while handling it.
    if (firstChanged < common) {
        for (const int i : changedRows_)
            rows_[static_cast<std::size_t>(i)].assign(rows[static_cast<std::size_t>(i)]);
        emit dataChanged(index(static_cast<int>(firstChanged)), index(static_cast<int>(lastChanged)),
                         {Qt::DisplayRole});
    }
}

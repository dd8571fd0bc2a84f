#pragma once

#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QString>
#include <optional>

class LvEditorState;
class QLineEdit;

// One visible LV row as the grid shows it.
struct LvGridRow {
    QString id;
    bool heading = false;
    bool levelZero = false;
    QString oz;
    QString kind;
    QString kindTip;
    QString shortText;
    QString quantity;
    QString unit;
    QString price;
    QString total;
    QString totalTip;
    QString textTip;

    bool operator==(const LvGridRow&) const = default;
};

// The visible rows, updated by id at every change of the editor, not reset.
class ZARN_APP_EXPORT LvGridModel : public ZarnListModel<LvGridRow> {
    Q_OBJECT
public:
    // The columns in order, by the row field they show.
    static const QStringList& columnNames();

    explicit LvGridModel(QObject* parent = nullptr);
    void show(const LvEditorState& state);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// The grid of the LV editor ("lv.grid"): the visible rows in the table's look, 32 px high; the
// keys of the editor; a click selects, a double-click toggles a heading, opens the inline editor
// ("lv.inline.<column>") on a quantity or EP cell or goes to the short text. Rows are the hit
// regions "lv.row.<id>", cells "lv.cell.<column>.<id>".
class ZARN_APP_EXPORT LvGrid : public ZarnTableView {
    Q_OBJECT
public:
    LvGrid(LvEditorState& state, QWidget* parent = nullptr);

    void rebuild(int flags);
    std::optional<QRect> hitRect(const QString& key) const;
    bool press(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void placeInline();
    void placeStates();
    void scrollToSelected(bool top);
    std::optional<std::pair<int, int>> cellOf(const QString& key) const;

    LvEditorState& m_state;
    LvGridModel* m_model;
    QLineEdit* m_inline = nullptr;
    QWidget* m_skeleton = nullptr;
    QWidget* m_empty = nullptr;
    bool m_syncing = false;
};

#pragma once

#include "core/data/zarn_row.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"
#include "costs/lv_editor/lv_row_painter.h"

#include <QHash>
#include <QString>
#include <optional>

class LvEditorState;
class QLineEdit;

// The visible rows, updated by id at every change of the editor, not reset.
class ZARN_APP_EXPORT LvGridModel : public ZarnListModel<LvGridRow> {
    Q_OBJECT
public:
    explicit LvGridModel(QObject* parent = nullptr);
    void show(const LvEditorState& state);

private:
    // What each shown row was made of, in the rows' order: a position's row is made again only
    // when one of them changed (a reload shares the rows it did not change with the rows before).
    struct Made {
        ZarnRow source;
        int level = 0;
        int lines = 0;
    };
    // The rows as `show` would make them all, when the same rows are shown in the same places: only
    // the headings and the positions whose source changed are made again and put in by id. False
    // (and nothing changed) otherwise.
    bool updateInPlace(const LvEditorState& state, const QList<int>& visible);
    std::vector<Made> m_made;
    // The profile and currency the made rows were formatted for.
    QString m_madeFor;
};

// The grid of the LV editor ("lv.grid"): the visible rows painted by LvRowPainter under the
// table's heading row, 32 px high; the keys of the editor. The rows' named parts take the clicks: a
// click selects, one on a chevron toggles its heading; a double-click toggles a heading, opens the
// inline editor ("lv.inline.<column>") on a quantity or EP cell or goes to the short text. Keys are
// "lv.row.<id>", "lv.cell.<column>.<id>", "lv.kind.<id>", "lv.chevron.<id>" and the marks
// "lv.takeoff.<id>", "lv.longtext.<id>".
class ZARN_APP_EXPORT LvGrid : public ZarnTableView {
    Q_OBJECT
public:
    LvGrid(LvEditorState& state, QWidget* parent = nullptr);

    void rebuild(int flags);
    // The part's rectangle in viewport coordinates; none for a key no shown row has.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the part (its row scrolled into view first); false when there is none.
    bool press(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Library rows dragged from the panel: an accent line under the row they would go below and
    // the list tinted while they hover; the drop goes to the editor.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Hit {
        int row = -1;
        LvRowRegion region;
    };
    LvRowStyle style() const;
    QRectF rowRect(int row) const;
    // The most particular part under the point, or the part of the key.
    std::optional<Hit> hitAt(const QPoint& viewportPos) const;
    std::optional<Hit> hitOf(const QString& key) const;
    void activate(const Hit& hit);
    void placeInline();
    void placeStates();
    void scrollToSelected(bool top);

    LvEditorState& m_state;
    LvGridModel* m_model;
    QLineEdit* m_inline = nullptr;
    QWidget* m_skeleton = nullptr;
    QWidget* m_empty = nullptr;
    bool m_syncing = false;
    ZarnTableFonts m_fonts = ZarnTableFonts::current();

    // The row a library drag hovers (−1 the free area); none while no drag is over the grid.
    std::optional<int> m_dropRow;
    void paintDrop(QPainter& p) const;
};

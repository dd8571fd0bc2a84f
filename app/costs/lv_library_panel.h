#pragma once

#include "core/ava/lv_library_rules.h"
#include "core/ava/lv_structure.h"
#include "core/data/zarn_row.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"

#include <QHash>
#include <QListView>
#include <QPainter>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class LvEditorState;
class LvLibraryDrag;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// One shown row of the library tree.
struct LvLibraryRow {
    QString id;
    bool heading = false;
    int level = 0;
    QString number;
    QString shortText;
    QString unit;
    LvLibraryRules::Check check = LvLibraryRules::Check::off;
    // Among the library rows the LV holds already ("Schon im LV").
    bool held = false;
    // Arrow down: expanded, or every heading while searching.
    bool open = false;
    bool focused = false;

    bool operator==(const LvLibraryRow&) const = default;
};

class ZARN_APP_EXPORT LvLibraryModel : public ZarnListModel<LvLibraryRow> {
    Q_OBJECT
public:
    explicit LvLibraryModel(QObject* parent = nullptr);
};

// A named part of a painted tree row: "row", "check", and a heading's "arrow"; "held" its mark.
struct ZARN_APP_EXPORT LvLibraryRegion {
    QString part;
    QRectF rect;
    QString tooltip;
};

// Paints one tree row 30 px high without widgets: indent by level × 12 + 4, the tick box, a
// heading's arrow with its number (52 px) and bold short text, a position's number (70 px), short
// text and muted unit (34 px), the "Schon im LV" mark; the focused row in the soft accent, other
// top headings on the surface colour.
class ZARN_APP_EXPORT LvLibraryRowPainter {
public:
    static constexpr int rowHeight = 30;

    static void paint(QPainter& p, const QRectF& rect, const LvLibraryRow& row, bool hovered);
    static QList<LvLibraryRegion> hitRegions(const QRectF& rect, const LvLibraryRow& row);
    // "lvlib.<part>.<id>".
    static QString key(const QString& part, const QString& id);
};

// The tree ("lvlib.tree"): taps, double taps and drags on its rows' parts go to the panel.
class ZARN_APP_EXPORT LvLibraryTree : public QListView {
    Q_OBJECT
public:
    explicit LvLibraryTree(QWidget* parent = nullptr);

    LvLibraryModel* rowsModel() const { return m_model; }
    // The part's rectangle in viewport coordinates ("lvlib.row.<id>", "lvlib.check.<id>"); none
    // when no shown row has it.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a tap (or a double tap) on the part; false when no shown row has it.
    bool press(const QString& key, bool twice = false);

signals:
    void tapped(const QString& id, const QString& part);
    void doubleTapped(const QString& id);
    void dragStarted(const QString& id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    std::optional<LvLibraryRegion> regionAt(const QPoint& pos, int* row) const;

    LvLibraryModel* m_model;
    QString m_hover;
    QPoint m_pressAt;
    QString m_pressed;
    bool m_dragging = false;

    friend class LvLibraryDelegate;
};

// The library panel of the LV editor: one library at a time as a tree with search, ticks by
// block, the detail box of the focused row and the footer that takes the ticked rows (with or
// without the library's structure) through the editor. Built when the panel opens and thrown
// away when it closes; only the last chosen library outlives it, for the whole process.
class ZARN_APP_EXPORT LvLibraryPanel : public QWidget {
    Q_OBJECT
public:
    explicit LvLibraryPanel(LvEditorState& editor, QWidget* parent = nullptr);

    // The library chosen last in any panel of this process ("" for none).
    static QString lastLibrary();
    static void forgetLastLibrary();

    bool loading() const { return m_loading; }
    const ZarnRows& libraries() const { return m_libraries; }
    const QString& selectedLibrary() const { return m_selected; }
    const ZarnRows& rows() const { return m_rows; }
    const QSet<QString>& ticked() const { return m_ticked; }
    const std::optional<QString>& focused() const { return m_focused; }
    bool withStructure() const { return m_withStructure; }
    QString search() const { return m_search; }
    LvLibraryTree* tree() const { return m_tree; }
    // The search texts of the shown library are made (on a worker after the rows arrived).
    bool searchPrepared() const { return !m_loading && m_texts.size() == m_rows.size(); }

    void selectLibrary(const QString& libraryId);
    void setSearch(const QString& text);
    void setWithStructure(bool on);
    // The shown places, in row order.
    QList<int> visible() const;
    // The place of a row id, −1 for none.
    int placeOf(const QString& id) const { return m_index.value(id, -1); }
    LvLibraryRules::Check checkState(int place) const;
    void toggleCheck(int place);
    // What dragging the row at the place carries; its drafts are built at the drop.
    std::shared_ptr<LvLibraryDrag> dragData(int place) const;
    // Takes the rows through the editor; afterwards the ticks are cleared.
    void take(const QSet<QString>& ids);

signals:
    // The panel's close button was pressed.
    void closeRequested();

private:
    void loadLibraries();
    void showLibraries(const ZarnRows& libraries);
    void rebuild();
    void rebuildDetail();
    void restyle();
    void onTap(const QString& id, const QString& part);
    void startDrag(const QString& id);
    LvLibraryRow row(int place) const;

    LvEditorState& m_editor;
    ZarnRows m_libraries;
    QString m_selected;
    ZarnRows m_rows;
    QList<LvPlacement> m_placements;
    QStringList m_texts;
    QHash<QString, int> m_index;
    QSet<QString> m_expanded;
    QSet<QString> m_ticked;
    QString m_search;
    std::optional<QString> m_focused;
    bool m_withStructure = true;
    bool m_loading = true;
    QSet<QString> m_held;
    // The last read that failed, in the program's form; shown in place of the empty text.
    QString m_failure;

    QComboBox* m_choice = nullptr;
    QLabel* m_empty = nullptr;
    QLineEdit* m_searchField = nullptr;
    QProgressBar* m_progress = nullptr;
    LvLibraryTree* m_tree = nullptr;
    QFrame* m_detail = nullptr;
    QLabel* m_detailTitle = nullptr;
    QLabel* m_detailUnit = nullptr;
    QLabel* m_detailText = nullptr;
    QCheckBox* m_structure = nullptr;
    QLabel* m_structureHint = nullptr;
    QLabel* m_dragHint = nullptr;
    QPushButton* m_take = nullptr;
};

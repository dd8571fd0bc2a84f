#pragma once

#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_structure.h"
#include "core/ava/lv_undo_history.h"
#include "core/ava/oz_mask.h"
#include "core/data/lv_editor/lv_editor_commands.h"
#include "costs/lv_editor/lv_editor_inputs.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class LvEditorHost;
class LvLibraryDrag;

// The LV editor of one tender without its widgets: the rows as last read back, selection,
// collapsed headings, the editor's clipboard, the undo steps and the structure commands. The
// database is the only store: every command runs its reads and writes as one job on the database
// worker and then shows what it read back. One command runs at a time; a command started while
// another runs (a held key, a click during a question) is dropped, while selecting, collapsing
// and copying stay free. The widgets observe `changed`.
class LvEditorState : public QObject {
    Q_OBJECT
public:
    enum Change : int {
        rowsChanged = 1,
        selectionChanged = 2,
        statusChanged = 4,
        collapseChanged = 8,
        busyChanged = 16,
        // The screen puts the focus into the short-text field and selects its text.
        focusText = 32,
        // The screen brings the selected row into the grid's view.
        scrollToSelected = 64,
        focusGrid = 128,
        inlineChanged = 256,
        // The screen makes the selected row the grid's top row.
        scrollToTop = 512,
        // Tree shown, ribbon tab.
        viewChanged = 1024,
    };

    // The open inline cell editor: its row, column ("quantity" or "calculation_unit_price") and
    // the text it opened with.
    struct InlineEdit {
        QString rowId;
        QString column;
        QString openedText;
    };

    LvEditorState(LvEditorInputs inputs, LvEditorHost& host, QObject* parent = nullptr);
    ~LvEditorState() override;

    const LvEditorInputs& inputs() const { return m_inputs; }
    // The first reload; then the focus goes to the grid.
    void start();

    // ---- what the screen shows
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const ZarnRows& rows() const { return m_rows; }
    const QList<LvPlacement>& placements() const { return m_placements; }
    const OzMask& mask() const { return m_mask; }
    const QString& tenderStatus() const { return m_status; }
    const QHash<QString, int>& quantityLineCounts() const { return m_lineCounts; }
    const QSet<QString>& collapsed() const { return m_collapsed; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    int selectedIndex() const;
    std::optional<ZarnRow> selected() const;
    int level(int index) const;
    int currentHeadingLevel() const;
    QList<int> visible() const;
    const QList<LvDraft>& clipboard() const { return m_clipboard; }
    // Heading id -> subtotal, computed once per reload.
    const QHash<QString, double>& subtotals() const { return m_subtotals; }
    const std::optional<InlineEdit>& inlineEdit() const { return m_inline; }
    LvEditorRules::Totals totals() const;
    int undoCount() const { return m_undo.size(); }
    const LvUndoHistory& undoHistory() const { return m_undo; }
    bool locked() const;
    bool hasContent() const;
    QString tenderId() const { return m_inputs.tenderId(); }
    QString profileCode() const { return m_inputs.profileCode(); }
    QString levelName(int level) const;
    QString newLabel(int level) const;
    static QString money(std::optional<double> value);

    // ---- free while a command runs
    void select(const std::optional<QString>& id, bool ensureVisible = true);
    // A tree entry: the heading with its enclosing ones expanded, selected and made the top
    // row; none ("Gesamtes LV") selects the first row.
    void selectFromTree(const std::optional<QString>& headingId);
    // The grid's keys; true when the key was consumed.
    bool onKey(int key, Qt::KeyboardModifiers modifiers);
    // The inline editor on a position's quantity or EP cell.
    void startInline(const QString& rowId, const QString& column);
    // Stores the text when it changes the value; `advance` (Enter) goes on to the next position.
    void commitInline(const QString& text, bool advance);
    void cancelInline();
    // Replaces a position's take-off lines and sets its quantity to their sum, rounded by the
    // profile, as one undo step; then reloads. `done` gets whether they were stored and the new
    // quantity (none when no line has a result, the quantity then kept); it is not called on a
    // locked LV. False when nothing was started.
    bool saveQuantities(const QString& rowId, const QList<LvQuantityLine>& lines,
                        std::function<void(bool stored, std::optional<double> quantity)> done = {});
    void setCollapsed(const QString& headingId, bool collapsed);
    void expandAll();
    void collapseAll();
    bool treeShown() const { return m_treeShown; }
    void setTreeShown(bool shown);
    int ribbonTab() const { return m_ribbonTab; }
    void setRibbonTab(int tab);
    void copySelected();

    // ---- commands
    void reload(const std::optional<QString>& select = std::nullopt);
    void undo();
    void newPosition();
    void newHeading(int level);
    // Prepared rows (pasted, imported, from a library or another LV): numbers kept or suggested,
    // or the whole LV renumbered; `atIndex` the place (else by the selection); `baseLevel` −1
    // derives it; `replace` takes the place of every row, in one transaction.
    // `after` runs once the insertion's result is shown (not when it was refused or dropped).
    void insertDrafts(const QList<LvDraft>& drafts, bool keepNumbers, bool renumberAfter,
                      std::optional<int> atIndex = std::nullopt, int baseLevel = -1, bool replace = false,
                      std::function<void(const LvEditResult&)> after = {});
    // The editor's clipboard, while it holds rows.
    void paste();
    void deleteSelected();
    void move(int direction);
    void shift(int delta);
    void renumber();
    void unlock();
    // The caller's LV file import for this tender, then a reload.
    void importFile();
    // The take-off of the selected position, read-only on a locked LV; nothing on a heading.
    void openQuantities();

    // ---- the library panel
    bool libraryOpen() const { return m_libraryOpen; }
    // Opens the library panel when closed and closes it when open.
    void toggleLibrary();
    // Takes the ticked rows of a library (all its rows given): with structure filed under the
    // LV's headings of the same texts, else inserted at the selection. Refused on a locked LV;
    // once the rows are in, a neutral LV takes the library's profile.
    void takeFromLibrary(const QString& libraryId, const ZarnRows& libraryRows, const QSet<QString>& tickedIds,
                         bool withStructure);
    // A library drag dropped on the grid: on a row with its id, on the free area with the last
    // row's (none for an empty LV). Headings go behind the block of the row's innermost heading,
    // positions directly below the row.
    void dropOn(const std::optional<QString>& targetId, const LvLibraryDrag& payload);

signals:
    void changed(int flags);
    // A command or reload has ended and its result is shown.
    void settled();

private:
    bool blocked();
    bool ask(const LvEditorRules::Question& question);
    // Runs the command and a reload on the database worker, then takes the result over: `done`
    // gives the message of a success and may add flags. False (and nothing runs) while another
    // command runs.
    using Done = std::function<QString(const LvEditResult& result, int& flags)>;
    bool run(const QString& action, LvEditCommand command, Done done = {});
    void apply(const QString& action, LvEditResult result, const Done& done);
    void takeOver(LvEditorLoad load);
    void insertNew(std::optional<int> level);

    LvEditorInputs m_inputs;
    LvEditorHost& m_host;
    ZarnRows m_rows;
    QList<LvPlacement> m_placements;
    OzMask m_mask;
    QString m_status = QStringLiteral("draft");
    QHash<QString, int> m_lineCounts;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_selectedId;
    QSet<QString> m_collapsed;
    QList<LvDraft> m_clipboard;
    LvUndoHistory m_undo;
    QHash<QString, double> m_subtotals;
    std::optional<InlineEdit> m_inline;
    bool m_committing = false;
    bool m_treeShown = true;
    int m_ribbonTab = 0;

    // The profile adoption after a take or drop: the library's profile when the LV is neutral.
    void adoptLibrary(const QString& libraryId);
    void adopt(const QString& profileCode);
    std::function<void(const LvEditResult&)> adoptionAfter(const QString& libraryId);
    bool m_libraryOpen = false;
};

#pragma once

#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_offer_rules.h"
#include "core/ava/lv_structure.h"
#include "core/ava/lv_undo_history.h"
#include "core/ava/oz_mask.h"
#include "core/data/lv_editor/lv_editor_commands.h"
#include "core/reports/lv_bidder_export.h"
#include "costs/lv_editor/lv_editor_inputs.h"

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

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
        // The detail editor's fields were loaded, or its dirty flag, kind or tab changed.
        editorChanged = 2048,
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
    const QHash<QString, double>& subtotals() const { return m_figures.subtotals; }
    // The counts, net total and subtotals, computed once per reload.
    const LvEditorRules::Figures& figures() const { return m_figures; }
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
    // The picker of the country profiles; a pick goes on to `changeNorm`.
    void chooseNorm();
    // The LV to another norm profile: refused between families once there are positions; a
    // neutral LV with positions has its units and quantities adapted first, after a question.
    void changeNorm(const QString& code);
    // The mask dialog (an information on a profile with a fixed mask); the mask taken is stored
    // when the profile allows it. No number changes.
    void editMask();
    // The dialog "Struktur einfügen" with the text; what it gives is inserted as drafts.
    void openStructureImport(const QString& initialText = {});

    // ---- the position detail editor below the grid
    enum class DetailField { oz, shortText, longText, quantity, unit, ep };
    const LvEditorRules::DetailFields& detailFields() const { return m_fields; }
    // The row the fields were last loaded from; none with nothing selected.
    const std::optional<QString>& editingId() const { return m_editingId; }
    bool dirty() const { return m_dirty; }
    // 0 "Text und Preis", 1 "Mengenermittlung"; it survives a change of the row.
    int detailTab() const { return m_detailTab; }
    // Counts the loads of the fields: the panel puts the texts into its fields when it changes.
    int editorLoads() const { return m_editorLoads; }
    // Typing in a field sets the dirty flag; the quantity and EP also show in the total line.
    void editField(DetailField field, const QString& text);
    void setKind(LvPositionKind kind);
    // Saves the pending edits first.
    void setDetailTab(int tab);
    // The fields from the selected row; the dirty flag cleared. The caller shows them.
    void loadEditor();
    // Stores the fields on their row when they are dirty (one undo step, then a reload); on a
    // locked LV the edits are dropped. `then` runs once the save has ended; false when no save
    // was started (`then` is not called).
    bool saveEditor(std::function<void()> then = {});
    // "Übernehmen": writes the fields even without a change, then the grid takes the focus.
    void commitEditor();
    // The panel's Ctrl+Enter and the short text's Enter: saved, then the grid takes the focus.
    void saveToGrid();
    // Ctrl+Enter in the field view: the save is started and the grid takes the focus at once.
    void backToGrid();
    // Esc: the fields from the row again, unsaved edits dropped, the focus to the grid.
    void discardToGrid();
    // The field view's keys: Esc discards, Ctrl+Enter and Ctrl+Enter on the keypad go back to the grid.
    QList<std::pair<QKeyCombination, std::function<void()>>> detailKeys();
    // "Zuordnen": the caller's cost item picker with the short text; a chosen item's zarn_id is
    // stored on the row after the pending edits, a cancelled pick keeps them.
    void assignCostItem();

    // ---- the exports for bidders and the PDF: checked on the UI thread, written on a task
    // worker with copies of the rows into the project's report folder, then the message, the
    // folder (the PDF: the file) shown and, after a file for bidders, the question whether the LV
    // was sent. Nothing starts while a command runs.
    void exportExcel();
    void exportGaeb();
    void exportOnorm();
    void exportCrbx();
    void exportPdf(bool priced);
    // The file-name stem of today: LV01_Rohbau_Haus_A_2026-03-05.
    QString _fileStem() const;
    // The header data of an export, dated now.
    LvExportMeta _meta() const;
    // The bytes as the file of that (safe) name in the project's report folder, replaced in one
    // step; its path. Throws ZarnError; any thread.
    QString _writeFile(const QString& name, const QByteArray& bytes) const;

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

    // ---- offers and other LVs
    // Reads a bidder's priced file (dialog of the profile's offer formats, read on a task worker),
    // asks for the bidder and stores the prices as that bidder's offer on the tender; the LV's
    // rows stay as they are.
    void importOffer();
    // The file's prices under the LV's own numbers.
    OfferPrices _offerPricesForLv(const OfferFile& file) const;
    // The dialog of the project's other LVs that fit the profile; the chosen one's headings (and
    // on request its positions and prices) are inserted at the selection, then a neutral LV takes
    // its profile.
    void openCopyFromTender();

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
    // Runs `next` once the detail editor's pending edits are stored; true when it had to wait
    // for a save (the caller returns), false when there was nothing to save.
    bool saveFirst(std::function<void()> next);
    // A row left with pending edits: their save is started.
    void leaveRow();
    void linkCostItem(const QString& rowId, const QString& zarnId);

    // The exports' steps; `then` gets whether the export goes on.
    using IssueSource = std::function<QList<LvExportIssue>()>;
    void _checkForBidders(const IssueSource& source, const std::function<void(bool)>& then);
    void _askSent();
    void exportChecked(LvBidderExport::Format format, const IssueSource& source);
    void writeExport(LvBidderExport::Format format, const QList<Sia451Chapter>& chapters = {});
    // The export's worker has ended: the busy flag off, the failure told.
    void exportEnded(const QString& action, std::exception_ptr error = {});
    void setExportBusy();
    // True when the export cannot start now; while a pending edit is being stored (the inline
    // cell losing its focus to the ribbon) it starts once that has settled.
    bool exportWaits(const std::function<void()>& retry);
    // Hands the code to the caller's profile change; busy until it is done.
    void handOverProfile(const QString& code);

    LvEditorInputs m_inputs;
    LvEditorHost& m_host;
    ZarnRows m_rows;
    // The records of the rows, one per row: the next command compares what it reads with them.
    AvaLvNodes m_nodes;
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
    LvEditorRules::Figures m_figures;
    std::optional<InlineEdit> m_inline;
    bool m_committing = false;
    bool m_treeShown = true;
    int m_ribbonTab = 0;
    // The detail editor.
    std::optional<QString> m_editingId;
    LvEditorRules::DetailFields m_fields;
    QString m_loadedEp;
    bool m_dirty = false;
    int m_detailTab = 0;
    int m_editorLoads = 0;

    // The profile adoption after a take or drop: the library's profile when the LV is neutral.
    void adoptLibrary(const QString& libraryId);
    void adopt(const QString& profileCode);
    std::function<void(const LvEditResult&)> adoptionAfter(const QString& libraryId);
    bool m_libraryOpen = false;

    // The offer import's steps; `offerEnded` tells the caller when the start action asked for it.
    void readOffer(const QString& path);
    void storeOffer(const OfferFile& file, const QString& bidder);
    void offerEnded(std::exception_ptr error = {}, const QString& action = {});
    // The start action's caller told once its import has ended.
    void offerTold();
    bool m_offerAction = false;
};

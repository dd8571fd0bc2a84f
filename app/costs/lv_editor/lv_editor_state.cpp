/*
 * Holds the rows, the selection and the pending detail edits of one open LV and turns user actions
 * into database commands. A command goes through run, which lets in one at a time, and comes back
 * through apply, which takes over reloaded rows, checks the selection, calls the command's done
 * callback and emits what changed. Pending edits live in m_fields; many commands save them first
 * through saveFirst and are then called again. Rows, placements and figures are replaced together
 * in takeOver, so a row index holds only until the next load.
 */
#include "costs/lv_editor/lv_editor_state.h"

#include "core/ava/lv_library_rules.h"
#include "core/ava/lv_norm.h"
#include "core/ava/lv_norm_rules.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "costs/lv_editor/lv_editor_host.h"
#include "costs/lv_library_drag.h"

#include <QPointer>
#include <algorithm>

namespace {

using LvEditorRules::indexOfId;

const QString idKey = QStringLiteral("id");
const QString numberKey = QStringLiteral("position_no");

} // namespace

// Nothing is loaded yet; start issues the first load.
LvEditorState::LvEditorState(LvEditorInputs inputs, LvEditorHost& host, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_host(host)
{
}

LvEditorState::~LvEditorState() = default;

void LvEditorState::start()
{
    // Without a pending offer import a plain load is all that is needed.
    if (m_inputs.pendingAction != u"offer") {
        reload();
        return;
    }
    // The offer import of the start action follows the first load, once its result is shown.
    run(QStringLiteral("Laden"), LvEditCommand(), [this](const LvEditResult&, int&) {
        // The done callback runs inside apply, ahead of its changed and settled signals; a direct
        // call would open the file dialog before they went out. If the load failed and m_loading
        // is still set, importOffer only answers the waiting action.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_offerAction = true;
                importOffer();
            },
            Qt::QueuedConnection);
        return QString();
    });
}

// ---- queries

int LvEditorState::selectedIndex() const
{
    // Negative when nothing is selected or the id is not among the rows; callers test for that
    // before they index.
    return indexOfId(m_rows, m_selectedId);
}

std::optional<ZarnRow> LvEditorState::selected() const
{
    const int index = selectedIndex();
    return index < 0 ? std::nullopt : std::optional<ZarnRow>(m_rows[index]);
}

// Placements run parallel to the rows. An index outside them, such as the -1 of a missing
// selection, gives 0, which is also the level of a top heading.
int LvEditorState::level(int index) const
{
    return index >= 0 && index < int(m_placements.size()) ? m_placements[index].hierarchyLevel : 0;
}

int LvEditorState::currentHeadingLevel() const
{
    return LvEditorRules::currentHeadingLevel(m_rows, m_placements, selectedIndex());
}

QList<int> LvEditorState::visible() const
{
    return LvEditorRules::visibleIndices(m_rows, m_placements, m_collapsed);
}

bool LvEditorState::locked() const
{
    return AvaLvStructureRepository::isLockedStatus(m_status);
}

// Headings alone do not count as content; changeNorm passes this on when it asks how a norm change
// is to be done.
bool LvEditorState::hasContent() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [](const ZarnRow& row) { return !LvStructure::isHeading(row); });
}

QString LvEditorState::levelName(int level) const
{
    return LvEditorRules::levelName(profileCode(), level);
}

QString LvEditorState::newLabel(int level) const
{
    return LvEditorRules::newLabel(profileCode(), level);
}

// A missing value is shown as a zero amount, not as an empty text.
QString LvEditorState::money(std::optional<double> value)
{
    return ZarnFormat::money(value.value_or(0.0));
}

// ---- free actions

void LvEditorState::select(const std::optional<QString>& id, bool ensureVisible)
{
    // An id that is not among the rows clears the selection. Choosing the row already selected
    // stops below, so its pending edits stay in the fields.
    const std::optional<QString> next = indexOfId(m_rows, id) < 0 ? std::nullopt : id;
    if (next == m_selectedId)
        return;
    // The row left keeps its pending edits only through a save, which waits for a running command.
    if (m_dirty && m_busy)
        return;
    // The save has to start before loadEditor, which overwrites the fields and clears the dirty
    // flag.
    leaveRow();
    m_selectedId = next;
    loadEditor();
    emit changed(selectionChanged | editorChanged | (ensureVisible ? scrollToSelected : 0));
}

// Without a heading the first row is selected. Otherwise this goes on even if the heading is
// already selected, so a second click still scrolls it to the top.
void LvEditorState::selectFromTree(const std::optional<QString>& headingId)
{
    if (!headingId) {
        if (!m_rows.isEmpty())
            select(m_rows.front().text(idKey));
        return;
    }
    const int index = indexOfId(m_rows, headingId);
    if (index < 0 || (m_dirty && m_busy))
        return;
    // The heading and those above it are opened, since a closed one further up would keep it out
    // of the visible rows.
    m_collapsed.remove(*headingId);
    for (int i : LvStructure::headingChain(m_rows, index))
        m_collapsed.remove(m_rows[i].text(idKey));
    leaveRow();
    m_selectedId = headingId;
    loadEditor();
    emit changed(collapseChanged | selectionChanged | editorChanged | scrollToTop);
}

// The figures come from the last takeOver, so amounts typed in the detail editor count only once
// they are stored.
LvEditorRules::Totals LvEditorState::totals() const
{
    return LvEditorRules::totalsOf(m_figures, m_mask, locked(), m_inputs.defaultVatPercent);
}

// True means the key is used up, even when its action found nothing to do; false leaves it to the
// caller. Z, C and V count only together with Ctrl.
bool LvEditorState::onKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Z:
        if (!ctrl)
            return false;
        undo();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // Down is 1 and Up is -1, both for moving the row with Ctrl and for stepping the selection
        // without it.
        const int delta = key == Qt::Key_Down ? 1 : -1;
        if (ctrl) {
            move(delta);
            return true;
        }
        const QList<int> shown = visible();
        // Steps through the visible rows only. The position is -1 when nothing is selected or the
        // selected row lies under a closed heading; a negative answer from stepIndex leaves the
        // selection alone.
        const int at = LvEditorRules::stepIndex(int(shown.indexOf(selectedIndex())), delta, int(shown.size()));
        if (at >= 0)
            select(m_rows[shown[at]].text(idKey));
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Left closes and Right opens a heading; on a position both keys are used up without
        // effect.
        const std::optional<ZarnRow> row = selected();
        if (row && LvStructure::isHeading(*row))
            setCollapsed(row->text(idKey), key == Qt::Key_Left);
        return true;
    }
    case Qt::Key_Tab:
        shift(1);
        return true;
    case Qt::Key_Backtab:
        shift(-1);
        return true;
    case Qt::Key_Insert:
        // Insert adds a position, Ctrl+Insert a heading on the level of the current one.
        if (ctrl)
            newHeading(currentHeadingLevel());
        else
            newPosition();
        return true;
    case Qt::Key_Delete:
        deleteSelected();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        emit changed(focusText);
        return true;
    case Qt::Key_C:
        if (!ctrl)
            return false;
        copySelected();
        return true;
    case Qt::Key_V:
        if (!ctrl)
            return false;
        paste();
        return true;
    default:
        return false;
    }
}

void LvEditorState::startInline(const QString& rowId, const QString& column)
{
    if (blocked())
        return;
    const int index = indexOfId(m_rows, rowId);
    if (index < 0 || LvStructure::isHeading(m_rows[index]))
        return;
    // Pending edits of the detail editor, of this row too, are stored before the cell changes.
    leaveRow();
    // The save has only been started, so the rows are unchanged here and the index taken above
    // still holds.
    m_selectedId = rowId;
    loadEditor();
    // The text at opening is kept with the cell: commitInline hands it to inlineValue together
    // with the typed one.
    m_inline = InlineEdit{rowId, column, LvEditorRules::inlineText(m_rows[index], column)};
    emit changed(selectionChanged | editorChanged | inlineChanged | scrollToSelected);
}

void LvEditorState::cancelInline()
{
    // Without an open cell nothing is emitted, so the focus is not pulled to the grid.
    if (!m_inline)
        return;
    m_inline.reset();
    emit changed(inlineChanged | focusGrid);
}

void LvEditorState::commitInline(const QString& text, bool advance)
{
    // Blocks a second commit of the same cell, which could arrive while the first is still being
    // stored.
    if (!m_inline || m_committing)
        return;
    m_committing = true;
    // Copied before the reset: the rest works on the copy, and handlers of the signal below
    // already find no open cell.
    const InlineEdit edit = *m_inline;
    m_inline.reset();
    emit changed(inlineChanged);
    // After the store (or without one): on to the next position's same cell, else back to the grid.
    const auto goOn = [this, edit, advance] {
        m_committing = false;
        if (advance) {
            // Worked out at this point because a store may have replaced the rows, and the old
            // indices with them.
            const QList<int> shown = visible();
            const int from = int(shown.indexOf(indexOfId(m_rows, edit.rowId)));
            // With five visible rows and the edited one at 2, the search begins at 3. If the row
            // is gone or hidden, it begins at 5, finds nothing, and the focus goes to the grid.
            for (int i = from < 0 ? int(shown.size()) : from + 1; i < int(shown.size()); ++i) {
                if (!LvStructure::isHeading(m_rows[shown[i]])) {
                    startInline(m_rows[shown[i]].text(idKey), edit.column);
                    return;
                }
            }
        }
        emit changed(focusGrid);
    };
    const int index = indexOfId(m_rows, edit.rowId);
    // Two layers: the outer one is empty when there is nothing to store, the inner one is the
    // cell's new value, which may itself be empty.
    const std::optional<std::optional<double>> value =
        index < 0 ? std::nullopt
                  : LvEditorRules::inlineValue(m_rows[index], edit.column, text, edit.openedText, profileCode());
    // With nothing to store, or on a locked LV, the cursor still moves on as after a store.
    if (!value || locked()) {
        goOn();
        return;
    }
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::updateCell;
    command.selectedId = edit.rowId;
    command.column = edit.column;
    command.value = *value;
    const bool started = run(QStringLiteral("Speichern"), std::move(command), [goOn](const LvEditResult&, int&) {
        goOn();
        return QString();
    });
    // A refused run does not call its callback, so the flag has to be released here; otherwise
    // each later commit would stop at the check above.
    if (!started)
        m_committing = false;
}

// Returns false, without calling done, when the LV is locked or another command runs. Once
// started, done gets whether it succeeded and the resulting quantity.
bool LvEditorState::saveQuantities(const QString& rowId, const QList<LvQuantityLine>& lines,
                                   std::function<void(bool, std::optional<double>)> done)
{
    if (blocked())
        return false;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::saveQuantities;
    command.selectedId = rowId;
    command.quantityLines = lines;
    command.profileCode = profileCode();
    return run(QStringLiteral("Mengenermittlung speichern"), std::move(command),
               [done = std::move(done)](const LvEditResult& result, int&) {
                   if (done)
                       done(!result.error, result.quantity);
                   return QString();
               });
}

void LvEditorState::setCollapsed(const QString& headingId, bool collapsed)
{
    // When opening, the removal happens in this expression and tells whether the heading was
    // closed; when closing, the insertion follows below. Repeating the present state emits
    // nothing.
    const bool changedNow = collapsed ? !m_collapsed.contains(headingId) : m_collapsed.remove(headingId);
    if (collapsed)
        m_collapsed.insert(headingId);
    if (changedNow)
        emit changed(collapseChanged);
}

void LvEditorState::expandAll()
{
    if (m_collapsed.isEmpty())
        return;
    m_collapsed.clear();
    emit changed(collapseChanged);
}

void LvEditorState::collapseAll()
{
    // Nested headings are marked too, so opening an outer one afterwards leaves the inner ones
    // closed.
    for (const ZarnRow& row : std::as_const(m_rows))
        if (LvStructure::isHeading(row))
            m_collapsed.insert(row.text(idKey));
    emit changed(collapseChanged);
}

void LvEditorState::setTreeShown(bool shown)
{
    if (shown == m_treeShown)
        return;
    m_treeShown = shown;
    emit changed(viewChanged);
}

void LvEditorState::setRibbonTab(int tab)
{
    // Values outside the four tabs are pulled to the nearest one: 7 becomes 3.
    const int next = std::clamp(tab, 0, 3);
    if (next == m_ribbonTab)
        return;
    m_ribbonTab = next;
    emit changed(viewChanged);
}

void LvEditorState::openQuantities()
{
    const int index = indexOfId(m_rows, m_selectedId);
    if (index < 0 || LvStructure::isHeading(m_rows[index]))
        return;
    // After a save this method runs again from the top, as the reloaded rows need a fresh index.
    if (saveFirst([this] { openQuantities(); }))
        return;
    // A locked LV is not turned away here; the host is told of the lock instead.
    m_host.openQuantities(m_rows[index], locked());
}

void LvEditorState::importFile()
{
    if (!m_inputs.onImportFile)
        return;
    // The import may finish after this editor is gone; the guarded pointer is then null and no
    // reload is tried.
    m_inputs.onImportFile([guard = QPointer<LvEditorState>(this)] {
        if (guard)
            guard->reload();
    });
}

void LvEditorState::copySelected()
{
    const int index = selectedIndex();
    if (index < 0)
        return;
    // The end is exclusive. A heading takes the rows of its block along: index 3 and end 7 copy
    // four rows.
    const int end = LvStructure::blockEnd(m_rows, index);
    // The drafts serve paste in this editor, the text below goes to the system clipboard. Both
    // come from the stored rows, without pending edits.
    m_clipboard = LvEditorRules::draftsOf(m_rows, m_placements, index, end);
    m_host.setClipboardText(LvEditorRules::clipboardText(m_rows, m_placements, index, end));
    m_host.toast(LvEditorRules::copied(end - index));
}

// ---- the command frame

bool LvEditorState::blocked()
{
    // Answers true after telling the user about the lock. Callers test m_busy first, so no message
    // appears while another command runs.
    if (!locked())
        return false;
    m_host.toast(LvEditorRules::lockMessage());
    return true;
}

bool LvEditorState::ask(const LvEditorRules::Question& question)
{
    // No other command starts while the question is open.
    m_busy = true;
    // The rows belong to the state before the question; a caller that depends on the selection
    // checks it again afterwards.
    const bool confirmed = m_host.confirm(question);
    m_busy = false;
    return confirmed;
}

// The way in for editor commands. False means another one is running: this one is dropped and its
// callback is not called. After true, both the result and an exception lead to apply.
bool LvEditorState::run(const QString& action, LvEditCommand command, Done done)
{
    if (m_busy)
        return false;
    m_busy = true;
    emit changed(busyChanged);
    // The command takes along copies of the rows and nodes on screen, so the work does not read
    // members of this object.
    command.shown = m_rows;
    command.shownNodes = m_nodes;
    ZarnAsync::run(
        this,
        [tenderId = tenderId(), command = std::move(command)] {
            return LvEditorCommands(ZarnDatabase::instance()).run(tenderId, command);
        },
        [this, action, done](LvEditResult result) { apply(action, std::move(result), done); },
        [this, action, done](std::exception_ptr error) {
            // An exception becomes a result with only the error set, so callbacks handle both
            // kinds of failure in one way.
            LvEditResult result;
            result.error = error;
            apply(action, std::move(result), done);
        });
    return true;
}

// The order matters: the rows are replaced before the selection is checked against them, the
// editor is loaded from the checked selection, and only then does the callback see the state. The
// signals come last.
void LvEditorState::apply(const QString& action, LvEditResult result, const Done& done)
{
    // Released before the callback, which may start the next command; saveFirst depends on that.
    m_busy = false;
    int flags = busyChanged | selectionChanged;
    // A step taken before a change that failed stays, so undo goes back to before the command.
    if (result.snapshot && (result.changed || result.error))
        m_undo.push(std::move(*result.snapshot));
    for (const QString& id : std::as_const(result.expand))
        if (m_collapsed.remove(id))
            flags |= collapseChanged;
    // Clearing comes first, so a result that asks for both ends with the new selection.
    if (result.clearSelection)
        m_selectedId.reset();
    if (result.select)
        m_selectedId = result.select;
    if (result.load) {
        // The grid takes the focus once the first rows are shown.
        if (m_loading)
            flags |= focusGrid;
        takeOver(std::move(*result.load));
        flags |= rowsChanged | statusChanged;
    }
    // A selected row that no longer exists is let go; selected would find nothing for it anyway.
    if (indexOfId(m_rows, m_selectedId) < 0)
        m_selectedId.reset();
    // Only a load refreshes the detail editor. A failed command without one leaves the fields as
    // they are.
    if (result.load) {
        loadEditor();
        flags |= editorChanged;
    }
    // The callback may add to the flags, for example a scroll, before they are emitted. Its
    // message is used only without an error, so callbacks can return a success text
    // unconditionally.
    const QString message = done ? done(result, flags) : QString();
    if (result.error)
        ZarnFailure::report(action, result.error, [this](const QString& text) { m_host.toast(text); });
    else if (!message.isEmpty())
        m_host.toast(message);
    emit changed(flags);
    emit settled();
}

void LvEditorState::takeOver(LvEditorLoad load)
{
    m_rows = std::move(load.rows);
    m_nodes = std::move(load.nodes);
    m_mask = load.mask;
    m_status = load.status;
    m_lineCounts = std::move(load.quantityLineCounts);
    // Placements are derived from the new rows and figures from both, so these three have to be
    // renewed in this order.
    m_placements = LvStructure::normalize(m_rows);
    m_figures = LvEditorRules::figures(m_rows, m_placements);
    m_loading = false;
}

// ---- commands

void LvEditorState::reload(const std::optional<QString>& select)
{
    LvEditCommand command;
    // While another command runs the reload is dropped, as run refuses it. After the load apply
    // keeps the present selection if its row still exists and the result names no other.
    command.selectedId = select;
    run(QStringLiteral("Laden"), std::move(command));
}

void LvEditorState::undo()
{
    if (m_busy)
        return;
    if (m_undo.isEmpty()) {
        m_host.toast(LvEditorRules::nothingToUndo());
        return;
    }
    if (blocked())
        return;
    // Undo drops the pending edits of the detail editor.
    m_dirty = false;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::restore;
    // Taken off the stack only after the busy, empty and lock checks; a step popped before a
    // refusal would be lost.
    command.snapshot = *m_undo.pop();
    // The command is copied, not moved, because the capture in the same call reads its snapshot.
    run(QStringLiteral("Rückgängig"), command, [this, snapshot = command.snapshot](const LvEditResult& result, int&) {
        // A restore that failed changed nothing: its step is still there to undo.
        if (result.error)
            m_undo.push(snapshot);
        return LvEditorRules::undone();
    });
}

void LvEditorState::newPosition()
{
    insertNew(std::nullopt);
}

void LvEditorState::newHeading(int level)
{
    // A mask with three heading levels allows 0 to 2, so 5 becomes 2. A mask without heading
    // levels still gives 0, as the upper bound cannot fall below it.
    insertNew(std::clamp(level, 0, std::max(0, m_mask.headingLevels() - 1)));
}

// Without a level the new row is a position, with one it is a heading labelled after the norm
// profile.
void LvEditorState::insertNew(std::optional<int> level)
{
    if (m_busy || blocked())
        return;
    if (saveFirst([this, level] { insertNew(level); }))
        return;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::newRow;
    command.selectedId = m_selectedId;
    command.headingLevel = level;
    command.shortText = level ? newLabel(*level) : LvEditorRules::newPositionLabel();
    command.mask = m_mask;
    run(level ? QStringLiteral("Neue Gliederung") : QStringLiteral("Neue Position"), std::move(command),
        [](const LvEditResult&, int& flags) {
            flags |= scrollToSelected | focusText;
            return QString();
        });
}

// The common way in for drafts from paste, structure import, library and other LVs. `after` is
// called once the command has ended, with or without an error, but not when the drafts are empty,
// the editor is busy or the LV is locked.
void LvEditorState::insertDrafts(const QList<LvDraft>& drafts, bool keepNumbers, bool renumberAfter,
                                 std::optional<int> atIndex, int baseLevel, bool replace,
                                 std::function<void(const LvEditResult&)> after)
{
    if (drafts.isEmpty() || m_busy || blocked())
        return;
    // All arguments are kept by value for the second pass. dropOn saves before it works out
    // atIndex, so its index is not carried across a save.
    if (saveFirst([=, this] { insertDrafts(drafts, keepNumbers, renumberAfter, atIndex, baseLevel, replace, after); }))
        return;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::insertDrafts;
    command.selectedId = m_selectedId;
    command.drafts = drafts;
    command.keepNumbers = keepNumbers;
    command.renumberAfter = renumberAfter;
    command.atIndex = atIndex;
    command.baseLevel = baseLevel;
    command.replace = replace;
    command.mask = m_mask;
    run(QStringLiteral("Einfügen"), std::move(command),
        [this, after = std::move(after)](const LvEditResult& result, int& flags) {
            // Everything is opened, as the new rows could otherwise lie hidden under a closed
            // heading.
            if (!m_collapsed.isEmpty()) {
                m_collapsed.clear();
                flags |= collapseChanged;
            }
            flags |= scrollToSelected;
            if (after)
                after(result);
            return LvEditorRules::inserted(int(result.newIds.size()));
        });
}

void LvEditorState::paste()
{
    // Rows copied in this editor come first; the system clipboard is read only when there are
    // none.
    if (!m_clipboard.isEmpty())
        insertDrafts(m_clipboard, false, false);
    else
        openStructureImport(m_host.clipboardText());
}

void LvEditorState::deleteSelected()
{
    const int index = selectedIndex();
    if (m_busy || index < 0 || blocked())
        return;
    const int end = LvStructure::blockEnd(m_rows, index);
    // The selection can change while the question is open. The block is deleted only if the
    // selected row is still at the index the user was asked about.
    if (!ask(LvEditorRules::deleteQuestion(m_rows[index], level(index), end - index, profileCode())) ||
        selectedIndex() != index)
        return;
    // Deleting drops the pending edits of the detail editor.
    m_dirty = false;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::deleteBlock;
    command.selectedId = m_selectedId;
    // The row after the block is selected next, else the one before it, else none. With five rows
    // and a block from 2 to the end, row 1 follows; deleting all five leaves nothing selected.
    command.selectAfter = end < int(m_rows.size()) ? std::optional(m_rows[end].text(idKey))
                          : index > 0              ? std::optional(m_rows[index - 1].text(idKey))
                                                   : std::nullopt;
    run(QStringLiteral("Löschen"), std::move(command));
}

void LvEditorState::move(int direction)
{
    if (m_busy || !m_selectedId || blocked())
        return;
    if (saveFirst([this, direction] { move(direction); }))
        return;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::move;
    command.selectedId = m_selectedId;
    command.delta = direction;
    run(QStringLiteral("Verschieben"), std::move(command), [](const LvEditResult& result, int& flags) {
        // A row that could not move any further stays put, and the grid does not scroll.
        if (result.changed)
            flags |= scrollToSelected;
        return QString();
    });
}

void LvEditorState::shift(int delta)
{
    const std::optional<ZarnRow> row = selected();
    if (m_busy || !row)
        return;
    // Positions are answered before the lock is tested, so the hint that they cannot be shifted
    // also comes on a locked LV.
    if (!LvStructure::isHeading(*row)) {
        m_host.toast(LvEditorRules::shiftPositionMessage(profileCode()));
        return;
    }
    if (blocked())
        return;
    if (saveFirst([this, delta] { shift(delta); }))
        return;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::shift;
    command.selectedId = m_selectedId;
    command.delta = delta;
    command.mask = m_mask;
    run(delta < 1 ? QStringLiteral("Ausrücken") : QStringLiteral("Einrücken"), command,
        [delta, mask = m_mask](const LvEditResult& result, int&) {
            // An unchanged result is the sign that the shift was refused; if an error came with
            // it, apply shows that instead.
            return result.changed ? QString() : LvEditorRules::shiftRefused(delta, mask);
        });
}

void LvEditorState::renumber()
{
    if (m_busy || blocked())
        return;
    if (saveFirst([this] { renumber(); }))
        return;
    if (m_mask.npk()) {
        m_host.toast(LvEditorRules::npkMessage());
        return;
    }
    const int depth = LvStructure::depth(m_rows);
    // Headings nested deeper than the mask has levels cannot be numbered: a depth of 4 against a
    // mask of 3 stops here.
    if (depth > m_mask.headingLevels()) {
        m_host.toast(LvEditorRules::depthMessage(depth, m_mask));
        return;
    }
    // This pass only counts the affected rows for the question; the command itself gets the mask
    // and not these numbers.
    const QHash<QString, QString> numbers = LvStructure::renumber(m_rows, m_mask);
    const int changedRows = int(std::count_if(m_rows.cbegin(), m_rows.cend(), [&](const ZarnRow& row) {
        // A row without an entry falls back to its present number and so counts as unchanged.
        return numbers.value(row.text(idKey), row.text(numberKey)) != row.text(numberKey);
    }));
    if (changedRows == 0) {
        m_host.toast(LvEditorRules::alreadyNumbered(m_mask));
        return;
    }
    if (!ask(LvEditorRules::renumberQuestion(changedRows, int(m_rows.size()), m_mask)))
        return;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::renumber;
    command.mask = m_mask;
    run(QStringLiteral("Neu nummerieren"), std::move(command),
        [](const LvEditResult& result, int&) { return LvEditorRules::renumbered(result.count); });
}

void LvEditorState::unlock()
{
    if (m_busy)
        return;
    // The lock is not tested here, since lifting it is the purpose.
    if (!ask(LvEditorRules::unlockQuestion()))
        return;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::unlock;
    run(QStringLiteral("Sperre aufheben"), std::move(command));
}

// ---- the position detail editor

void LvEditorState::loadEditor()
{
    const std::optional<ZarnRow> row = selected();
    // Remembers which row the fields belong to. The selection can move on without a load, as in
    // dropOn, and a save must still reach this row.
    m_editingId = row ? std::optional(row->text(idKey)) : std::nullopt;
    m_fields = LvEditorRules::detailFields(row);
    // The EP text as loaded is kept for detailChange, which gets it beside the current fields.
    m_loadedEp = m_fields.ep;
    m_dirty = false;
    ++m_editorLoads;
}

// Typing changes only m_fields and the dirty flag; the row itself is written by saveEditor.
void LvEditorState::editField(DetailField field, const QString& text)
{
    QString* target = nullptr;
    switch (field) {
    case DetailField::oz:
        target = &m_fields.oz;
        break;
    case DetailField::shortText:
        target = &m_fields.shortText;
        break;
    case DetailField::longText:
        target = &m_fields.longText;
        break;
    case DetailField::quantity:
        target = &m_fields.quantity;
        break;
    case DetailField::unit:
        target = &m_fields.unit;
        break;
    case DetailField::ep:
        target = &m_fields.ep;
        break;
    }
    *target = text;
    m_dirty = true;
    // The total line follows the quantity and the EP.
    if (field == DetailField::quantity || field == DetailField::ep)
        emit changed(editorChanged);
}

void LvEditorState::setKind(LvPositionKind kind)
{
    // On a locked LV the choice is ignored without a message.
    if (locked())
        return;
    m_fields.kind = kind;
    m_dirty = true;
    emit changed(editorChanged);
}

void LvEditorState::setDetailTab(int tab)
{
    const int next = std::clamp(tab, 0, 1);
    // Pending edits are stored even when the tab is the present one; the comparison comes after
    // the save.
    if (saveFirst([this, next] { setDetailTab(next); }))
        return;
    if (next == m_detailTab)
        return;
    m_detailTab = next;
    emit changed(editorChanged);
}

// True only if a save was started; `then` follows when it ends, even after an error. On false
// `then` is not called and the caller carries on by itself. While another command runs the edits
// stay pending.
bool LvEditorState::saveEditor(std::function<void()> then)
{
    if (!m_dirty || m_busy)
        return false;
    const int index = indexOfId(m_rows, m_editingId);
    if (index < 0)
        return false;
    // Compared with the stored row while the fields still hold the user's input.
    const LvEditorRules::DetailChange change =
        LvEditorRules::detailChange(m_rows[index], m_fields, m_loadedEp, profileCode());
    // Cleared before the command starts: `then` often repeats the calling method, which would save
    // over and over if a failed save left the flag set. On a locked LV the edits stop being
    // pending without being stored.
    m_dirty = false;
    if (locked())
        return false;
    // The note on the unit does not stop the save.
    if (!change.unitMessage.isEmpty())
        m_host.toast(change.unitMessage);
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::updateRow;
    command.selectedId = m_editingId;
    command.changes = change.changes;
    return run(QStringLiteral("Speichern"), std::move(command), [then = std::move(then)](const LvEditResult&, int&) {
        if (then)
            then();
        return QString();
    });
}

// Used as a guard: on true the caller returns, and `next`, normally the same call again, follows
// the save; on false it goes straight on. The second pass finds the flag clear. Row indices belong
// after this guard, because the save can bring new rows.
bool LvEditorState::saveFirst(std::function<void()> next)
{
    return saveEditor(std::move(next));
}

// Does not wait for the save. The command already holds its changes, so the fields can be loaded
// with another row at once.
void LvEditorState::leaveRow()
{
    saveEditor();
}

void LvEditorState::commitEditor()
{
    // Marked as edited even if nothing was typed, so that a save is attempted.
    m_dirty = true;
    saveToGrid();
}

void LvEditorState::saveToGrid()
{
    // With a save the focus moves when it has ended, otherwise right away.
    if (!saveEditor([this] { emit changed(focusGrid); }))
        emit changed(editorChanged | focusGrid);
}

// Unlike saveToGrid, the focus moves at once and the save runs on behind it.
void LvEditorState::backToGrid()
{
    saveEditor();
    emit changed(focusGrid);
}

void LvEditorState::discardToGrid()
{
    // Loading the fields again from the stored row is what throws the edits away.
    loadEditor();
    emit changed(editorChanged | focusGrid);
}

// Qt reports Return and the Enter of the number pad as different keys, so both are listed.
QList<std::pair<QKeyCombination, std::function<void()>>> LvEditorState::detailKeys()
{
    return {
        {QKeyCombination(Qt::Key_Escape), [this] { discardToGrid(); }},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Return), [this] { backToGrid(); }},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Enter), [this] { backToGrid(); }},
    };
}

void LvEditorState::assignCostItem()
{
    const int index = indexOfId(m_rows, m_editingId);
    if (index < 0 || LvStructure::isHeading(m_rows[index]) || !m_inputs.onPickClassification)
        return;
    // The search starts from the typed short text, stored or not. The row id is copied, as the
    // selection may be another by the time an item is picked; an empty item links nothing.
    m_inputs.onPickClassification(m_fields.shortText.trimmed(), [guard = QPointer<LvEditorState>(this),
                                                                 id = *m_editingId](std::optional<ZarnRow> item) {
        if (guard && item)
            guard->linkCostItem(id, item->text(QStringLiteral("zarn_id")));
    });
}

void LvEditorState::linkCostItem(const QString& rowId, const QString& zarnId)
{
    // Pending edits go in first, so the reload after linking does not overwrite them.
    if (saveFirst([this, rowId, zarnId] { linkCostItem(rowId, zarnId); }))
        return;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::updateRow;
    command.selectedId = rowId;
    command.changes = {{QStringLiteral("zarn_id"), zarnId}};
    run(QStringLiteral("Kostenposition zuordnen"), std::move(command));
}

// ---- norm profile, mask and structure import

void LvEditorState::chooseNorm()
{
    if (m_busy)
        return;
    m_busy = true;
    const std::optional<QString> code = m_host.pickNorm(LvNormRules::pickTiles(m_inputs.profileLabels.keys()));
    // Released before changeNorm, which returns at once while the editor is busy.
    m_busy = false;
    if (code)
        changeNorm(*code);
}

void LvEditorState::changeNorm(const QString& code)
{
    if (m_busy)
        return;
    // The rows are adapted as stored: pending detail edits go in first.
    if (saveFirst([this, code] { changeNorm(code); }))
        return;
    const LvNorm next = LvNorm::of(code);
    // The present profile, the new one and whether there are positions decide: nothing to do,
    // refused with a message, handed over directly, or the rows adapted first after a question.
    switch (LvNormRules::change(profileCode(), next.code(), hasContent())) {
    case LvNormRules::Change::none:
        return;
    case LvNormRules::Change::refused:
        m_host.toast(LvNormRules::mixMessage(next));
        return;
    case LvNormRules::Change::direct:
        handOverProfile(next.code());
        return;
    case LvNormRules::Change::adapt:
        break;
    }
    if (!ask(LvNormRules::confirmQuestion(next)))
        return;
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::adaptToNorm;
    command.selectedId = m_selectedId;
    command.rowChanges = LvNormRules::adaptRows(m_rows, next);
    // The profile changes only once every row is adapted.
    run(QStringLiteral("Normenkreis festlegen"), std::move(command),
        [this, code = next.code()](const LvEditResult& result, int&) {
            // Busy from here on: the caller may put a new editor in place of this one.
            if (!result.error) {
                // apply has just released the busy state; setting it again keeps other commands
                // out until the queued call runs.
                m_busy = true;
                // Queued so that apply can emit its signals before this editor may be replaced.
                QMetaObject::invokeMethod(
                    this, [this, code] { handOverProfile(code); }, Qt::QueuedConnection);
            }
            return QString();
        });
}

void LvEditorState::handOverProfile(const QString& code)
{
    // Busy lasts until the owner answers. Without an owner to tell, this releases the state that
    // changeNorm had set.
    m_busy = bool(m_inputs.onProfileChanged);
    emit changed(busyChanged);
    if (!m_inputs.onProfileChanged)
        return;
    // The caller may build a new editor in place of this one before `done` comes.
    m_inputs.onProfileChanged(code, [guard = QPointer<LvEditorState>(this)] {
        if (!guard)
            return;
        guard->m_busy = false;
        emit guard->changed(busyChanged);
        emit guard->settled();
    });
}

void LvEditorState::editMask()
{
    if (m_busy || blocked())
        return;
    const LvNorm profile = LvNorm::of(profileCode());
    // Where the norm fixes the mask, the user gets an explanation instead of the dialog.
    if (!LvNormRules::maskEditable(profile)) {
        m_host.inform(LvNormRules::maskTitle(), LvNormRules::maskInfo(profile));
        return;
    }
    m_busy = true;
    const std::optional<OzMask> mask = m_host.editMask(m_mask, profile.code());
    m_busy = false;
    if (!mask)
        return;
    // The dialog's answer is held against the profile before anything is stored.
    if (!profile.allowsMask(*mask)) {
        m_host.toast(LvNormRules::maskRefused(profile));
        return;
    }
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::setMask;
    command.selectedId = m_selectedId;
    command.mask = *mask;
    run(QStringLiteral("OZ-Maske speichern"), std::move(command));
}

void LvEditorState::openStructureImport(const QString& initialText)
{
    if (m_busy)
        return;
    if (saveFirst([this, initialText] { openStructureImport(initialText); }))
        return;
    m_busy = true;
    const std::optional<LvImportChoice> choice = m_host.structureImport(m_mask, initialText, m_rows.isEmpty());
    // Released first, since insertDrafts gives up while the editor is busy.
    m_busy = false;
    // Replacing starts the drafts at base level 0; otherwise -1 is passed, as for positions taken
    // from the library.
    if (choice)
        insertDrafts(choice->drafts, choice->keepNumbers, choice->renumber, std::nullopt, choice->replace ? 0 : -1,
                     choice->replace);
}

// ---- the library panel

void LvEditorState::toggleLibrary()
{
    m_libraryOpen = !m_libraryOpen;
    emit changed(viewChanged);
}

void LvEditorState::takeFromLibrary(const QString& libraryId, const ZarnRows& libraryRows,
                                    const QSet<QString>& tickedIds, bool withStructure)
{
    if (m_busy || tickedIds.isEmpty() || blocked())
        return;
    // Pending detail edits are stored before the rows move.
    if (saveFirst([this, libraryId, libraryRows, tickedIds, withStructure] {
            takeFromLibrary(libraryId, libraryRows, tickedIds, withStructure);
        }))
        return;
    // Both ways below hand their result to the same adoption step.
    const auto adoptAfter = adoptionAfter(libraryId);
    // Without structure the ticked rows become drafts and take the common way in. With it, the
    // command gets the library rows and the ticks themselves.
    if (!withStructure) {
        insertDrafts(AvaLvStructureRepository::libraryDrafts(libraryRows, LvStructure::normalize(libraryRows),
                                                             libraryId, tickedIds),
                     true, false, std::nullopt, -1, false, adoptAfter);
        return;
    }
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::takeLibrary;
    command.libraryId = libraryId;
    command.libraryRows = libraryRows;
    command.tickedIds = tickedIds;
    run(QStringLiteral("Übernehmen"), std::move(command), [this, adoptAfter](const LvEditResult& result, int& flags) {
        // This way bypasses insertDrafts, so the adoption has to be called here.
        adoptAfter(result);
        if (result.newIds.isEmpty())
            return QString();
        // The last new row is shown: its headings open.
        for (int i : LvStructure::headingChain(m_rows, selectedIndex()))
            if (m_collapsed.remove(m_rows[i].text(idKey)))
                flags |= collapseChanged;
        flags |= scrollToSelected;
        return LvLibraryRules::taken(int(result.newIds.size()));
    });
}

void LvEditorState::dropOn(const std::optional<QString>& targetId, const LvLibraryDrag& payload)
{
    if (m_busy)
        return;
    // Comes before the target index is looked up, because the save can replace the rows.
    if (saveFirst([this, targetId, payload] { dropOn(targetId, payload); }))
        return;
    const auto adoptAfter = adoptionAfter(payload.libraryId());
    const int at = indexOfId(m_rows, targetId);
    const QList<LvDraft>& drafts = payload.drafts();
    // A drop beside the rows appends at the end on level 0. Empty drafts come here too and end in
    // insertDrafts without effect.
    if (at < 0 || drafts.isEmpty()) {
        insertDrafts(drafts, true, false, int(m_rows.size()), 0, false, adoptAfter);
        return;
    }
    // insertDrafts passes the selection on with the command, so the target has to be selected
    // first.
    if (m_selectedId != targetId) {
        m_selectedId = targetId;
        emit changed(selectionChanged);
    }
    // A list that begins with a position goes directly behind the target: dropped on row 4, it is
    // inserted at 5.
    if (!drafts.front().heading) {
        insertDrafts(drafts, true, false, at + 1, -1, false, adoptAfter);
        return;
    }
    const QList<int> chain = LvStructure::headingChain(m_rows, at);
    if (chain.isEmpty()) {
        insertDrafts(drafts, true, false, at + 1, 0, false, adoptAfter);
        return;
    }
    // A dropped heading does not split the block it lands in. If the last heading of the chain is
    // on level 1 and its block ends at 6, the drafts go in at 6 on level 1, as its neighbours.
    const int heading = chain.back();
    insertDrafts(drafts, true, false, LvStructure::blockEnd(m_rows, heading), level(heading), false, adoptAfter);
}

std::function<void(const LvEditResult&)> LvEditorState::adoptionAfter(const QString& libraryId)
{
    // Only rows that went in adopt: a refused or failed insertion leaves the profile.
    return [this, libraryId](const LvEditResult& result) {
        if (!result.error)
            adoptLibrary(libraryId);
    };
}

void LvEditorState::adoptLibrary(const QString& libraryId)
{
    // Only an LV with a neutral norm takes over a library's profile, so the libraries are not even
    // read otherwise.
    if (LvNorm::of(profileCode()).family() != LvNormFamily::neutral)
        return;
    // Runs beside the command frame: m_busy is not set, and other commands can start in the
    // meantime.
    ZarnAsync::run(
        this, [] { return CostControllingRepository(ZarnDatabase::instance()).avaLibraries(); },
        [this, libraryId](const ZarnRows& libraries) {
            for (const ZarnRow& library : libraries)
                if (library.text(idKey) == libraryId) {
                    adopt(library.text(QStringLiteral("standard_profile")));
                    return;
                }
        },
        [this](std::exception_ptr error) {
            ZarnFailure::report(QStringLiteral("Normenkreis übernehmen"), error,
                                [this](const QString& text) { m_host.toast(text); });
        });
}

void LvEditorState::adopt(const QString& profileCode)
{
    // Tested here as well, because the copy from another LV calls this directly and the profile
    // can have changed while the libraries were read.
    if (!LvLibraryRules::adopts(this->profileCode(), profileCode) || !m_inputs.onProfileChanged)
        return;
    m_host.toast(LvLibraryRules::adopted(profileCode));
    // The answer is not awaited: unlike handOverProfile, this sets no busy state and so has
    // nothing to release.
    m_inputs.onProfileChanged(profileCode, [] {});
}

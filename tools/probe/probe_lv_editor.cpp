// The LV editor of one tender in a window of its own, driven by the shared step runner; its host
// stands in for the tendering workspace (back, delete, profile change).
#include "probe_clock.h"
#include "probe_rows.h"
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/ava/lv_norm.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_json.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_error.h"
#include "costs/lv_editor/lv_editor.h"
#include "costs/lv_editor/lv_editor_state.h"
#include "costs/lv_editor/structure_import_dialog.h"
#include "costs/lv_library_drag.h"
#include "costs/lv_library_panel.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QVBoxLayout>

namespace {

using ZarnJson::str;

// The options that take a value, handed both to the size reader and to the parser, so the two
// agree on which words are option values.
const QStringList editorOptions = {QStringLiteral("project"), QStringLiteral("tender"),      QStringLiteral("vat"),
                                   QStringLiteral("theme"),   QStringLiteral("answer-item"), QStringLiteral("now"),
                                   QStringLiteral("action")};
// The names the step parser accepts and the error for an unknown operation lists. Execution is
// separate: the library names are compared in runLibraryOp(), the others in runOp(), so a new
// operation needs an entry and a branch.
const QStringList editorOps = {QStringLiteral("newPosition"),     QStringLiteral("newHeading"),
                               QStringLiteral("select"),          QStringLiteral("move"),
                               QStringLiteral("shift"),           QStringLiteral("renumber"),
                               QStringLiteral("copySelected"),    QStringLiteral("paste"),
                               QStringLiteral("deleteSelected"),  QStringLiteral("undo"),
                               QStringLiteral("unlock"),          QStringLiteral("startInline"),
                               QStringLiteral("openQuantities"),  QStringLiteral("toggleLibrary"),
                               QStringLiteral("takeFromLibrary"), QStringLiteral("dropOn"),
                               QStringLiteral("librarySelect"),   QStringLiteral("librarySearch"),
                               QStringLiteral("libraryStructure")};
// These two are handled at the start of runOp(), not in a helper of their own as the export and
// norm operations are.
const QStringList offerOps = {QStringLiteral("importOffer"), QStringLiteral("openCopyFromTender")};
const QStringList exportOps = {QStringLiteral("exportExcel"), QStringLiteral("exportGaeb"),
                               QStringLiteral("exportOnorm"), QStringLiteral("exportCrbx"),
                               QStringLiteral("exportPdf")};

// The exports' operations; false for another one.
bool runExportOp(LvEditorState& state, const QString& name, const QString& argument)
{
    if (name == u"exportExcel")
        state.exportExcel();
    else if (name == u"exportGaeb")
        state.exportGaeb();
    else if (name == u"exportOnorm")
        state.exportOnorm();
    else if (name == u"exportCrbx")
        state.exportCrbx();
    else if (name == u"exportPdf") {
        // The kind has no default: a bare "exportPdf" arrives with an empty argument and is
        // refused, so a run cannot export the wrong variant by omission.
        if (argument != u"bidder" && argument != u"priced")
            throw ZarnError(QStringLiteral("„--op exportPdf:<Art>“ erwartet bidder oder priced."));
        state.exportPdf(argument == u"priced");
    } else
        return false;
    return true;
}

// The norm profile, the mask and the structure import.
const QStringList normOps = {QStringLiteral("chooseNorm"), QStringLiteral("changeNorm"), QStringLiteral("editMask"),
                             QStringLiteral("openStructureImport")};

// Returns the first row for an id or throws the caller's message. lvEditor() also calls it for the
// check alone and ignores the row.
ZarnRow oneRow(const QString& sql, const QString& id, const QString& missing)
{
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(sql, {id});
    if (rows.isEmpty())
        throw ZarnError(missing);
    return rows.front();
}

// Accepts exactly one step in either direction: "+1" and "1" give 1, "-1" gives -1, while "2", "0"
// and an empty argument are refused. The whole call is passed in so that the error can quote it.
int signedStep(const QString& call, const QString& argument)
{
    bool ok = false;
    const int value = argument.toInt(&ok);
    if (!ok || (value != 1 && value != -1))
        throw ZarnError(QStringLiteral("„--op %1“ erwartet +1 oder -1.").arg(call));
    return value;
}

// The profile, mask and structure import operations; false for another name.
bool runNormOp(LvEditorState& state, const QString& name, const QString& argument)
{
    if (name == u"chooseNorm")
        state.chooseNorm();
    else if (name == u"editMask")
        state.editMask();
    else if (name == u"changeNorm") {
        // The codes are collected from the known norms, so the check and the list in the error
        // follow LvNorm::all() without a second list here.
        QStringList codes;
        for (const LvNorm& norm : LvNorm::all())
            codes << norm.code();
        if (!codes.contains(argument))
            throw ZarnError(QStringLiteral("„--op changeNorm:<Code>“ erwartet einen der Normenkreise %1.")
                                .arg(codes.join(QStringLiteral(", "))));
        state.changeNorm(argument);
    } else if (name == u"openStructureImport") {
        // Three cases: no argument opens the dialog with empty text, "@lv.txt" opens it with the
        // contents of lv.txt, and anything else is refused, so a forgotten @ is not taken for the
        // text itself.
        if (!argument.isEmpty() && !argument.startsWith(u'@'))
            throw ZarnError(QStringLiteral("„--op openStructureImport:@<Datei>“ erwartet eine Textdatei nach dem @."));
        QString text;
        if (!argument.isEmpty()) {
            QFile file(argument.mid(1));
            if (!file.open(QIODevice::ReadOnly))
                throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(argument.mid(1)));
            // The file is read as UTF-8 whatever the platform's own encoding is.
            text = QString::fromUtf8(file.readAll());
        }
        state.openStructureImport(text);
    } else
        return false;
    return true;
}

// The open structure import dialog's preview, once a file read and the newest parse are done; none before.
std::optional<ordered_json> importPreview()
{
    // The dialog is looked for among the children of the active modal widget, so a preview is
    // found only while it is the modal window in front.
    QWidget* modal = QApplication::activeModalWidget();
    const StructureImportDialog* dialog = modal ? modal->findChild<StructureImportDialog*>() : nullptr;
    // No result means "not yet" as well as "no dialog"; the step handler then hands out no action
    // for the dump. A preview taken while the dialog works could show an outdated parse.
    if (!dialog || dialog->working())
        return std::nullopt;
    const LvStructureImportState& s = dialog->state();
    ordered_json drafts = ordered_json::array();
    // The depths are a list parallel to the drafts. value(i) yields 0 should it be shorter, where
    // [] would read past the end.
    const QList<int> depths = s.depths();
    for (qsizetype i = 0; i < s.drafts().size(); ++i) {
        const LvDraft& d = s.drafts()[i];
        // Level and depth are both printed because they come from different sources: the level is
        // stored in the draft, the depth is worked out by the dialog state. An unset quantity or
        // price becomes null.
        drafts.push_back({{"kind", str(LvStructureImportState::kindTag(d))},
                          {"level", d.hierarchyLevel},
                          {"depth", depths.value(i)},
                          {"oz", str(d.positionNo)},
                          {"text", str(d.shortText)},
                          {"quantity", d.quantity ? ordered_json(*d.quantity) : ordered_json()},
                          {"unit", str(d.unit)},
                          {"price", d.calculationUnitPrice ? ordered_json(*d.calculationUnitPrice) : ordered_json()}});
    }
    // "grouped" tells only whether the input carries outline levels, not which ones. The offered
    // and enabled flags are printed beside the chosen ones, so a run can check what the dialog
    // permits as well as what is set.
    return ordered_json{{"dump", "lv.import.preview"},
                        {"line", str(s.previewLine())},
                        {"file", str(s.fileName())},
                        {"grouped", s.input().outlineLevels.has_value()},
                        {"keepNumbers", s.keepNumbers()},
                        {"renumber", s.renumber()},
                        {"replace", s.replace()},
                        {"replaceOffered", s.replaceOffered()},
                        {"apply", str(s.applyLabel())},
                        {"applyEnabled", s.canApply()},
                        {"drafts", drafts}};
}

// Runs one operation on the editor state. Arguments are checked here before the state is called,
// so a mistyped step ends in an error rather than in a silent no-op. Export and norm names go to
// their helpers, which return false for a foreign name; the last one failing means the name is
// unknown.
void runOp(LvEditorState& state, const QString& call)
{
    // Only the first colon separates name and argument: "startInline:42:quantity" gives
    // "startInline" and "42:quantity", and a path such as "@C:/lv.txt" stays whole.
    const QString name = call.section(QLatin1Char(':'), 0, 0);
    const QString argument = call.section(QLatin1Char(':'), 1);
    if (name == u"importOffer")
        state.importOffer();
    else if (name == u"openCopyFromTender")
        state.openCopyFromTender();
    else if (name == u"newPosition")
        state.newPosition();
    else if (name == u"newHeading") {
        // The upper limit comes from the tender's mask: with three heading levels, 0 to 2 are
        // accepted. The flag also catches a missing argument, which would otherwise read as level
        // 0.
        bool ok = false;
        const int level = argument.toInt(&ok);
        if (!ok || level < 0 || level >= state.mask().headingLevels())
            throw ZarnError(QStringLiteral("„--op newHeading:<Stufe>“ erwartet eine Stufe von 0 bis %1.")
                                .arg(state.mask().headingLevels() - 1));
        state.newHeading(level);
    } else if (name == u"select") {
        // indexOfId() is negative for an id that is not in the current rows, including a row that
        // an earlier step deleted.
        if (LvEditorRules::indexOfId(state.rows(), argument) < 0)
            throw ZarnError(QStringLiteral("Im LV gibt es keine Zeile „%1“.").arg(argument));
        state.select(argument);
    } else if (name == u"move")
        state.move(signedStep(call, argument));
    else if (name == u"shift")
        state.shift(signedStep(call, argument));
    else if (name == u"renumber")
        state.renumber();
    else if (name == u"copySelected")
        state.copySelected();
    else if (name == u"paste")
        state.paste();
    else if (name == u"deleteSelected")
        state.deleteSelected();
    else if (name == u"undo")
        state.undo();
    else if (name == u"unlock")
        state.unlock();
    else if (name == u"openQuantities")
        state.openQuantities();
    else if (runExportOp(state, name, argument))
        return;
    else if (name == u"startInline") {
        // The argument is split once more, at its first colon: "42:quantity" gives row 42 and the
        // column "quantity". A row id can therefore contain no colon here.
        const QString id = argument.section(QLatin1Char(':'), 0, 0);
        const QString column = argument.section(QLatin1Char(':'), 1);
        // These two columns are the ones this operation opens for editing in place.
        if (column != u"quantity" && column != u"calculation_unit_price")
            throw ZarnError(QStringLiteral("„--op startInline:<id>:<Spalte>“ erwartet die Spalte quantity oder "
                                           "calculation_unit_price."));
        if (LvEditorRules::indexOfId(state.rows(), id) < 0)
            throw ZarnError(QStringLiteral("Im LV gibt es keine Zeile „%1“.").arg(id));
        state.startInline(id, column);
    } else if (!runNormOp(state, name, argument))
        throw ZarnError(QStringLiteral("Unbekannte Operation „%1“: %2.")
                            .arg(name, (editorOps + exportOps + normOps + offerOps).join(QStringLiteral(", "))));
}

// The rows of a library by id, read as the panel reads them; refuses an unknown library or row.
ZarnRows libraryRowsOf(const QString& libraryId, const QStringList& ids, QSet<QString>* chosen)
{
    // All rows are returned, not just the chosen ones, since the callers pass the full library
    // together with the chosen ids: the structure around a row can only be worked out from the
    // complete list.
    const ZarnRows rows = AvaLvStructureRepository(ZarnDatabase::instance()).libraryNodes(libraryId);
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Die Bibliothek „%1“ gibt es nicht oder sie ist leer.").arg(libraryId));
    QSet<QString> known;
    for (const ZarnRow& row : rows)
        known.insert(row.text(QStringLiteral("id")));
    // The first unknown id stops the call. The ids collect in a set, so "a,b,a" counts as two
    // rows.
    for (const QString& id : ids) {
        if (!known.contains(id))
            throw ZarnError(QStringLiteral("In der Bibliothek gibt es keine Zeile „%1“.").arg(id));
        chosen->insert(id);
    }
    // Reached with an empty list too: callers skip empty parts, so "," or nothing at all names no
    // row and is refused here.
    if (chosen->isEmpty())
        throw ZarnError(QStringLiteral("Bitte die Zeilen der Bibliothek mit Komma getrennt angeben."));
    return rows;
}

// The library panel's operations and the two roads into the grid that a pointer drag would take:
// "takeFromLibrary:<Bibliothek>:<Zeilen>:<yes|no>" and "dropOn:<LV-Zeile|->:<Bibliothek>:<Zeilen>".
// False for an operation of another kind.
bool runLibraryOp(LvEditor& editor, const QString& call)
{
    // Returns true once the operation was recognised and carried out; wrong arguments throw
    // instead of returning false, so they are not passed on to runOp() and reported as an unknown
    // name.
    LvEditorState& state = editor.state();
    // Splits at every colon, unlike runOp(), because the library operations have several fields.
    // value() gives an empty string for a missing field.
    const QStringList parts = call.split(QLatin1Char(':'));
    const QString name = parts.value(0);
    // Looks the panel up at each use, since toggling can open or close it between steps. A closed
    // panel is an error rather than a reason to open it.
    const auto panel = [&editor]() -> LvLibraryPanel& {
        if (!editor.libraryPanel())
            throw ZarnError(QStringLiteral("Die Bibliothek ist nicht geöffnet („--op toggleLibrary“)."));
        return *editor.libraryPanel();
    };
    if (name == u"toggleLibrary") {
        state.toggleLibrary();
    } else if (name == u"librarySelect") {
        panel().selectLibrary(parts.value(1));
    } else if (name == u"librarySearch") {
        // Takes everything after the first colon instead of the split parts, so a search for "a:b"
        // is not cut to "a".
        panel().setSearch(call.section(QLatin1Char(':'), 1));
    } else if (name == u"libraryStructure") {
        // Anything but "no" switches the structure on, a missing value included.
        panel().setWithStructure(parts.value(1) != u"no");
    } else if (name == u"takeFromLibrary") {
        // The count is tested first, which keeps the access to the fourth part within the list.
        // "takeFromLibrary:L1:a,b:yes" has exactly four parts: name, library, rows and the
        // structure answer.
        if (parts.size() != 4 || (parts[3] != u"yes" && parts[3] != u"no"))
            throw ZarnError(QStringLiteral("„--op takeFromLibrary:<Bibliothek>:<Zeilen>:<yes|no>“ erwartet die "
                                           "Bibliothek, ihre Zeilen mit Komma getrennt und yes oder no."));
        QSet<QString> ids;
        const ZarnRows rows = libraryRowsOf(parts[1], parts[2].split(QLatin1Char(','), Qt::SkipEmptyParts), &ids);
        state.takeFromLibrary(parts[1], rows, ids, parts[3] == u"yes");
    } else if (name == u"dropOn") {
        if (parts.size() != 4)
            throw ZarnError(QStringLiteral("„--op dropOn:<LV-Zeile>:<Bibliothek>:<Zeilen>“ erwartet die Zeile im LV "
                                           "(- für die freie Fläche), die Bibliothek und ihre Zeilen."));
        QSet<QString> ids;
        const ZarnRows rows = libraryRowsOf(parts[2], parts[3].split(QLatin1Char(','), Qt::SkipEmptyParts), &ids);
        // Three outcomes: a row id is the target itself, "-" stands for the free area and means
        // the last row, and "-" on an empty LV leaves the target unset, as there is no last row to
        // take.
        std::optional<QString> target;
        if (parts[1] != u"-") {
            if (LvEditorRules::indexOfId(state.rows(), parts[1]) < 0)
                throw ZarnError(QStringLiteral("Im LV gibt es keine Zeile „%1“.").arg(parts[1]));
            target = parts[1];
        } else if (!state.rows().isEmpty()) {
            target = state.rows().back().text(QStringLiteral("id"));
        }
        // Builds the payload a drag would carry: the library, a label such as "2 Zeilen" and a
        // function that makes the drafts when they are asked for. The function captures rows, ids
        // and library by value, so it does not depend on the locals of this call.
        const LvLibraryDrag payload(
            parts[2], QStringLiteral("%1 Zeilen").arg(ids.size()), [rows, ids, library = parts[2]] {
                // The structure is normalized over the whole library and the chosen ids are
                // applied afterwards, so the drafts are made with the surrounding headings known.
                return AvaLvStructureRepository::libraryDrafts(rows, LvStructure::normalize(rows), library, ids);
            });
        state.dropOn(target, payload);
    } else {
        return false;
    }
    return true;
}

// The open panel: its library, the shown rows with their ticks, the ticked rows and the button.
ordered_json libraryJson(const LvLibraryPanel& panel)
{
    ordered_json shown = ordered_json::array();
    // visible() holds positions in rows(), not rows: with 2 and 5 in it, rows()[2] and rows()[5]
    // are shown. checkState() takes the same position.
    for (int place : panel.visible()) {
        const ZarnRow& row = panel.rows()[place];
        // Three states, so a row that is neither fully ticked nor clear is reported as "mixed" and
        // not rounded to one side.
        const LvLibraryRules::Check check = panel.checkState(place);
        shown.push_back({{"id", str(row.text(QStringLiteral("id")))},
                         {"oz", str(row.text(QStringLiteral("position_no")))},
                         {"text", str(row.text(QStringLiteral("short_text")))},
                         {"check", check == LvLibraryRules::Check::on      ? "on"
                                   : check == LvLibraryRules::Check::mixed ? "mixed"
                                                                           : "off"}});
    }
    // The number of ticked rows covers the panel's whole selection, while "shown" follows what is
    // visible, so the two can differ, for example under a search.
    return {{"selected", str(panel.selectedLibrary())},
            {"libraries", panel.libraries().size()},
            {"loading", panel.loading()},
            {"shown", shown},
            {"ticked", panel.ticked().size()},
            {"take", str(LvLibraryRules::takeLabel(panel.rows(), panel.ticked()))}};
}

// The tendering workspace's part: it builds the editor for the tender and builds it anew after a
// profile change; back and delete end the run (later steps are skipped).
class ProbeLvHost : public QWidget {
public:
    // The snack bar must exist before build(), which hands it to the editor and raises it. The
    // layout must exist too, because build() adds the editor to it.
    ProbeLvHost(QString tenderId, QString projectId, double vat, std::optional<QString> answerItem, QString action)
        : m_tenderId(std::move(tenderId)), m_projectId(std::move(projectId)), m_vat(vat),
          m_answerItem(std::move(answerItem)), m_action(std::move(action))
    {
        setObjectName(QStringLiteral("lv.window"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_snack = new ZarnSnackBar(this);
        m_snack->setObjectName(QStringLiteral("shell.snack"));
        build();
    }

    // Returns the present editor, which changes with a profile change. Callers should fetch it
    // anew rather than keep the pointer across steps.
    LvEditor* editor() const { return m_editor; }
    bool ended() const { return m_ended; }

private:
    // Runs once from the constructor and again after each successful profile change. The tender is
    // read from the database every time, so a rebuilt editor starts from the stored profile and
    // mask.
    void build()
    {
        const ZarnRow tender = oneRow(QStringLiteral("SELECT * FROM ava_tenders WHERE id = ?"), m_tenderId,
                                      QStringLiteral("Das LV „%1“ gibt es nicht.").arg(m_tenderId));
        const ZarnRows projects = ZarnDatabase::instance().database().rawQuery(
            QStringLiteral("SELECT number, name FROM projects WHERE id = ?"), {m_projectId});
        LvEditorInputs inputs;
        inputs.tender = tender;
        inputs.projectId = m_projectId;
        // A project that is not found leaves number and name empty and does not stop the editor,
        // whereas a missing tender throws above.
        inputs.projectNumber = projects.isEmpty() ? QString() : projects.front().text(QStringLiteral("number"));
        inputs.projectName = projects.isEmpty() ? QString() : projects.front().text(QStringLiteral("name"));
        inputs.defaultVatPercent = m_vat;
        for (const LvNorm& norm : LvNorm::all())
            inputs.profileLabels.insert(norm.code(), norm.label());
        // The start action holds for the first editor only, as the tendering workspace's does.
        inputs.pendingAction = std::exchange(m_action, QString());
        // The callbacks print a JSON line for what the workspace would be told, so the output
        // shows the order of these calls among the steps.
        inputs.onOfferImported = [] { ZarnTool::printJsonLine({{"host", "onOfferImported"}}); };
        inputs.onClose = [this] { end(QStringLiteral("back")); };
        inputs.onDelete = [this] { end(QStringLiteral("delete")); };
        inputs.onProfileChanged = [this](const QString& code, std::function<void()> done) {
            changeProfile(code, std::move(done));
        };
        inputs.onPickClassification = [this](const QString& search, std::function<void(std::optional<ZarnRow>)> done) {
            answerPick(search, std::move(done));
        };
        // Printed instead of shown, so a run opens no file manager.
        inputs.onShowFile = [](const QString& path, bool reveal) {
            ZarnTool::printJsonLine({{"host", reveal ? "reveal" : "open"}, {"path", str(path)}});
        };
        // Deleted later, not at once: the callback that ends a profile change comes from the old
        // editor and is still called after build() returns. The old editor must live until control
        // is back in the event loop.
        if (m_editor)
            m_editor->deleteLater();
        m_editor = new LvEditor(inputs, m_snack);
        // The cast holds because the constructor installs a QVBoxLayout. Adding the widget also
        // makes the host its parent and so its owner.
        static_cast<QVBoxLayout*>(layout())->addWidget(m_editor);
        // A child added later lies above its older siblings, so without this the new editor would
        // cover the snack bar, which is created once and kept.
        m_snack->raise();
    }

    // Sets the flag and prints, but neither closes the window nor deletes the tender. The step
    // handler reads the flag through ended() and turns the remaining steps into no-ops.
    void end(const QString& what)
    {
        m_ended = true;
        ZarnTool::printJsonLine({{"host", str(what)}, {"tender", str(m_tenderId)}});
    }

    // Stores the profile, the new profile's default mask when the present one no longer fits,
    // then builds a new editor.
    void changeProfile(const QString& code, std::function<void()> done)
    {
        // Three parts are handed over: the database work, what follows success and what follows
        // failure. The work captures the tender id and the code by value and not the host, so it
        // touches no widget.
        ZarnAsync::run(
            this,
            [tenderId = m_tenderId, code] {
                ZarnDatabase& database = ZarnDatabase::instance();
                AvaLvStructureRepository structure(database);
                // The mask in force before the change: an empty one is the old profile's default.
                const OzMask current = structure.mask(tenderId);
                // Placed between reading the old mask and testing it: once the profile is stored,
                // an empty mask would resolve to the new profile's default and the old one could
                // no longer be learned.
                CostControllingRepository(database).updateAvaTenderProfile(tenderId, code);
                const LvNorm norm = LvNorm::of(code);
                // A mask the new norm allows is left untouched; otherwise the norm's default
                // replaces it.
                if (!norm.allowsMask(current))
                    structure.setMask(tenderId, norm.defaultMask());
            },
            [this, code, done] {
                ZarnTool::printJsonLine({{"host", "profileChanged"}, {"profile", str(code)}});
                // The new editor is in place before done() tells the old one that the change is
                // finished.
                build();
                done();
            },
            [done](std::exception_ptr error) {
                // On failure the present editor stays, as nothing is rebuilt. done() is called
                // here as well, so the editor is not left waiting for an answer.
                ZarnTool::printJsonLine({{"host", "profileChanged"}, {"error", str(ZarnFailure::message(error))}});
                done();
            });
    }

    // The cost item picker's answer: the item of `--answer-item`, else cancelled.
    void answerPick(const QString& search, const std::function<void(std::optional<ZarnRow>)>& done)
    {
        // Printed before the answer is given, so the line precedes whatever the editor does with
        // it. A null answer marks the cancelled case.
        ZarnTool::printJsonLine({{"host", "pickCostItem"},
                                 {"search", str(search)},
                                 {"answer", m_answerItem ? ordered_json(str(*m_answerItem)) : ordered_json()}});
        if (!m_answerItem) {
            done(std::nullopt);
            return;
        }
        // The row carries the id alone, without the other columns of a cost item. That the item
        // exists was checked by lvEditor() before the window opened.
        ZarnRow item;
        item.insert(QStringLiteral("zarn_id"), *m_answerItem);
        done(item);
    }

    QString m_tenderId;
    QString m_projectId;
    double m_vat;
    std::optional<QString> m_answerItem;
    // Emptied by the first build(), so later editors receive no start action.
    QString m_action;
    ZarnSnackBar* m_snack = nullptr;
    // A guarded pointer: it turns null when the editor is destroyed, and build() tests it to know
    // whether there is an old editor to remove.
    QPointer<LvEditor> m_editor;
    // Never reset, since a back or delete ends the run for good.
    bool m_ended = false;
};

// Checks all options before a window exists, then lets the step runner drive the host and returns
// the last state it recorded. Mistakes in the call thus end as plain errors, without a
// half-finished run.
ordered_json lvEditor(const QStringList& arguments)
{
    // A copy that can be changed, because the size is taken from the words before the rest is
    // parsed. Without one the window is 1600 by 1000.
    QStringList words = arguments;
    const QSize size = ProbeStepCall::takeLeadingSize(words, editorOptions, QSize(1600, 1000));
    const ProbeStepCall call = ProbeStepCall::parse(words, editorOptions, editorOps + exportOps + normOps + offerOps);
    const QString projectId = call.option(QStringLiteral("project")).value_or(QString()).trimmed();
    const QString tenderId = call.option(QStringLiteral("tender")).value_or(QString()).trimmed();
    if (projectId.isEmpty() || tenderId.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --project und --tender angeben, welches LV sich öffnen soll."));
    bool vatOk = true;
    const double vat = call.option(QStringLiteral("vat")).value_or(QStringLiteral("19")).toDouble(&vatOk);
    if (!vatOk)
        throw ZarnError(QStringLiteral("--vat erwartet einen Prozentsatz wie 19 oder 8.1."));
    const bool dark = call.darkTheme();
    // Held for the whole function, so the time stays fixed while the window runs and its steps are
    // carried out.
    const std::unique_ptr<ZarnClock::Override> clock = fixedClock(call.option(QStringLiteral("now")));
    // The row itself is not used. The query refuses an unknown tender here, before the host would
    // fail on it while being built.
    oneRow(QStringLiteral("SELECT id FROM ava_tenders WHERE id = ?"), tenderId,
           QStringLiteral("Das LV „%1“ gibt es nicht.").arg(tenderId));
    const std::optional<QString> answerItem = call.option(QStringLiteral("answer-item"));
    // Checked in advance because the answer is used only when a step opens the picker, which may
    // be late in the run or not at all.
    if (answerItem)
        oneRow(QStringLiteral("SELECT zarn_id FROM zarn_cost_items WHERE zarn_id = ?"), *answerItem,
               QStringLiteral("Die Kostenposition „%1“ gibt es nicht.").arg(*answerItem));

    const QString action = call.option(QStringLiteral("action")).value_or(QString()).trimmed();
    if (!action.isEmpty() && action != u"offer")
        throw ZarnError(QStringLiteral("--action kennt nur „offer“ (Angebot einlesen nach dem Laden)."));
    // Installed before the host is created, since its start action may already open a file dialog.
    ProbeFileDialogs::install();
    // The start action's file dialog opens before the first step runs: the leading answers go first.
    QList<ProbeStep> steps = call.steps;
    // Stops at the first step of another kind: of "answer-file a, op x, answer-file b" only a is
    // handed over early, and b keeps its place. Without a start action the steps stay as they are.
    while (!action.isEmpty() && !steps.isEmpty() && steps.front().name == u"answer-file")
        ProbeFileDialogs::answerNext(steps.takeFirst().value);
    // A log that already exists is kept; otherwise one is set up in the database's data directory.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    // Guarded, because the window can be gone while the callbacks below still hold this variable.
    QPointer<ProbeLvHost> host;
    ordered_json last;
    // Resolves host, editor and state anew at each call, since a profile change replaces the
    // editor and its state. Null while one of them is missing.
    const auto state = [&host]() -> LvEditorState* {
        return host && host->editor() ? &host->editor()->state() : nullptr;
    };
    // The callbacks are, in order: create the window, tell whether it is ready, record the state,
    // and turn a step into an action. They share host and last by reference, which is sound as
    // both outlive this call.
    probeRunOnWindow(
        [&] {
            host = new ProbeLvHost(tenderId, projectId, vat, answerItem, action);
            return host.data();
        },
        size, dark, steps,
        [state, settled = ProbeThemeSettled()] {
            // Ready means loaded and idle, or a modal dialog open, and in both cases the theme
            // settled. Without the dialog case a start action that waits for its dialog would keep
            // the editor busy and the steps that answer it would never begin.
            const LvEditorState* s = state();
            // A dialog the start action opened before the first step is ready for the steps.
            return s && ((!s->loading() && !s->busy()) || QApplication::activeModalWidget()) && settled();
        },
        [&] {
            // Copied into plain JSON while the editor exists, because the result is put together
            // after the run.
            if (const LvEditorState* s = state())
                last = {{"rows", s->rows().size()},
                        {"status", str(s->tenderStatus())},
                        {"locked", s->locked()},
                        {"undo", s->undoCount()},
                        {"selected", s->selectedId() ? ordered_json(str(*s->selectedId())) : ordered_json()}};
            // The key is added only while the panel is open, so its absence tells that the library
            // is closed.
            if (const LvLibraryPanel* panel = host && host->editor() ? host->editor()->libraryPanel() : nullptr)
                last["library"] = libraryJson(*panel);
        },
        [&host, state](const ProbeStep& step) -> std::optional<std::function<void()>> {
            // An empty action rather than no action: the step counts as done, so the steps after a
            // back or delete pass by without waiting for an editor that is no longer in use.
            if (host && host->ended())
                return [] {};
            // Handled before the busy test below, since the preview belongs to a modal dialog that
            // can be open while the editor itself is busy.
            if (step.name == u"dump" && step.value == u"lv.import.preview") {
                const std::optional<ordered_json> preview = importPreview();
                if (!preview)
                    return std::nullopt;
                // The preview is captured as it was when found ready, so what is printed is the
                // state that was tested.
                return [preview] { ZarnTool::printJsonLine(*preview); };
            }
            const bool rowsDump = step.name == u"dump" && step.value == u"lv.rows";
            // Returning no action leaves steps of other kinds to the runner.
            if (step.name != u"op" && !rowsDump)
                return std::nullopt;
            LvEditorState* s = state();
            // Operations and row dumps get no action while the editor loads or works, so a step
            // does not act on rows that an earlier one is still changing.
            if (!s || s->loading() || s->busy())
                return std::nullopt;
            if (rowsDump)
                return [s] {
                    ZarnTool::printJsonLine({{"dump", "lv.rows"}, {"rows", ProbeRows::rowsJson(s->rows())}});
                };
            // The library operations are tried first, as they need the editor with its panel and
            // not just the state. A false result passes the same text to runOp(), which reports an
            // unknown name.
            return [s, editor = QPointer<LvEditor>(host->editor()), value = step.value] {
                if (!editor || !runLibraryOp(*editor, value))
                    runOp(*s, value);
            };
        });
    // If no state was recorded, last is still JSON null, and assigning a key turns it into an
    // object, so the result carries the tender and the step count in any case.
    last["tender"] = str(tenderId);
    // Counted from the parsed call, not from the shortened copy, so answers handed over early are
    // included.
    last["steps"] = call.steps.size();
    return last;
}

} // namespace

// Registers the one command. The operation names in its description are joined from the same lists
// the parser gets, so the help follows them when an operation is added.
QList<ZarnToolCommand> probeLvEditorCommands()
{
    return {
        {QStringLiteral("lv-editor"),
         QStringLiteral("lv-editor --project <id> --tender <id> [--vat <Prozent>] [--now <Zeit>] [--size <B>x<H>] "
                        "[--theme light|dark] [--answer-item <zarn_id>] [--action offer] [--op <Befehl>[:Wert]] "
                        "[--dump lv.rows|lv.import.preview] ") +
             ProbeStepCall::usage(),
         QStringLiteral("der LV-Editor eines LV in einem eigenen Fenster, Schritt für Schritt bedient; Befehle: ") +
             (editorOps + exportOps + normOps + offerOps).join(QStringLiteral(", ")),
         lvEditor},
    };
}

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

#include <QPointer>
#include <QVBoxLayout>

namespace {

using ZarnJson::str;

const QStringList editorOptions = {QStringLiteral("project"), QStringLiteral("tender"),      QStringLiteral("vat"),
                                   QStringLiteral("theme"),   QStringLiteral("answer-item"), QStringLiteral("now")};
const QStringList editorOps = {
    QStringLiteral("newPosition"),   QStringLiteral("newHeading"), QStringLiteral("select"),
    QStringLiteral("move"),          QStringLiteral("shift"),      QStringLiteral("renumber"),
    QStringLiteral("copySelected"),  QStringLiteral("paste"),      QStringLiteral("deleteSelected"),
    QStringLiteral("undo"),          QStringLiteral("unlock"),     QStringLiteral("startInline"),
    QStringLiteral("openQuantities")};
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
        if (argument != u"bidder" && argument != u"priced")
            throw ZarnError(QStringLiteral("„--op exportPdf:<Art>“ erwartet bidder oder priced."));
        state.exportPdf(argument == u"priced");
    } else
        return false;
    return true;
}

ZarnRow oneRow(const QString& sql, const QString& id, const QString& missing)
{
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(sql, {id});
    if (rows.isEmpty())
        throw ZarnError(missing);
    return rows.front();
}

int signedStep(const QString& call, const QString& argument)
{
    bool ok = false;
    const int value = argument.toInt(&ok);
    if (!ok || (value != 1 && value != -1))
        throw ZarnError(QStringLiteral("„--op %1“ erwartet +1 oder -1.").arg(call));
    return value;
}

void runOp(LvEditorState& state, const QString& call)
{
    const QString name = call.section(QLatin1Char(':'), 0, 0);
    const QString argument = call.section(QLatin1Char(':'), 1);
    if (name == u"newPosition")
        state.newPosition();
    else if (name == u"newHeading") {
        bool ok = false;
        const int level = argument.toInt(&ok);
        if (!ok || level < 0 || level >= state.mask().headingLevels())
            throw ZarnError(QStringLiteral("„--op newHeading:<Stufe>“ erwartet eine Stufe von 0 bis %1.")
                                .arg(state.mask().headingLevels() - 1));
        state.newHeading(level);
    } else if (name == u"select") {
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
        const QString id = argument.section(QLatin1Char(':'), 0, 0);
        const QString column = argument.section(QLatin1Char(':'), 1);
        if (column != u"quantity" && column != u"calculation_unit_price")
            throw ZarnError(QStringLiteral("„--op startInline:<id>:<Spalte>“ erwartet die Spalte quantity oder "
                                           "calculation_unit_price."));
        if (LvEditorRules::indexOfId(state.rows(), id) < 0)
            throw ZarnError(QStringLiteral("Im LV gibt es keine Zeile „%1“.").arg(id));
        state.startInline(id, column);
    } else
        throw ZarnError(QStringLiteral("Unbekannte Operation „%1“: %2.")
                            .arg(name, (editorOps + exportOps).join(QStringLiteral(", "))));
}

// The tendering workspace's part: it builds the editor for the tender and builds it anew after a
// profile change; back and delete end the run (later steps are skipped).
class ProbeLvHost : public QWidget {
public:
    ProbeLvHost(QString tenderId, QString projectId, double vat, std::optional<QString> answerItem)
        : m_tenderId(std::move(tenderId)), m_projectId(std::move(projectId)), m_vat(vat),
          m_answerItem(std::move(answerItem))
    {
        setObjectName(QStringLiteral("lv.window"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_snack = new ZarnSnackBar(this);
        m_snack->setObjectName(QStringLiteral("shell.snack"));
        build();
    }

    LvEditor* editor() const { return m_editor; }
    bool ended() const { return m_ended; }

private:
    void build()
    {
        const ZarnRow tender = oneRow(QStringLiteral("SELECT * FROM ava_tenders WHERE id = ?"), m_tenderId,
                                      QStringLiteral("Das LV „%1“ gibt es nicht.").arg(m_tenderId));
        const ZarnRows projects = ZarnDatabase::instance().database().rawQuery(
            QStringLiteral("SELECT number, name FROM projects WHERE id = ?"), {m_projectId});
        LvEditorInputs inputs;
        inputs.tender = tender;
        inputs.projectId = m_projectId;
        inputs.projectNumber = projects.isEmpty() ? QString() : projects.front().text(QStringLiteral("number"));
        inputs.projectName = projects.isEmpty() ? QString() : projects.front().text(QStringLiteral("name"));
        inputs.defaultVatPercent = m_vat;
        for (const LvNorm& norm : LvNorm::all())
            inputs.profileLabels.insert(norm.code(), norm.label());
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
        if (m_editor)
            m_editor->deleteLater();
        m_editor = new LvEditor(inputs, m_snack);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_editor);
        m_snack->raise();
    }

    void end(const QString& what)
    {
        m_ended = true;
        ZarnTool::printJsonLine({{"host", str(what)}, {"tender", str(m_tenderId)}});
    }

    // Stores the profile, the new profile's default mask when the present one no longer fits,
    // then builds a new editor.
    void changeProfile(const QString& code, std::function<void()> done)
    {
        ZarnAsync::run(
            this,
            [tenderId = m_tenderId, code] {
                ZarnDatabase& database = ZarnDatabase::instance();
                CostControllingRepository(database).updateAvaTenderProfile(tenderId, code);
                AvaLvStructureRepository structure(database);
                const LvNorm norm = LvNorm::of(code);
                if (!norm.allowsMask(structure.mask(tenderId)))
                    structure.setMask(tenderId, norm.defaultMask());
            },
            [this, code, done] {
                ZarnTool::printJsonLine({{"host", "profileChanged"}, {"profile", str(code)}});
                build();
                done();
            },
            [done](std::exception_ptr error) {
                ZarnTool::printJsonLine({{"host", "profileChanged"}, {"error", str(ZarnFailure::message(error))}});
                done();
            });
    }

    // The cost item picker's answer: the item of `--answer-item`, else cancelled.
    void answerPick(const QString& search, const std::function<void(std::optional<ZarnRow>)>& done)
    {
        ZarnTool::printJsonLine({{"host", "pickCostItem"},
                                 {"search", str(search)},
                                 {"answer", m_answerItem ? ordered_json(str(*m_answerItem)) : ordered_json()}});
        if (!m_answerItem) {
            done(std::nullopt);
            return;
        }
        ZarnRow item;
        item.insert(QStringLiteral("zarn_id"), *m_answerItem);
        done(item);
    }

    QString m_tenderId;
    QString m_projectId;
    double m_vat;
    std::optional<QString> m_answerItem;
    ZarnSnackBar* m_snack = nullptr;
    QPointer<LvEditor> m_editor;
    bool m_ended = false;
};

ordered_json lvEditor(const QStringList& arguments)
{
    QStringList words = arguments;
    const QSize size = ProbeStepCall::takeLeadingSize(words, editorOptions, QSize(1600, 1000));
    const ProbeStepCall call = ProbeStepCall::parse(words, editorOptions, editorOps + exportOps);
    const QString projectId = call.option(QStringLiteral("project")).value_or(QString()).trimmed();
    const QString tenderId = call.option(QStringLiteral("tender")).value_or(QString()).trimmed();
    if (projectId.isEmpty() || tenderId.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --project und --tender angeben, welches LV sich öffnen soll."));
    bool vatOk = true;
    const double vat = call.option(QStringLiteral("vat")).value_or(QStringLiteral("19")).toDouble(&vatOk);
    if (!vatOk)
        throw ZarnError(QStringLiteral("--vat erwartet einen Prozentsatz wie 19 oder 8.1."));
    const bool dark = call.darkTheme();
    const std::unique_ptr<ZarnClock::Override> clock = fixedClock(call.option(QStringLiteral("now")));
    oneRow(QStringLiteral("SELECT id FROM ava_tenders WHERE id = ?"), tenderId,
           QStringLiteral("Das LV „%1“ gibt es nicht.").arg(tenderId));
    const std::optional<QString> answerItem = call.option(QStringLiteral("answer-item"));
    if (answerItem)
        oneRow(QStringLiteral("SELECT zarn_id FROM zarn_cost_items WHERE zarn_id = ?"), *answerItem,
               QStringLiteral("Die Kostenposition „%1“ gibt es nicht.").arg(*answerItem));

    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    QPointer<ProbeLvHost> host;
    ordered_json last;
    const auto state = [&host]() -> LvEditorState* {
        return host && host->editor() ? &host->editor()->state() : nullptr;
    };
    probeRunOnWindow(
        [&] {
            host = new ProbeLvHost(tenderId, projectId, vat, answerItem);
            return host.data();
        },
        size, dark, call.steps,
        [state, settled = ProbeThemeSettled()] {
            const LvEditorState* s = state();
            return s && !s->loading() && !s->busy() && settled();
        },
        [&] {
            if (const LvEditorState* s = state())
                last = {{"rows", s->rows().size()},
                        {"status", str(s->tenderStatus())},
                        {"locked", s->locked()},
                        {"undo", s->undoCount()},
                        {"selected", s->selectedId() ? ordered_json(str(*s->selectedId())) : ordered_json()}};
        },
        [&host, state](const ProbeStep& step) -> std::optional<std::function<void()>> {
            if (host && host->ended())
                return [] {};
            const bool rowsDump = step.name == u"dump" && step.value == u"lv.rows";
            if (step.name != u"op" && !rowsDump)
                return std::nullopt;
            LvEditorState* s = state();
            if (!s || s->loading() || s->busy())
                return std::nullopt;
            if (rowsDump)
                return [s] {
                    ZarnTool::printJsonLine({{"dump", "lv.rows"}, {"rows", ProbeRows::rowsJson(s->rows())}});
                };
            return [s, value = step.value] { runOp(*s, value); };
        });
    last["tender"] = str(tenderId);
    last["steps"] = call.steps.size();
    return last;
}

} // namespace

QList<ZarnToolCommand> probeLvEditorCommands()
{
    return {
        {QStringLiteral("lv-editor"),
         QStringLiteral("lv-editor --project <id> --tender <id> [--vat <Prozent>] [--now <Zeit>] [--size <B>x<H>] "
                        "[--theme light|dark] [--answer-item <zarn_id>] [--op <Befehl>[:Wert]] [--dump lv.rows] ") +
             ProbeStepCall::usage(),
         QStringLiteral("der LV-Editor eines LV in einem eigenen Fenster, Schritt für Schritt bedient; Befehle: ") +
             (editorOps + exportOps).join(QStringLiteral(", ")),
         lvEditor},
    };
}

/*
 * Drives the performance test and the reference checks from one page. PerformanceTestPage writes
 * typed text straight into the ShellPerformanceState held by the context, and its buttons call the
 * static ShellPerformance methods. The long-running ones set a running flag through change(),
 * start asynchronous work and report progress by changing the state again; such a change is a
 * redraw, and follow() copies the state back into the widgets. Callbacks test a ShellGuard before
 * they use the context, since the window can close during a run. The end callback travels in a
 * shared holder, so whichever path finishes first consumes it.
 */
#include "shell/admin/shell_performance.h"

#include "core/bim/ifc_mesh_cache.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/demo/performance_run.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/plans/plan_import.h"
#include "core/platform/file_dialog_service.h"
#include "core/testing/reference_work.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/admin/admin_area.h"
#include "shell/services/cad_viewer.h"
#include "shell/services/issue_counts.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int bimModule = 14;

using Done = std::function<void()>;

// Calls `done` once, at the end of an action.
std::shared_ptr<Done> once(Done done)
{
    return std::make_shared<Done>(std::move(done));
}

// Takes the callback out of the holder before calling it, so later calls and calls made from
// inside it do nothing. Success, failure and early-return paths can therefore each call this
// without counting. An empty callback is skipped too.
void finish(const std::shared_ptr<Done>& done)
{
    if (const Done call = std::exchange(*done, {}))
        call();
}

// A false result covers both a context that is gone and one that is not shown. Code that only
// needs the context itself tests the guard alone, while code that redraws, shows messages or
// switches modules asks this.
bool live(const ShellGuard& guard)
{
    return guard && guard->shown();
}

// Applies an update to the state inside a redraw, so that pages following redraws read the new
// values. The lambda holds `update` by reference, which relies on redraw() running it before it
// returns. When the window is not live the update is dropped.
void change(const ShellGuard& guard, const std::function<void(ShellPerformanceState&)>& update)
{
    if (live(guard))
        guard->redraw([&] { update(ShellPerformance::state(*guard)); });
}

// The reference folder, read on the database worker (a setting may name it).
void withRoot(ShellContext& context, std::function<void(const QString& root)> next,
              std::function<void(std::exception_ptr)> failed)
{
    ZarnAsync::run(
        context.lifetime(), [] { return ReferenceSuite::defaultRoot(); }, std::move(next), std::move(failed));
}

// A failed reference action: the flag goes, then the failure is shown and logged.
std::function<void(std::exception_ptr)> referenceFailed(const ShellGuard& guard, const QString& action,
                                                        std::shared_ptr<Done> done)
{
    // The flag is cleared before the report, so the buttons are usable again when the message
    // appears. Without a live window an empty FailureSink is passed in place of the window's.
    // finish() comes last, so the caller's callback runs after both.
    return [guard, action, done](std::exception_ptr error) {
        change(guard, [](ShellPerformanceState& s) { s.referenceRunning = false; });
        ZarnFailure::report(action, error, live(guard) ? guard->failureSink(8000) : FailureSink());
        finish(done);
    };
}

bool hasProject(const ShellContext& context, const QString& projectId)
{
    return context.workspace().findProject(projectId) != nullptr;
}

QFont figureFont()
{
    // Consolas comes first and the system's fixed-width font second, for platforms without it; the
    // style hint steers Qt to a monospaced match if neither is found. Equal character widths let
    // figures in the log line up.
    QFont font = zarnFont(12, 400);
    font.setFamilies({QStringLiteral("Consolas"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    return font;
}

QLabel* text(const QString& value, const QString& name, double size, int weight, const ZarnColor& ink)
{
    auto* label = new QLabel(value);
    label->setObjectName(name);
    label->setFont(zarnFont(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(ink)));
    label->setWordWrap(true);
    return label;
}

QFrame* card(const QString& name)
{
    const ZarnThemeTokens& t = zarn();
    auto* frame = new QFrame;
    frame->setObjectName(name);
    // The selector names this one frame because QLabel is a QFrame too, so the labels inside would
    // otherwise get the border as well. Dots in the name are escaped, as a style sheet reads them
    // as class selectors: "perf.card" becomes "QFrame#perf\.card".
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(QString(name).replace(QLatin1Char('.'), QStringLiteral("\\.")), css(t.surface), css(t.border)));
    return frame;
}

// The page: its fields write the state as they are typed; buttons, results and the log follow
// every redraw.
class PerformanceTestPage : public QWidget {
public:
    // Builds the widgets once and leaves state-dependent texts empty, since follow() fills them at
    // the end and on later redraws. The two fields start from the state, which is held by the
    // context and not by the page, so a rebuilt page shows what was typed before.
    explicit PerformanceTestPage(ShellContext& context) : m_context(context)
    {
        setObjectName(QStringLiteral("perf.page"));
        const ZarnThemeTokens& t = zarn();
        ShellPerformanceState& s = ShellPerformance::state(context);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 24);
        column->setSpacing(16);
        column->addWidget(new ZarnPageHeader(
            QStringLiteral("Leistungstest"),
            QStringLiteral("Großes Testprojekt mit echten Plänen und vielen Mängeln – misst, wo ZARNOVA bremst."),
            ZarnIcons::icon(QStringLiteral("speed"), 22, t.accent.toQColor())));

        // The performance card.
        QFrame* perf = card(QStringLiteral("perf.card"));
        auto* perfColumn = new QVBoxLayout(perf);
        perfColumn->setContentsMargins(16, 14, 16, 14);
        perfColumn->setSpacing(12);
        m_explain = text(QString(), QStringLiteral("perf.text"), 12.5, 400, t.text);
        perfColumn->addWidget(m_explain);
        // One row that wraps on a narrow window; the folder field takes what its line leaves.
        auto* rowHolder = new QWidget(perf);
        auto* row = new ZarnFlowLayout(10, Qt::AlignLeft, rowHolder);
        row->setContentsMargins(0, 0, 0, 0);
        // Item 0 is the folder field, so it must stay the first widget added to this row.
        row->setGrowingItem(0);
        m_folder = ZarnForm::lineField(QStringLiteral("perf.folder"), s.perfFolder,
                                       QStringLiteral("Planordner (mit Unterordnern)"), perf);
        m_folder->setPlaceholderText(QStringLiteral("Planordner (mit Unterordnern)"));
        m_folder->setAccessibleName(QStringLiteral("Planordner (mit Unterordnern)"));
        m_folder->setMinimumWidth(240);
        row->addWidget(m_folder);
        m_choose = ZarnForm::button(QStringLiteral("perf.choose"), QStringLiteral("Ordner wählen …"),
                                    QStringLiteral("outlined"), QStringLiteral("folder_open"), perf);
        row->addWidget(m_choose);
        m_defects = ZarnForm::lineField(QStringLiteral("perf.defects"), s.perfDefects, QStringLiteral("Mängel"), perf);
        m_defects->setPlaceholderText(QStringLiteral("Mängel"));
        m_defects->setAccessibleName(QStringLiteral("Mängel"));
        m_defects->setFixedWidth(110);
        m_defects->setInputMethodHints(Qt::ImhDigitsOnly);
        row->addWidget(m_defects);
        m_run = ZarnForm::button(QStringLiteral("perf.run"), QStringLiteral("Anlegen / neu aufbauen"),
                                 QStringLiteral("filled"), QStringLiteral("play_arrow"), perf);
        row->addWidget(m_run);
        perfColumn->addWidget(rowHolder);
        column->addWidget(perf);

        // The reference card.
        QFrame* reference = card(QStringLiteral("reference.card"));
        auto* referenceColumn = new QVBoxLayout(reference);
        referenceColumn->setContentsMargins(16, 14, 16, 14);
        referenceColumn->setSpacing(10);
        referenceColumn->addWidget(text(QStringLiteral("REFERENZDATEIEN (QLT II)"), QStringLiteral("reference.heading"),
                                        11.5, 800, t.textMuted));
        const auto button = [reference](const QString& key, const QString& label, const QString& kind,
                                        const QString& icon) {
            return ZarnForm::button(key, label, kind, icon, reference);
        };
        m_suite = button(QStringLiteral("reference.run"), QStringLiteral("Referenzdateien prüfen"),
                         QStringLiteral("filled"), QStringLiteral("checklist"));
        m_bim = button(QStringLiteral("reference.bim"), QStringLiteral("Modelle ins Testprojekt"),
                       QStringLiteral("outlined"), QStringLiteral("view_in_ar"));
        m_bimDemo = button(QStringLiteral("reference.bimDemo"), QStringLiteral("Modelle ins Musterprojekt"),
                           QStringLiteral("outlined"), QStringLiteral("school"));
        // The two drawing buttons stay local because follow() never disables them: opening a
        // drawing does not set the running flag.
        QPushButton* cad = button(QStringLiteral("reference.cad"), QStringLiteral("DWG ansehen"),
                                  QStringLiteral("outlined"), QStringLiteral("architecture"));
        QPushButton* dxf = button(QStringLiteral("reference.dxf"), QStringLiteral("DXF ansehen"),
                                  QStringLiteral("outlined"), QStringLiteral("architecture"));
        m_mesh = button(QStringLiteral("reference.mesh"), QStringLiteral("3D-Geometrie"), QStringLiteral("outlined"),
                        QStringLiteral("view_in_ar"));
        referenceColumn->addWidget(new ZarnWrapRow({m_suite, m_bim, m_bimDemo, cad, dxf, m_mesh}, 8, false));
        // Stays empty until the folder has been read in the background, at the end of this
        // constructor.
        m_where = text(QString(), QStringLiteral("reference.folder"), 11.5, 400, t.textMuted);
        referenceColumn->addWidget(m_where);
        m_results = new QVBoxLayout;
        m_results->setSpacing(6);
        referenceColumn->addLayout(m_results);
        column->addWidget(reference);

        // The log card, shown while there are lines.
        m_logCard = card(QStringLiteral("perf.log"));
        auto* logColumn = new QVBoxLayout(m_logCard);
        logColumn->setContentsMargins(16, 14, 16, 14);
        logColumn->setSpacing(8);
        logColumn->addWidget(
            text(QStringLiteral("ERGEBNIS"), QStringLiteral("perf.log.heading"), 11.5, 800, t.textMuted));
        // Built by hand rather than with text(), which would turn on wrapping; here one log entry
        // stays on one line.
        m_log = new QLabel;
        m_log->setObjectName(QStringLiteral("perf.log.lines"));
        m_log->setFont(figureFont());
        m_log->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
        m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Ignoring the horizontal size hint keeps one long line from widening the page.
        m_log->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        logColumn->addWidget(m_log);
        column->addWidget(m_logCard);
        column->addStretch(1);

        const ShellGuard guard(context);
        // textEdited fires for typing and not for setText(), so a field written by follow() does
        // not write the state back.
        connect(m_folder, &QLineEdit::textEdited, this,
                [this](const QString& value) { ShellPerformance::state(m_context).perfFolder = value; });
        connect(m_defects, &QLineEdit::textEdited, this, [this](const QString& value) {
            // Typing triggers no redraw here, so the count in the explanation is refreshed by
            // hand.
            ShellPerformance::state(m_context).perfDefects = value;
            showExplanation();
        });
        connect(m_choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
        connect(m_run, &QPushButton::clicked, this, [guard] {
            if (guard)
                ShellPerformance::runPerformanceTest(*guard);
        });
        connect(m_suite, &QPushButton::clicked, this, [guard] {
            if (guard)
                ShellPerformance::runReferenceSuite(*guard);
        });
        connect(m_bim, &QPushButton::clicked, this, [guard] {
            if (guard)
                ShellPerformance::importReferenceModels(*guard);
        });
        connect(m_bimDemo, &QPushButton::clicked, this, [guard] {
            if (guard)
                ShellPerformance::importModelIntoDemo(*guard);
        });
        connect(cad, &QPushButton::clicked, this, [guard] {
            if (guard)
                ShellPerformance::openReferenceDrawing(*guard, ShellPerformance::dwgCase);
        });
        connect(dxf, &QPushButton::clicked, this, [guard] {
            if (guard)
                ShellPerformance::openReferenceDrawing(*guard, ShellPerformance::dxfCase);
        });
        connect(m_mesh, &QPushButton::clicked, this, [guard] {
            if (guard)
                ShellPerformance::testReferenceMeshes(*guard);
        });

        // The worker may answer after the page is gone; the tracked pointer then reads null and
        // the text is dropped.
        QPointer<PerformanceTestPage> self(this);
        ZarnAsync::run(
            this, [] { return ReferenceSuite::defaultRoot(); },
            [self](const QString& root) {
                if (self)
                    self->m_where->setText(
                        QStringLiteral("Öffnet echte IFC-, DXF-, DWG- und PDF-Dateien aus %1 und vergleicht die "
                                       "gelesenen Zahlen.")
                            .arg(root));
            },
            [](std::exception_ptr error) { ErrorLog::reportUncaught(error); });
        // The first call fills the page now; the registration after it keeps the page in step with
        // later redraws.
        follow();
        context.followRedraws(this, [this] { follow(); });
    }

private:
    void showExplanation()
    {
        m_explain->setText(QStringLiteral("Legt „TEST-QLT · Leistungstest – echte Pläne“ an: alle Pläne aus dem "
                                          "gewählten Ordner (verknüpft, nicht kopiert) und %1 Mängel und Aufgaben, "
                                          "verteilt auf die Grundrisse. Andere Projekte bleiben unberührt; vorher "
                                          "wird die Datenbank gesichert.")
                               .arg(ShellPerformance::state(m_context).perfDefects));
    }

    void chooseFolder()
    {
        FileDialogRequest request;
        request.title = QStringLiteral("Planordner für den Leistungstest wählen");
        request.parent = m_context.dialogParent();
        const std::optional<QString> chosen = FileDialogService::instance()->getDirectoryPath(request);
        if (!chosen)
            return;
        // Both are written by hand: setText() emits no textEdited, so the field alone would leave
        // the state at the old folder. A cancelled dialog has returned above and changes neither.
        ShellPerformance::state(m_context).perfFolder = *chosen;
        m_folder->setText(*chosen);
    }

    void follow()
    {
        const ShellPerformanceState& s = ShellPerformance::state(m_context);
        // Writing only on a difference keeps the cursor and selection, which setText() would reset
        // on a redraw during typing.
        if (m_folder->text() != s.perfFolder)
            m_folder->setText(s.perfFolder);
        if (m_defects->text() != s.perfDefects)
            m_defects->setText(s.perfDefects);
        showExplanation();
        // The two buttons whose icon changes are the filled ones, so the new icon needs the colour
        // of filled button text.
        const QColor white = ZarnThemeContext::instance().theme().components.filledButtonText.toQColor();
        // The two flags are independent: a performance run disables the folder and run buttons, a
        // reference action the four buttons in the loop below, and neither touches the other's.
        m_choose->setEnabled(!s.perfRunning);
        m_run->setEnabled(!s.perfRunning);
        m_run->setIcon(ZarnIcons::icon(
            s.perfRunning ? QStringLiteral("progress_activity") : QStringLiteral("play_arrow"), 18, white));
        m_suite->setIcon(ZarnIcons::icon(
            s.referenceRunning ? QStringLiteral("progress_activity") : QStringLiteral("checklist"), 18, white));
        for (QPushButton* b : {m_suite, m_bim, m_bimDemo, m_mesh})
            b->setEnabled(!s.referenceRunning);
        showResults(s.referenceResults);
        m_logCard->setVisible(!s.perfLog.isEmpty());
        m_log->setText(s.perfLog.join(QLatin1Char('\n')));
        // The label's text is one joined string; the property keeps the separate lines readable
        // from outside.
        m_log->setProperty("lines", s.perfLog);
    }

    void showResults(const QList<ReferenceResult>& results)
    {
        // The rows are thrown away and built anew on each call. takeAt(0) hands over the layout
        // item but does not delete the widget in it, so both are deleted here; the loop ends when
        // the layout is empty and returns null.
        while (QLayoutItem* item = m_results->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const ZarnThemeTokens& t = zarn();
        for (qsizetype i = 0; i < results.size(); ++i) {
            const ReferenceResult& r = results[i];
            auto* line = new QWidget;
            line->setObjectName(QStringLiteral("reference.result.%1").arg(i));
            line->setProperty("ok", r.ok);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            auto* mark = new QLabel;
            mark->setPixmap(ZarnIcons::pixmap(r.ok ? QStringLiteral("check_circle") : QStringLiteral("error"), 18,
                                              (r.ok ? t.success : t.danger).toQColor(), devicePixelRatioF()));
            row->addWidget(mark, 0, Qt::AlignTop);
            QLabel* kind = text(r.referenceCase.kind.toUpper(), QStringLiteral("reference.kind"), 11.5, 700, t.text);
            kind->setFixedWidth(60);
            kind->setWordWrap(false);
            row->addWidget(kind, 0, Qt::AlignTop);
            auto* what = new QVBoxLayout;
            what->setSpacing(2);
            what->addWidget(text(r.referenceCase.displayName(), QStringLiteral("reference.name"), 12, 600, t.text));
            QLabel* detail = r.ok ? text(r.factsText(), QStringLiteral("reference.facts"), 11, 400, t.textMuted)
                                  : text(r.error, QStringLiteral("reference.error"), 11, 400, t.danger);
            // Long facts or error texts must not push the row wider; the label takes the width the
            // stretch leaves and wraps in it.
            detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            what->addWidget(detail);
            row->addLayout(what, 1);
            QLabel* ms =
                text(QStringLiteral("%1 ms").arg(r.millis), QStringLiteral("reference.millis"), 11.5, 400, t.textMuted);
            ms->setWordWrap(false);
            row->addWidget(ms, 0, Qt::AlignTop);
            m_results->addWidget(line);
        }
    }

    // Held by reference: the context must outlive the page.
    ShellContext& m_context;
    QLabel* m_explain = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_choose = nullptr;
    QLineEdit* m_defects = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_suite = nullptr;
    QPushButton* m_bim = nullptr;
    QPushButton* m_bimDemo = nullptr;
    QPushButton* m_mesh = nullptr;
    QLabel* m_where = nullptr;
    QVBoxLayout* m_results = nullptr;
    QFrame* m_logCard = nullptr;
    QLabel* m_log = nullptr;
};

} // namespace

// Returns a reference into the context's module state, so a write through it changes what the page
// reads on its next redraw. Writing alone redraws nothing; change() does both.
ShellPerformanceState& ShellPerformance::state(ShellContext& context)
{
    return context.moduleState<ShellAdminState>().performance;
}

// The page is created without a parent; the caller has to place or delete it.
QWidget* ShellPerformance::buildPerformanceTestPage(ShellContext& context)
{
    return new PerformanceTestPage(context);
}

void ShellPerformance::runPerformanceTest(ShellContext& context, Done done)
{
    const auto end = once(std::move(done));
    const ShellGuard guard(context);
    ShellPerformanceState& s = state(context);
    const QString folder = s.perfFolder.trimmed();
    // A refusal ends the action before the running flag is set, so nothing has to be undone.
    if (const std::optional<QString> refusal = PerformanceRun::refusal(folder)) {
        context.showSnack(*refusal, 4000);
        return finish(end);
    }
    // Folder and count are taken once here, so edits made in the fields during the run do not
    // affect it.
    const int count = PerformanceRun::countOf(s.perfDefects);
    change(guard, [](ShellPerformanceState& st) {
        st.perfRunning = true;
        st.perfLog = {QStringLiteral("Läuft …")};
    });
    PerformanceRunHost host;
    host.shown = [guard] { return live(guard); };
    // The work runs even when the window is gone, only without a redraw, so the run's own steps
    // are not lost. With a live window a project switch is announced inside the same redraw, after
    // the work, so modules react to the finished change.
    host.redraw = [guard](const std::function<void()>& work, bool switched) {
        if (!live(guard))
            return work();
        guard->redraw([&] {
            work();
            if (switched)
                guard->notifyModules(ShellEvent::projectSwitched);
        });
    };
    host.progress = [guard](const QStringList& lines) {
        change(guard, [&](ShellPerformanceState& st) { st.perfLog = lines; });
    };
    // Calls back without saving when the context is gone, so that the run can go on to its end.
    host.save = [guard](std::function<void()> saved) {
        if (guard)
            guard->workspace().save(saved);
        else
            saved();
    };
    // This step has to return a result, so it cannot be passed over quietly like the save; it
    // throws when the context is gone.
    host.applyPlanImport = [guard](const QString& projectId, const std::vector<PlanImportCandidate>& candidates,
                                   bool createStructure) {
        if (!guard)
            throw ZarnError(QStringLiteral("Das Hauptfenster ist geschlossen."));
        return PlanImport::apply(guard->workspace(), projectId, candidates, createStructure);
    };
    host.refreshCounts = [guard](std::function<void()> refreshed) {
        // The service is looked up for a live window only; a missing window or a missing service
        // goes straight on to the callback.
        if (IssueCounts* counts = live(guard) ? guard->services().find<IssueCounts>() : nullptr)
            counts->refresh(*guard, false, std::move(refreshed));
        else
            refreshed();
    };
    // The final lines replace the progress log in the same change that clears the flag, so the
    // page shows the result and the enabled buttons together.
    PerformanceRun::run(context.lifetime(), context.workspace(), folder, count, host,
                        [guard, end](const PerformanceRunOutcome& outcome) {
                            change(guard, [&](ShellPerformanceState& st) {
                                st.perfRunning = false;
                                st.perfLog = outcome.lines;
                            });
                            finish(end);
                        });
}

void ShellPerformance::runReferenceSuite(ShellContext& context, Done done)
{
    const auto end = once(std::move(done));
    const ShellGuard guard(context);
    // Old results go at the start, so the list on the page grows with this run alone.
    change(guard, [](ShellPerformanceState& s) {
        s.referenceRunning = true;
        s.referenceResults.clear();
    });
    const auto failed = referenceFailed(guard, QStringLiteral("Referenzprüfung"), end);
    withRoot(
        context,
        [guard, end, failed](const QString& root) {
            if (!guard)
                return finish(end);
            ReferenceSuite::run(
                guard->lifetime(), root,
                [guard](const ReferenceResult& r) {
                    ErrorLog::tempo(QStringLiteral("Referenz %1 %2: %3 ms %4")
                                        .arg(r.referenceCase.kind, r.referenceCase.displayName())
                                        .arg(r.millis)
                                        .arg(r.ok ? QStringLiteral("OK") : QStringLiteral("FEHLER ") + r.error));
                    // Each result is shown as it arrives; the complete list comes again in the
                    // last callback, where it is written to disk.
                    change(guard, [&](ShellPerformanceState& s) { s.referenceResults.append(r); });
                },
                [guard, end, failed](const QList<ReferenceResult>& results) {
                    // A failure to write is caught here and sent to the common handler, which
                    // clears the flag and ends the action; the return keeps the success path from
                    // running as well.
                    try {
                        ReferenceSuite::writeFiles(ZarnDatabase::instance().dataDirectory(), results);
                    } catch (...) {
                        return failed(std::current_exception());
                    }
                    change(guard, [](ShellPerformanceState& s) { s.referenceRunning = false; });
                    finish(end);
                });
        },
        failed);
}

namespace {

// Shared by both model imports. `report` decides whether the log is cleared at the start and is
// passed on to the import; `missing` is the message for a project that does not exist, and in that
// case nothing is started.
void importModels(ShellContext& context, const QString& projectId, const QString& missing, const QStringList& models,
                  bool report, const QString& action, Done done)
{
    const auto end = once(std::move(done));
    if (!hasProject(context, projectId)) {
        context.showSnack(missing, 4000);
        return finish(end);
    }
    const ShellGuard guard(context);
    change(guard, [report](ShellPerformanceState& s) {
        s.referenceRunning = true;
        if (report)
            s.perfLog.clear();
    });
    const auto failed = referenceFailed(guard, action, end);
    withRoot(
        context,
        [guard, projectId, models, report, end, failed](const QString& root) {
            if (!guard)
                return finish(end);
            ReferenceWork::importModels(
                guard->lifetime(), root, models, projectId, report,
                [guard](const QStringList& lines) {
                    change(guard, [&](ShellPerformanceState& s) { s.perfLog = lines; });
                },
                [guard, projectId, end] {
                    change(guard, [](ShellPerformanceState& s) { s.referenceRunning = false; });
                    // The project is made active before the module opens, so the module starts
                    // with the project that received the models. If the window has closed, both
                    // are skipped and only the callback runs.
                    if (live(guard)) {
                        guard->setActiveProject(projectId);
                        guard->goToModule(bimModule);
                    }
                    finish(end);
                },
                failed);
        },
        failed);
}

} // namespace

void ShellPerformance::importReferenceModels(ShellContext& context, Done done)
{
    importModels(context, PerformanceProjectSeeder::projectId(),
                 QStringLiteral("Bitte zuerst das Testprojekt anlegen."), ReferenceSuite::testModels(), true,
                 QStringLiteral("Modelle ins Testprojekt"), std::move(done));
}

void ShellPerformance::importModelIntoDemo(ShellContext& context, Done done)
{
    // Passes false for `report`, so the log from an earlier run stays on the page at the start.
    importModels(context, demoProjectId, QStringLiteral("Bitte zuerst das Musterprojekt anlegen."),
                 ReferenceSuite::sampleModels(), false, QStringLiteral("Modelle ins Musterprojekt"), std::move(done));
}

void ShellPerformance::testReferenceMeshes(ShellContext& context, Done done)
{
    const auto end = once(std::move(done));
    const ShellGuard guard(context);
    change(guard, [](ShellPerformanceState& s) {
        s.referenceRunning = true;
        s.perfLog.clear();
    });
    withRoot(
        context,
        [guard, end](const QString& root) {
            if (!guard)
                return finish(end);
            ReferenceWork::testMeshes(
                guard->lifetime(), ReferenceWork::meshFiles(root), IfcMeshCache::defaultFolder(),
                [guard](const QStringList& lines) {
                    change(guard, [&](ShellPerformanceState& s) { s.perfLog = lines; });
                },
                [guard, end] {
                    change(guard, [](ShellPerformanceState& s) { s.referenceRunning = false; });
                    finish(end);
                });
        },
        referenceFailed(guard, QStringLiteral("3D-Geometrie"), end));
}

// Sets no running flag and leaves the log card alone; the action ends when the viewer calls back
// or when nothing can be opened.
void ShellPerformance::openReferenceDrawing(ShellContext& context, int caseIndex, Done done)
{
    const auto end = once(std::move(done));
    const ShellGuard guard(context);
    // value() gives a default-constructed case for an index out of range instead of failing.
    const ReferenceCase drawing = ReferenceSuite::cases().value(caseIndex);
    withRoot(
        context,
        [guard, drawing, end](const QString& root) {
            // The viewer is an optional service. A window that is gone or not shown gives null
            // too, so both cases take the same branch: a log entry, no message on screen, and the
            // end callback.
            CadViewer* viewer = live(guard) ? guard->services().find<CadViewer>() : nullptr;
            const QString path = ReferenceSuite::join(root, drawing.path);
            if (!viewer) {
                ErrorLog::info(QStringLiteral("ZARNOVA CAD viewer not installed, drawing not opened: ") + path);
                return finish(end);
            }
            // The CAD viewer keeps converted drawings in "cache/dwg" of the data folder.
            const QString cache = ZarnPath::join(
                {ZarnDatabase::instance().dataDirectory(), QStringLiteral("cache"), QStringLiteral("dwg")});
            viewer->open(guard->dialogParent(), cache, path, std::nullopt, guard->workspace().activeProjectId(),
                         [end] { finish(end); });
        },
        [end](std::exception_ptr error) {
            ErrorLog::reportUncaught(error);
            finish(end);
        });
}

// The document preview workspace step by step, the detached document window and the markups file.
#include "probe_theme.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/issues/document_workspace_files.h"
#include "core/data/zarn_async.h"
#include "core/documents/document_issue_sync.h"
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "core/platform/file_opener.h"
#include "core/util/zarn_error.h"
#include "documents/detached_document_workspace_app.h"
#include "documents/previews/document_preview.h"
#include "documents/workspace/preview_workspace_dialog.h"
#include "documents/workspace/project_dock.h"
#include "documents/workspace/revision_compare_dialog.h"
#include "documents/workspace/workspace_markup_views.h"
#include "main.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "probe_steps.h"
#include "shell/shell_windows.h"
#include "shell/zarnova_shell.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

using ZarnJson::str;

// Keeps the event loop turning until done() holds or the time is up. Events are handled at least
// once, even for 0 ms, and done() is asked after each pass. A timeout returns just like success,
// so a caller that needs the outcome must test it again, as syncRecords does.
void settleFor(int milliseconds, const std::function<bool()>& done = {})
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done && done())
            return;
        // The short sleep keeps the wait from using a full core when no events are pending.
        QThread::msleep(5);
    } while (timer.elapsed() < milliseconds);
}

// The result refers into the list passed in, so that list must outlive its use. A temporary list
// lasts to the end of the calling expression, which is enough for a call argument or a copy. With
// duplicate ids the first one wins.
const ManagedDocument& documentNamed(const QList<ManagedDocument>& documents, const QString& id)
{
    for (const ManagedDocument& document : documents)
        if (document.id == id)
            return document;
    throw ZarnError(QStringLiteral("Das Dokument „%1“ ist nicht in der Liste.").arg(id));
}

void saveShot(QWidget& widget, const ZarnToolArgs& args, ordered_json& result)
{
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        // A failed save throws, so "shot" in the result always names an image that was reported as
        // written.
        if (!widget.grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild „%1“ wurde nicht geschrieben.").arg(*shot));
        result["shot"] = str(*shot);
    }
}

// Runs one tab step at once. The name ends at the first colon and the value keeps the rest:
// "drag:a:b" gives "drag" and "a:b", which is split again into the dragged tab a and the target b.
void runWorkspaceStep(PreviewWorkspaceState& state, const QString& step)
{
    const QString name = step.section(QLatin1Char(':'), 0, 0);
    const QString value = step.section(QLatin1Char(':'), 1);
    if (name == QLatin1String("select")) {
        state.select(value);
    } else if (name == QLatin1String("add")) {
        state.addDocument(documentNamed(state.documents(), value));
    } else if (name == QLatin1String("close")) {
        // Looks among the open documents only, so closing one that has no tab throws, whereas
        // "add" looks in the full list.
        state.closeDocument(documentNamed(state.openDocuments(), value));
    } else if (name == QLatin1String("drag")) {
        const QString dragged = value.section(QLatin1Char(':'), 0, 0);
        const QString target = value.section(QLatin1Char(':'), 1);
        // A refused move is printed and the run goes on; only an id that isn't open ends it.
        if (!state.moveDocumentTab(documentNamed(state.openDocuments(), dragged),
                                   documentNamed(state.openDocuments(), target)))
            ZarnTool::printJsonLine({{"step", str(step)}, {"refused", true}});
    } else if (name == QLatin1String("sidebar")) {
        state.setSidebarQuery(value);
    } else if (name == QLatin1String("reload")) {
        state.tick();
        // Waits at most 5 s for the refresh and goes on either way, without an error.
        settleFor(5000, [&state] { return !state.refreshing(); });
    } else {
        throw ZarnError(QStringLiteral("Unbekannter Schritt „%1“.").arg(step));
    }
}

// "fx,fy" fractions, or none.
std::optional<QPointF> fractionPoint(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // "0.5,0.25" gives a point; "0.5" and "a,1" give none. The decimal sign is a dot, since the
    // comma separates the two numbers. Only the form is checked here, not whether a value lies
    // between 0 and 1.
    if (parts.size() != 2)
        return std::nullopt;
    bool okX = false;
    bool okY = false;
    const QPointF point(parts[0].trimmed().toDouble(&okX), parts[1].trimmed().toDouble(&okY));
    return okX && okY ? std::optional(point) : std::nullopt;
}

// The points of a markup step: "fx1,fy1:fx2,fy2" or "fx,fy", on a page "p:" before them.
struct MarkupStepPoints {
    // Counted from 1. Steps on an area name no page and keep this value.
    int page = 1;
    QList<QPointF> points;
};

// The step's name sets the form: a "-page" ending wants a page first, a "drag" beginning wants two
// points instead of one. "drag-page" with "2:0.1,0.1:0.5,0.5" gives page 2 and two points;
// "click-area" with "0.5,0.5" gives page 1 and one point.
MarkupStepPoints markupStepPoints(const ProbeStep& step)
{
    const bool onPage = step.name.endsWith(QLatin1String("-page"));
    const bool drag = step.name.startsWith(QLatin1String("drag"));
    QStringList parts = step.value.split(QLatin1Char(':'));
    MarkupStepPoints result;
    bool ok = true;
    // The page is taken off the list, so the loop and the count below see only points.
    if (onPage && !parts.isEmpty())
        result.page = parts.takeFirst().toInt(&ok);
    for (const QString& part : parts)
        if (const std::optional<QPointF> point = fractionPoint(part))
            result.points << *point;
    // The last comparison catches malformed parts, which the loop skips silently:
    // "0.1,0.1:x:0.5,0.5" yields the two points a drag needs, but from three parts, and is
    // refused.
    if (!ok || result.page < 1 || result.points.size() != (drag ? 2 : 1) || parts.size() != result.points.size())
        throw ZarnError(QStringLiteral("Der Schritt --%1 erwartet %2, nicht „%3“.")
                            .arg(step.name,
                                 QLatin1String(onPage ? (drag ? "„Seite:fx1,fy1:fx2,fy2“" : "„Seite:fx,fy“")
                                                      : (drag ? "„fx1,fy1:fx2,fy2“" : "„fx,fy“")),
                                 step.value));
    return result;
}

void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& global, Qt::MouseButtons buttons)
{
    // A move carries no button of its own; the held button shows only in "buttons". sendEvent
    // delivers before it returns, so the event can live on the stack.
    QMouseEvent event(type, widget->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A press, moves in even steps and the release, or a tap, at screen positions.
void pointerAt(QWidget* widget, const QList<QPointF>& globals)
{
    // Needs at least one position. With a single one, press and release fall on the same spot.
    sendMouse(widget, QEvent::MouseButtonPress, globals.first(), Qt::LeftButton);
    if (globals.size() == 2) {
        constexpr int steps = 12;
        // Starts at 1 because the press already stands at the start, and the last move lands
        // exactly on the target: from x = 100 to 220 the moves go 110, 120 and so on up to 220.
        for (int i = 1; i <= steps; ++i)
            sendMouse(widget, QEvent::MouseMove, globals[0] + (globals[1] - globals[0]) * i / steps, Qt::LeftButton);
    }
    sendMouse(widget, QEvent::MouseButtonRelease, globals.last(), Qt::NoButton);
}

// Throws instead of returning null, so callers use the result untested. They call it while the
// step is being looked up, before its action exists.
RevisionCompareDialog* requireCompare(PreviewWorkspaceDialog& dialog)
{
    RevisionCompareDialog* compare = dialog.compareDialog();
    if (!compare)
        throw ZarnError(QStringLiteral("Es ist kein Vergleich offen."));
    return compare;
}

// The dock's and the revision compare's own operations.
std::optional<std::function<void()>> compareStep(PreviewWorkspaceDialog& dialog, const ProbeStep& step)
{
    // Wrong values are refused here, at lookup, while the returned action runs later. That is why
    // the actions hold QPointers and do nothing once their window has gone.
    const QString name = step.value.section(QLatin1Char(':'), 0, 0);
    const QString value = step.value.section(QLatin1Char(':'), 1);
    QPointer<PreviewWorkspaceDialog> shown(&dialog);
    if (name == u"dock")
        return [shown, value] {
            if (!shown)
                return;
            shown->state().setShowProjectDock(true);
            shown->state().chooseDockSection(value);
        };
    if (name == u"compare")
        return [shown] {
            // With no document selected the step does nothing and reports no error.
            if (shown && shown->state().selected())
                shown->state().showRevisionCompare(*shown->state().selected());
        };
    if (name == u"compareMode") {
        // Checked first, so the choice in the action has just two cases: anything but "overlay" is
        // "side".
        if (value != u"side" && value != u"overlay")
            throw ZarnError(QStringLiteral("compareMode erwartet side oder overlay."));
        RevisionCompareDialog* compare = requireCompare(dialog);
        return [compare = QPointer(compare), value] {
            if (compare)
                compare->setMode(value == u"overlay" ? DocumentRevisionCompare::Mode::overlay
                                                     : DocumentRevisionCompare::Mode::side);
        };
    }
    // compareWith: the earlier revision by its id or version number.
    RevisionCompareDialog* compare = requireCompare(dialog);
    // Every name not handled above ends up here, so a new operation needs its own branch before
    // this point as well as an entry in the list showWorkspace passes to parse.
    const QList<DocumentRevision>& revisions = compare->compare().document().revisions;
    // The last revision is left out, as none follows it to be compared with: of three, only
    // indexes 0 and 1 can match. The action keeps the index rather than a reference into the list.
    for (qsizetype i = 0; i + 1 < revisions.size(); ++i)
        if (revisions[i].id == value || QString::number(revisions[i].version) == value)
            return [compare = QPointer(compare), i] {
                if (compare)
                    compare->chooseEarlier(int(i));
            };
    throw ZarnError(QStringLiteral("compareWith: die frühere Version „%1“ gibt es nicht.").arg(value));
}

// Turns a step into an action to run later, or gives nullopt for a step it doesn't know. What can
// be checked now throws now; sizes and positions are read only when the action runs.
std::optional<std::function<void()>> workspaceStep(PreviewWorkspaceDialog& dialog, const ProbeStep& step)
{
    if (step.name == u"dump" && step.value == u"documents.workspace")
        return [&dialog] {
            ZarnTool::printJsonLine(
                {{"dump", "documents.workspace"}, {"state", dialog.state().describe(dialog.workAreaWidth())}});
        };
    if (step.name == u"dump" && step.value == u"documents.dock")
        return [shown = QPointer(&dialog)] {
            if (shown)
                ZarnTool::printJsonLine({{"dump", "documents.dock"}, {"dock", shown->projectDock()->describe()}});
        };
    if (step.name == u"dump" && step.value == u"documents.compare")
        return [shown = QPointer(&dialog)] {
            // A dump without an open compare prints null, whereas the compareMode and compareWith
            // operations throw in that case.
            RevisionCompareDialog* compare = shown ? shown->compareDialog() : nullptr;
            ZarnTool::printJsonLine(
                {{"dump", "documents.compare"}, {"compare", compare ? compare->describe() : ordered_json(nullptr)}});
        };
    if (step.name == u"op")
        return compareStep(dialog, step);
    if (step.name == u"drag-area" || step.name == u"click-area") {
        // The points are parsed before the view is looked up, so a malformed step is reported as
        // such even when there is no markup area.
        const MarkupStepPoints at = markupStepPoints(step);
        ImageMarkupView* view = dialog.imageMarkupView();
        if (!view)
            throw ZarnError(QStringLiteral("Die Vorschau hat keinen Markup-Bereich (PDF oder noch nicht bereit)."));
        QWidget* input = view->inputLayer();
        if (!input->isVisible())
            throw ZarnError(QStringLiteral("Mit dem Werkzeug „Hand“ nimmt der Markup-Bereich keine Eingaben."));
        return [input = QPointer<QWidget>(input), at] {
            if (!input)
                return;
            // Fractions become screen positions at the moment of the action, from the size the
            // layer has then: 0.5,0.5 on 800 by 600 is 400,300 inside it.
            QList<QPointF> globals;
            for (const QPointF& f : at.points)
                globals << input->mapToGlobal(QPointF(f.x() * input->width(), f.y() * input->height()));
            pointerAt(input, globals);
        };
    }
    if (step.name == u"drag-page" || step.name == u"click-page") {
        const MarkupStepPoints at = markupStepPoints(step);
        PdfMarkupViewer* viewer = dialog.pdfMarkupViewer();
        // Readiness comes before the page check below, which relies on the page count. The lower
        // limit of 1 was already enforced by markupStepPoints.
        if (!viewer || !viewer->viewer()->isReady())
            throw ZarnError(QStringLiteral("Die Vorschau zeigt kein bereites PDF."));
        if (at.page > viewer->viewer()->pageCount())
            throw ZarnError(QStringLiteral("Das PDF hat keine Seite %1.").arg(at.page));
        return [viewer = QPointer<PdfMarkupViewer>(viewer), at] {
            if (!viewer)
                return;
            // Moved at once; no wait here, the next step is already queued.
            viewer->viewer()->goToPage(at.page, 0);
            QList<QPointF> globals;
            for (const QPointF& f : at.points)
                if (const std::optional<QPointF> global = viewer->globalOf(PdfMarkupPoint{at.page, f}))
                    globals << *global;
            // All or nothing: if only one end of a drag could be mapped, pointerAt would take the
            // single position for a tap.
            if (globals.size() == at.points.size())
                pointerAt(viewer->viewer(), globals);
        };
    }
    return std::nullopt;
}

// True while the marked preview waits for its PDF or a read.
bool workspaceLoading(const PreviewWorkspaceDialog& dialog)
{
    // A PDF viewer decides alone. A load error counts as finished, or a file that can't be loaded
    // would keep the steps waiting.
    if (PdfMarkupViewer* viewer = dialog.pdfMarkupViewer())
        return !viewer->viewer()->isReady() && viewer->viewer()->loadError().isEmpty();
    for (const QWidget* child : dialog.findChildren<QWidget*>())
        if (child->isVisible() &&
            child->property(DocumentPreviews::kindProperty).toString() == QLatin1String("loading"))
            return true;
    return false;
}

// Until the records' sync (and the saves that follow it) has ended, 20 s at most.
void settleSync()
{
    DocumentIssueSync& sync = DocumentWorkspaceStore::instance().issueSync();
    QElapsedTimer timer;
    timer.start();
    // Counts idle readings in a row, about 60 ms apart. One reading of running sets it back to 0,
    // so a short pause between a sync and the work that follows isn't taken for the end. Reaching
    // the time limit isn't an error.
    int idle = 0;
    while (idle < 3 && timer.elapsed() < 20000) {
        settleFor(60);
        idle = sync.running() ? 0 : idle + 1;
    }
}

// The records' sync over the stored files, as a workspace runs it when it opens: every record of
// every project; the outcome of the project's records.
ordered_json syncRecords(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    DocumentWorkspaceStore& store = DocumentWorkspaceStore::instance();
    // Stops before anything is requested when the stored files can't be read.
    if (!store.reloadNow())
        throw ZarnError(QStringLiteral("Die Dokumentdateien sind unlesbar; es wurde nichts abgeglichen."));
    // Maps revision ids to version numbers. The documents aren't filtered by project or trash,
    // because the sync covers records of all projects.
    DocumentIssueSync::Labels labels;
    const ShellWorkspace data = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    for (const ordered_json& entry : data.documents)
        for (const DocumentRevision& revision : ManagedDocument::fromJson(entry).revisions)
            labels.versions.insert(revision.id, revision.version);
    bool done = false;
    DocumentIssueSync& sync = store.issueSync();
    sync.request(labels, [&done] { done = true; });
    // Events must keep running for the callback to arrive. The flag is tested again afterwards,
    // since a timeout returns the same way.
    settleFor(60000, [&done] { return done; });
    if (!done)
        throw ZarnError(QStringLiteral("Der Abgleich ist nach 60 s nicht fertig."));
    ordered_json records = ordered_json::array();
    for (const DocumentIssueSync::Outcome& outcome : sync.lastOutcomes()) {
        // Outcomes of other projects, and those whose record no longer exists, are dropped.
        const DocumentWorkspaceRecord* record = store.record(outcome.id);
        if (!record || record->projectId != projectId)
            continue;
        records.push_back({{"id", str(outcome.id)},
                           {"kind", str(outcome.kind)},
                           {"number", outcome.number},
                           {"coreIssueId", str(outcome.coreIssueId)},
                           {"error", outcome.error.isEmpty() ? ordered_json(nullptr) : str(outcome.error)}});
    }
    return {{"project", str(projectId)}, {"records", std::move(records)}};
}

// Options of the workspace command alone; the other commands get their list in
// probeDocumentsWorkspace.
const QStringList workspaceOptions{QStringLiteral("project"), QStringLiteral("document"), QStringLiteral("theme"),
                                   QStringLiteral("shot")};

// Opens the workspace on one document, runs all tab steps, then all steps given as options,
// whatever their mix on the command line. It then waits for the sync, describes the result and
// deletes the dialog.
ordered_json showWorkspace(const QStringList& arguments)
{
    // The tab steps ("select:<id>") come as plain words, the rest as options and steps.
    QStringList words;
    QStringList tabSteps;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // An option takes the next word as its value, whatever that is. "--theme dark select:a
        // --op compare" leaves four words for the parser and "select:a" as a tab step. An option
        // at the very end is passed on without a value.
        if (arguments[i].startsWith(QLatin1String("--"))) {
            words << arguments[i];
            if (i + 1 < arguments.size())
                words << arguments[++i];
        } else {
            tabSteps << arguments[i];
        }
    }
    const QSize size = ProbeStepCall::takeLeadingSize(words, workspaceOptions, QSize(1024, 700));
    const ProbeStepCall call = ProbeStepCall::parse(words, workspaceOptions,
                                                    {QStringLiteral("dock"), QStringLiteral("compare"),
                                                     QStringLiteral("compareWith"), QStringLiteral("compareMode")});
    const auto required = [&call](const char* name) {
        const std::optional<QString> value = call.option(QLatin1String(name));
        if (!value)
            throw ZarnError(QStringLiteral("Die Option --%1 fehlt.").arg(QLatin1String(name)));
        return *value;
    };
    const QString projectId = required("project");
    const QString documentId = required("document");
    // Applied before the dialog is created, so its widgets are built under the chosen theme.
    probeApplyTheme(call.darkTheme());
    const ShellWorkspace data = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    const ProjectInfo& project = probeProject(data, projectId);
    QList<ManagedDocument> documents;
    for (const ordered_json& entry : data.documents) {
        const ManagedDocument document = ManagedDocument::fromJson(entry);
        // The document asked for is later looked up in this filtered list, so one that is in the
        // trash, belongs to another project or has no current revision is reported as not in the
        // list.
        if (document.projectId == projectId && !document.inTrash() && document.currentRevision())
            documents.append(document);
    }
    // German collation puts "Ä" beside "A" instead of after "Z". The stable sort keeps equal
    // titles in their stored order.
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    std::stable_sort(documents.begin(), documents.end(),
                     [&collator](const ManagedDocument& a, const ManagedDocument& b) {
                         return collator.compare(a.title, b.title) < 0;
                     });
    // What the workspace hands to the program's side is printed as it happens.
    const FileOpener::Override opener([](const QString& path, QString*) {
        // The handler only prints the path; its true answer reports the file as opened.
        ZarnTool::printJsonLine({{"opened", str(path)}});
        return true;
    });
    // The inputs hold just its address. Being a local here, it is still alive when the dialog is
    // deleted further down.
    DocumentWorkspaceController controller;
    PreviewWorkspaceInputs inputs;
    inputs.document = documentNamed(documents, documentId);
    inputs.projectLabel = project.number + QStringLiteral(" · ") + project.name;
    inputs.documents = documents;
    inputs.controller = &controller;
    inputs.onDownload = [](const ManagedDocument& document) {
        ZarnTool::printJsonLine({{"download", str(document.id)}});
    };
    QPointer<PreviewWorkspaceDialog> dialog = new PreviewWorkspaceDialog(std::move(inputs));
    // Used for the connections only. Later code goes through the QPointer, because the dialog can
    // disappear while events run between steps.
    PreviewWorkspaceState& state = dialog->state();
    QObject::connect(&state, &PreviewWorkspaceState::compareRequested, [](const ManagedDocument& document) {
        ZarnTool::printJsonLine({{"compare", str(document.id)}});
    });
    QObject::connect(&state, &PreviewWorkspaceState::saveFailed, [](const QString& message) {
        ZarnTool::printJsonLine({{"saveFailed", str(message)}});
    });
    // The run's end closes modal windows: only the workspace's own dialogs are modal here.
    dialog->setWindowModality(Qt::NonModal);
    dialog->resize(size);
    dialog->show();
    settleFor(200);
    for (const QString& step : tabSteps) {
        // Asked before each step, as an earlier one may have ended the workspace. The error names
        // the first step that could no longer run.
        if (!dialog || !dialog->state().isOpen())
            throw ZarnError(QStringLiteral("Der Arbeitsbereich ist geschlossen; „%1“ läuft nicht mehr.").arg(step));
        runWorkspaceStep(dialog->state(), step);
        settleFor(30);
    }
    ordered_json result = ordered_json::object();
    // Counts the steps given, not those carried out: two tab steps and three option steps make 5.
    result["steps"] = tabSteps.size() + call.steps.size();
    if (dialog && !call.steps.isEmpty()) {
        // The runner reports its end through a callback, so this nested loop holds the function
        // here until then.
        QEventLoop loop;
        std::optional<QString> error;
        ProbeStepRunner runner(
            dialog, call.steps, [dialog] { return dialog && !workspaceLoading(*dialog); },
            [&](std::optional<QString> failed) {
                error = failed;
                loop.quit();
            });
        runner.setRoomSteps([dialog](const ProbeStep& step) -> std::optional<std::function<void()>> {
            if (!dialog)
                return std::nullopt;
            return workspaceStep(*dialog, step);
        });
        // The start is queued so that it happens inside exec(). If the runner finished before the
        // loop was running, its quit() would be lost and exec() would not return.
        QTimer::singleShot(0, &runner, [&runner] { runner.start(); });
        loop.exec();
        // Thrown only after the loop has ended, not from the callback, where it would pass through
        // Qt's event handling.
        if (error)
            throw ZarnError(*error);
    }
    // Comes before the state is described, so the result includes what the sync changed, and
    // before the dialog is deleted.
    settleSync();
    result["open"] = dialog && dialog->state().isOpen();
    if (dialog) {
        result["documents.workspace"] = dialog->state().describe(dialog->workAreaWidth());
        result["documents.dock"] = dialog->projectDock()->describe();
        if (const std::optional<QString> shot = call.option(QStringLiteral("shot"))) {
            if (!dialog->grab().save(*shot, "PNG"))
                throw ZarnError(QStringLiteral("Das Bild „%1“ wurde nicht geschrieben.").arg(*shot));
            result["shot"] = str(*shot);
        }
        delete dialog.data();
    }
    return result;
}

// Creates the document window from a payload file, sends it further documents and reports title,
// answers, documents and workspace. The window is held by a QPointer, since it may close while
// events run.
ordered_json runDetached(const ZarnToolArgs& args)
{
    const QString file = args.positional(1, QStringLiteral("<payload.json>"));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ ist nicht lesbar.").arg(file));
    const QString payload = QString::fromUtf8(in.readAll());
    probeApplyThemeOption(args);
    // Set before create, so that the shell has a way to build the window.
    ShellWindows::factory() = [](const QString& arguments) { return zarnOpenWindow(arguments); };
    QPointer<QWidget> window = ShellWindows::create(payload, true);
    const QSize size = args.option(QStringLiteral("size"))
                           ? ProbeStepCall::parseSize(*args.option(QStringLiteral("size")))
                           : QSize(1024, 700);
    window->resize(size);
    ShellWindows::show(window);
    settleFor(300);
    ordered_json answers = ordered_json::array();
    for (const QString& op : args.options(QStringLiteral("op"))) {
        // The prefix has five characters, which mid(5) below cuts off. A wrong prefix or bad JSON
        // ends the run.
        if (!op.startsWith(QLatin1String("send:")))
            throw ZarnError(QStringLiteral("--op kennt nur send:<Dokument-JSON>, nicht „%1“.").arg(op));
        const std::optional<ordered_json> document = ZarnJson::tryParse(op.mid(5).toUtf8());
        if (!document)
            throw ZarnError(QStringLiteral("send: erwartet JSON."));
        try {
            answers.push_back(ShellWindows::invoke(window, QStringLiteral("openDocument"), *document));
        } catch (const ZarnError& error) {
            // An error from the window becomes an answer of its own, so later sends still run and
            // the answers stay in the order of the options: three sends with the second failing
            // give three entries.
            answers.push_back({{"error", str(error.message())}});
        }
        settleFor(100);
    }
    // Fails both when the window has gone and when it doesn't contain the expected root.
    auto* root = window ? window->findChild<DetachedDocumentWorkspaceApp::Root*>() : nullptr;
    if (!root)
        throw ZarnError(QStringLiteral("Das Dokumentfenster ist nicht mehr geöffnet."));
    ordered_json result = ordered_json::object();
    result["title"] = str(window->windowTitle());
    result["answers"] = std::move(answers);
    ordered_json documents = ordered_json::array();
    for (const ManagedDocument& document : root->documents())
        documents.push_back({{"id", str(document.id)}, {"title", str(document.title)}});
    result["documents"] = std::move(documents);
    PreviewWorkspaceDialog* workspace = root->workspace();
    result["workspace"] = workspace ? workspace->state().describe(workspace->workAreaWidth()) : ordered_json(nullptr);
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        // Without a workspace the picture shows the whole window.
        QWidget* shown = workspace ? static_cast<QWidget*>(workspace) : window.data();
        saveShot(*shown, args, result);
    }
    // Last on purpose: the root lives inside the window, so everything read from it must already
    // be in the result.
    delete window.data();
    return result;
}

// Decodes a JSON list into markups and encodes them again, so the written file shows what survives
// the round trip. The count in the answer is that of the decoded markups.
ordered_json writeMarkups(const ZarnToolArgs& args)
{
    if (args.positional(1, QStringLiteral("<write>")) != QLatin1String("write"))
        throw ZarnError(QStringLiteral("markups kennt nur write <ein.json> <aus>."));
    const QString source = args.positional(2, QStringLiteral("<ein.json>"));
    const QString target = args.positional(3, QStringLiteral("<aus>"));
    const DocumentWorkspaceFiles::Read read = DocumentWorkspaceFiles::read(source);
    // The entries are used only after a successful read, so a bad source leaves the target
    // untouched.
    if (read.state != DocumentWorkspaceFiles::Read::State::read)
        throw ZarnError(QStringLiteral("„%1“ ist keine JSON-Liste von Objekten.").arg(source));
    const QList<DocumentMarkup> markups = DocumentMarkups::fromJsonList(read.entries);
    // Held in a named variable so that it lasts through the write until the function returns.
    const auto held = DocumentWorkspaceFiles::lock();
    DocumentWorkspaceFiles::writeEncoded(target, DocumentMarkups::encodeList(markups));
    return {{"markups", markups.size()}, {"file", str(target)}};
}

} // namespace

std::optional<ordered_json> probeDocumentsWorkspace(const QStringList& arguments)
{
    const QString command = arguments.value(0);
    // Other commands leave here before their arguments are parsed, so options this parser doesn't
    // know cause no error for them.
    if (command != QLatin1String("workspace") && command != QLatin1String("detached") &&
        command != QLatin1String("markups") && command != QLatin1String("sync"))
        return std::nullopt;
    // Gets the raw arguments, because it separates plain tab steps from options itself; the
    // remaining commands share the parse below.
    if (command == QLatin1String("workspace"))
        return showWorkspace(arguments);
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("document"), QStringLiteral("size"), QStringLiteral("theme"),
         QStringLiteral("dump"), QStringLiteral("shot"), QStringLiteral("op")},
        {});
    if (command == QLatin1String("detached"))
        return runDetached(args);
    if (command == QLatin1String("sync"))
        return syncRecords(args);
    // Only "markups" is left at this point. A command added to the test at the top without a
    // branch of its own would land here.
    return writeMarkups(args);
}

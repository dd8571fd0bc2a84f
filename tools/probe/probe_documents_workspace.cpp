// The document preview workspace step by step, the detached document window and the markups file.
#include "probe_theme.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/issues/document_workspace_files.h"
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "core/util/zarn_error.h"
#include "documents/detached_document_workspace_app.h"
#include "documents/workspace/preview_workspace_dialog.h"
#include "main.h"
#include "probe_steps.h"
#include "shell/shell_windows.h"
#include "shell/zarnova_shell.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <memory>

namespace {

using ZarnJson::str;

void settleFor(int milliseconds, const std::function<bool()>& done = {})
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done && done())
            return;
        QThread::msleep(5);
    } while (timer.elapsed() < milliseconds);
}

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
        if (!widget.grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild „%1“ wurde nicht geschrieben.").arg(*shot));
        result["shot"] = str(*shot);
    }
}

void runWorkspaceStep(PreviewWorkspaceState& state, const QString& step)
{
    const QString name = step.section(QLatin1Char(':'), 0, 0);
    const QString value = step.section(QLatin1Char(':'), 1);
    if (name == QLatin1String("select")) {
        state.select(value);
    } else if (name == QLatin1String("add")) {
        state.addDocument(documentNamed(state.documents(), value));
    } else if (name == QLatin1String("close")) {
        state.closeDocument(documentNamed(state.openDocuments(), value));
    } else if (name == QLatin1String("drag")) {
        const QString dragged = value.section(QLatin1Char(':'), 0, 0);
        const QString target = value.section(QLatin1Char(':'), 1);
        if (!state.moveDocumentTab(documentNamed(state.openDocuments(), dragged),
                                   documentNamed(state.openDocuments(), target)))
            ZarnTool::printJsonLine({{"step", str(step)}, {"refused", true}});
    } else if (name == QLatin1String("sidebar")) {
        state.setSidebarQuery(value);
    } else if (name == QLatin1String("reload")) {
        state.tick();
        settleFor(5000, [&state] { return !state.refreshing(); });
    } else {
        throw ZarnError(QStringLiteral("Unbekannter Schritt „%1“.").arg(step));
    }
}

ordered_json showWorkspace(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const QString documentId = args.requireOption(QStringLiteral("document"));
    probeApplyThemeOption(args);
    const ShellWorkspace data = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    const ProjectInfo& project = probeProject(data, projectId);
    QList<ManagedDocument> documents;
    for (const ordered_json& entry : data.documents) {
        const ManagedDocument document = ManagedDocument::fromJson(entry);
        if (document.projectId == projectId && !document.inTrash() && document.currentRevision())
            documents.append(document);
    }
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    std::stable_sort(documents.begin(), documents.end(),
                     [&collator](const ManagedDocument& a, const ManagedDocument& b) {
                         return collator.compare(a.title, b.title) < 0;
                     });
    DocumentWorkspaceController controller;
    PreviewWorkspaceInputs inputs;
    inputs.document = documentNamed(documents, documentId);
    inputs.projectLabel = project.number + QStringLiteral(" · ") + project.name;
    inputs.documents = documents;
    inputs.controller = &controller;
    QPointer<PreviewWorkspaceDialog> dialog = new PreviewWorkspaceDialog(std::move(inputs));
    const QSize size = args.option(QStringLiteral("size"))
                           ? ProbeStepCall::parseSize(*args.option(QStringLiteral("size")))
                           : QSize(1024, 700);
    dialog->resize(size);
    dialog->show();
    settleFor(200);
    ordered_json result = ordered_json::object();
    const QStringList steps = args.positional().mid(1);
    for (const QString& step : steps) {
        if (!dialog || !dialog->state().isOpen())
            throw ZarnError(QStringLiteral("Der Arbeitsbereich ist geschlossen; „%1“ läuft nicht mehr.").arg(step));
        runWorkspaceStep(dialog->state(), step);
        settleFor(30);
    }
    result["steps"] = steps.size();
    result["open"] = dialog && dialog->state().isOpen();
    if (dialog) {
        for (const QString& dump : args.options(QStringLiteral("dump"))) {
            if (dump != QLatin1String("documents.workspace"))
                throw ZarnError(QStringLiteral("--dump kennt nur documents.workspace."));
            result["documents.workspace"] = dialog->state().describe(dialog->workAreaWidth());
        }
        saveShot(*dialog, args, result);
        delete dialog.data();
    }
    return result;
}

ordered_json runDetached(const ZarnToolArgs& args)
{
    const QString file = args.positional(1, QStringLiteral("<payload.json>"));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ ist nicht lesbar.").arg(file));
    const QString payload = QString::fromUtf8(in.readAll());
    probeApplyThemeOption(args);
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
        if (!op.startsWith(QLatin1String("send:")))
            throw ZarnError(QStringLiteral("--op kennt nur send:<Dokument-JSON>, nicht „%1“.").arg(op));
        const std::optional<ordered_json> document = ZarnJson::tryParse(op.mid(5).toUtf8());
        if (!document)
            throw ZarnError(QStringLiteral("send: erwartet JSON."));
        try {
            answers.push_back(ShellWindows::invoke(window, QStringLiteral("openDocument"), *document));
        } catch (const ZarnError& error) {
            answers.push_back({{"error", str(error.message())}});
        }
        settleFor(100);
    }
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
        QWidget* shown = workspace ? static_cast<QWidget*>(workspace) : window.data();
        saveShot(*shown, args, result);
    }
    delete window.data();
    return result;
}

ordered_json writeMarkups(const ZarnToolArgs& args)
{
    if (args.positional(1, QStringLiteral("<write>")) != QLatin1String("write"))
        throw ZarnError(QStringLiteral("markups kennt nur write <ein.json> <aus>."));
    const QString source = args.positional(2, QStringLiteral("<ein.json>"));
    const QString target = args.positional(3, QStringLiteral("<aus>"));
    const DocumentWorkspaceFiles::Read read = DocumentWorkspaceFiles::read(source);
    if (read.state != DocumentWorkspaceFiles::Read::State::read)
        throw ZarnError(QStringLiteral("„%1“ ist keine JSON-Liste von Objekten.").arg(source));
    const QList<DocumentMarkup> markups = DocumentMarkups::fromJsonList(read.entries);
    const auto held = DocumentWorkspaceFiles::lock();
    DocumentWorkspaceFiles::writeEncoded(target, DocumentMarkups::encodeList(markups));
    return {{"markups", markups.size()}, {"file", str(target)}};
}

} // namespace

std::optional<ordered_json> probeDocumentsWorkspace(const QStringList& arguments)
{
    const QString command = arguments.value(0);
    if (command != QLatin1String("workspace") && command != QLatin1String("detached") &&
        command != QLatin1String("markups"))
        return std::nullopt;
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("document"), QStringLiteral("size"), QStringLiteral("theme"),
         QStringLiteral("dump"), QStringLiteral("shot"), QStringLiteral("op")},
        {});
    if (command == QLatin1String("workspace"))
        return showWorkspace(args);
    if (command == QLatin1String("detached"))
        return runDetached(args);
    return writeMarkups(args);
}

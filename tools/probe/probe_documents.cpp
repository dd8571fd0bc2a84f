// The document manager: seeding a project's documents, reading record lists, and the page driven
// step by step.
#include "probe_steps.h"
#include "probe_theme.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/documents/document_records.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "documents/document_manager_page.h"
#include "modules.h"
#include "shell/zarnova_shell.h"
#include "support/pdf_fixture.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

namespace {

using ZarnJson::str;

QString documentsStore(const QString& projectId)
{
    return QFileInfo(ZarnovaShellState::workspaceFile()).absolutePath() + QStringLiteral("/probe-seed/") + projectId;
}

ordered_json seedDocuments(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const QString folderId =
        args.option(QStringLiteral("folder")).value_or(QStringLiteral("system:") + projectId + QStringLiteral(":01"));
    const int folderCount = args.intOption(QStringLiteral("folders")).value_or(0);
    const int documentCount = args.intOption(QStringLiteral("documents")).value_or(0);
    const int trashCount = args.intOption(QStringLiteral("trash")).value_or(0);
    const QString file = ZarnovaShellState::workspaceFile();
    ShellWorkspace data = loadProbeWorkspace(file);
    probeProject(data, projectId);
    ZarnWorkspace workspace;
    workspace.replace(data);
    workspace.syncSystemDocumentFolders();

    QStringList files;
    if (const std::optional<QString> dir = args.option(QStringLiteral("files"))) {
        for (const QFileInfo& info : QDir(*dir).entryInfoList(QDir::Files, QDir::Name))
            files << info.absoluteFilePath();
        if (files.isEmpty())
            throw ZarnError(QStringLiteral("Im Ordner „%1“ liegen keine Dateien.").arg(*dir));
    }
    QString seedPdf;
    if (files.isEmpty() && documentCount + trashCount > 0) {
        QDir().mkpath(documentsStore(projectId));
        seedPdf = documentsStore(projectId) + QStringLiteral("/seed.pdf");
        ZarnPdfFixture::write(seedPdf, {{QSizeF(595, 842), [](QPainter& p) {
                                             p.drawText(QPointF(60, 80), QStringLiteral("Dokument"));
                                         }}});
    }

    QStringList folderIds;
    for (int i = 0; i < folderCount; ++i) {
        DocumentFolder folder;
        folder.id = QStringLiteral("folder_") + QString::number(ZarnIdFactory::uniqueMicros());
        folder.projectId = projectId;
        folder.parentId = i % 3 == 0 || folderIds.isEmpty() ? std::optional<QString>(folderId)
                                                            : std::optional<QString>(folderIds.last());
        folder.name = QStringLiteral("Ordner %1").arg(i + 1, 3, 10, QLatin1Char('0'));
        folder.sortOrder = 1000 + i;
        workspace.addDocumentFolder(folder);
        folderIds << folder.id;
    }
    if (args.flag(QStringLiteral("cycle"))) {
        for (const auto& [id, parent] : {std::pair{QStringLiteral("cycle-a"), QStringLiteral("cycle-b")},
                                         std::pair{QStringLiteral("cycle-b"), QStringLiteral("cycle-a")}}) {
            DocumentFolder folder;
            folder.id = id;
            folder.projectId = projectId;
            folder.parentId = parent;
            folder.name = id;
            folder.sortOrder = 2000;
            workspace.addDocumentFolder(folder);
        }
    }
    const QStringList statuses{QStringLiteral("Entwurf"), QStringLiteral("Zur Prüfung"), QStringLiteral("Freigegeben"),
                               QStringLiteral("Aktuell"), QStringLiteral("Archiv")};
    for (int i = 0; i < documentCount + trashCount; ++i) {
        const QString path = files.isEmpty() ? seedPdf : files[i % files.size()];
        const QFileInfo info(path);
        DocumentRevision revision{QStringLiteral("docrev_") + QString::number(ZarnIdFactory::uniqueMicros()),
                                  1,
                                  info.fileName(),
                                  info.absoluteFilePath(),
                                  info.size(),
                                  DocumentStamp::now()};
        const QString target = folderIds.isEmpty() ? folderId : folderIds[i % folderIds.size()];
        ManagedDocument document(QStringLiteral("document_") + QString::number(ZarnIdFactory::uniqueMicros()),
                                 projectId, target, QStringLiteral("Dokument %1").arg(i + 1, 4, 10, QLatin1Char('0')),
                                 {revision});
        document.status = statuses[i % statuses.size()];
        if (i >= documentCount)
            document.deletedAt = DocumentStamp::now();
        workspace.addDocument(document);
    }
    storeProbeWorkspace(workspace.data(), file);
    return {{"project", str(projectId)},
            {"folders", workspace.foldersOf(projectId).size()},
            {"documents", workspace.documentsOf(projectId).size()}};
}

ordered_json readRecords(const ZarnToolArgs& args)
{
    QFile file(args.positional(1, QStringLiteral("<list.json>")));
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(file.fileName()));
    const ordered_json list = ZarnJson::parse(file.readAll());
    if (!list.is_array())
        throw ZarnError(QStringLiteral("Die Datei enthält keine Liste."));
    ordered_json written = ordered_json::array();
    for (const ordered_json& entry : list)
        written.push_back(entry.contains("parentId") || entry.contains("isSystem") || entry.contains("sortOrder")
                              ? DocumentFolder::fromJson(entry).toJson()
                              : ManagedDocument::fromJson(entry).toJson());
    return written;
}

// Waits until every save asked for so far has ended.
void settleSaves(ZarnWorkspace& workspace)
{
    QEventLoop loop;
    bool done = false;
    workspace.saveChecked([&](bool) {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}

void runOp(DocumentManagerPage& page, const QString& op)
{
    const qsizetype colon = op.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? op : op.left(colon);
    const QString value = colon < 0 ? QString() : op.mid(colon + 1);
    DocumentManagerState& state = page.state();
    auto twoParts = [&value, &op] {
        const qsizetype at = value.lastIndexOf(QLatin1Char(':'));
        if (at < 0)
            throw ZarnError(QStringLiteral("„%1“ erwartet <Ordner>:<Wert>.").arg(op));
        return std::pair{value.left(at), value.mid(at + 1)};
    };
    if (name == QLatin1String("section")) {
        const QStringList names{QStringLiteral("all"), QStringLiteral("favorites"), QStringLiteral("recent"),
                                QStringLiteral("trash")};
        if (!names.contains(value))
            throw ZarnError(QStringLiteral("section: erwartet all, favorites, recent oder trash."));
        state.chooseSection(static_cast<DocumentSection>(names.indexOf(value)));
        page.rebuild();
    } else if (name == QLatin1String("folder")) {
        state.tapFolder(value);
        page.rebuild();
    } else if (name == QLatin1String("expand")) {
        state.toggleExpanded(value);
        page.rebuild();
    } else if (name == QLatin1String("search")) {
        state.searchText = value;
        page.rebuild();
    } else if (name == QLatin1String("sort")) {
        state.chooseSort(value);
        page.rebuild();
    } else if (name == QLatin1String("status")) {
        state.chooseStatus(value);
        page.rebuild();
    } else if (name == QLatin1String("view")) {
        state.chooseView(value);
        page.rebuild();
    } else if (name == QLatin1String("newFolder")) {
        page.createFolderNamed(value);
    } else if (name == QLatin1String("rename")) {
        const auto [id, text] = twoParts();
        page.renameFolderTo(id, text);
    } else if (name == QLatin1String("moveFolder")) {
        const auto [id, target] = twoParts();
        page.moveFolderTo(id, target == QLatin1String("top") ? std::nullopt : std::optional<QString>(target));
    } else if (name == QLatin1String("deleteFolder")) {
        page.deleteFolder(value);
    } else {
        throw ZarnError(QStringLiteral("Unbekannter Schritt „%1“.").arg(op));
    }
}

ordered_json showPage(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    probeApplyThemeOption(args);
    const QString file = ZarnovaShellState::workspaceFile();
    const ShellWorkspace data = loadProbeWorkspace(file);
    probeProject(data, projectId);
    ZarnovaShellState shell{ShellModules::standard()};
    shell.workspace().replace(data);
    shell.workspace().setActiveProject(projectId);
    shell.workspace().markLoaded();
    ordered_json messages = ordered_json::array();
    std::unique_ptr<QWidget> widget(shell.modules().page(shell, 8));
    auto* page = qobject_cast<DocumentManagerPage*>(widget.get());
    if (!page)
        throw ZarnError(QStringLiteral("Das Modul 8 zeigt keine Dokumentenseite."));
    const QSize size = args.option(QStringLiteral("size"))
                           ? ProbeStepCall::parseSize(*args.option(QStringLiteral("size")))
                           : QSize(1024, 700);
    widget->resize(size);
    widget->show();
    QCoreApplication::processEvents();
    const QStringList ops = args.positional().mid(1);
    for (const QString& op : ops) {
        runOp(*page, op);
        settleSaves(shell.workspace());
        QCoreApplication::processEvents();
    }
    ordered_json result = ordered_json::object();
    result["ops"] = ops.size();
    for (const QString& dump : args.options(QStringLiteral("dump"))) {
        if (dump != QLatin1String("documents.state"))
            throw ZarnError(QStringLiteral("--dump kennt nur documents.state."));
        result["documents.state"] = page->state().describe();
    }
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        if (!widget->grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild „%1“ wurde nicht geschrieben.").arg(*shot));
        result["shot"] = str(*shot);
    }
    return result;
}

ordered_json documents(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("folder"), QStringLiteral("folders"), QStringLiteral("documents"),
         QStringLiteral("trash"), QStringLiteral("files"), QStringLiteral("size"), QStringLiteral("theme"),
         QStringLiteral("dump"), QStringLiteral("shot")},
        {QStringLiteral("cycle")});
    const QString command = args.positional(0, QStringLiteral("<seed|records|show>"));
    if (command == QLatin1String("seed"))
        return seedDocuments(args);
    if (command == QLatin1String("records"))
        return readRecords(args);
    if (command == QLatin1String("show"))
        return showPage(args);
    throw ZarnError(QStringLiteral("Unbekannter Befehl „%1“.").arg(command));
}

} // namespace

QList<ZarnToolCommand> probeDocumentsCommands()
{
    return {
        {QStringLiteral("documents"),
         QStringLiteral("documents seed --project <id> [--folder <id>] [--folders <n>] [--documents <n>] [--trash <n>] "
                        "[--files <dir>] [--cycle] | records <list.json> | show --project <id> [--size <B>x<H>] "
                        "[--theme light|dark] [--dump documents.state] [--shot <png>] [<step>…] with the steps "
                        "section:<all|favorites|recent|trash>, folder:<id>, search:<text>, sort:<name>, "
                        "status:<name>, view:<name>, newFolder:<name>, rename:<id>:<name>, "
                        "moveFolder:<id>:<target|top>, deleteFolder:<id>, expand:<id>"),
         QStringLiteral("the document manager: seeded documents and folders, record lists, the page step by step"),
         documents},
    };
}

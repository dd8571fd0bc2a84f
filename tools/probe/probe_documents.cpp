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
#include "documents/detached_document_workspace_app.h"
#include "documents/document_manager_page.h"
#include "documents/workspace/preview_workspace_dialog.h"
#include "main.h"
#include "modules.h"
#include "shell/shell_windows.h"
#include "shell/zarnova_shell.h"
#include "support/pdf_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

// Each of these three looks at the raw arguments and returns nothing when the subcommand is not
// its own; documents() asks them in turn. They are declared outside the unnamed namespace on
// purpose of linkage: inside it they would name other functions, local to this file.
std::optional<ordered_json> probeDocumentsOffice(const QStringList& arguments);
std::optional<ordered_json> probeDocumentsPreview(const QStringList& arguments);
std::optional<ordered_json> probeDocumentsWorkspace(const QStringList& arguments);

namespace {

using ZarnJson::str;

// Prints the further windows that show while the steps run.
struct ProbeWindowWatch : QObject {
    // A filter on the application object sees the events of the widgets in the process, so windows
    // that the page opens by itself are noticed without being known beforehand.
    ProbeWindowWatch() { qApp->installEventFilter(this); }
    ~ProbeWindowWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        probePrintShownWindow(watched, event, own);
        // False lets the event go on to its receiver; true would swallow it, and the window would
        // not get its own show event.
        return false;
    }
    // The page under test, handed to the printer along with the event. It is null until showPage()
    // has created the page, since the watch starts earlier.
    QWidget* own = nullptr;
};

// Only puts the path together, <workspace folder>/probe-seed/<project id>; the caller has to
// create the folder before it writes there.
QString documentsStore(const QString& projectId)
{
    return QFileInfo(ZarnovaShellState::workspaceFile()).absolutePath() + QStringLiteral("/probe-seed/") + projectId;
}

// Adds folders and documents to the stored workspace in one go: load, sync the system folders,
// create folders, spread documents over them, store once at the end. An error on the way leaves
// the stored workspace as it was, though the seed PDF may already be on disk.
ordered_json seedDocuments(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // For project "p1" the default is "system:p1:01". Ids of this form contain colons themselves,
    // which matters where the steps of "show" are split.
    const QString folderId =
        args.option(QStringLiteral("folder")).value_or(QStringLiteral("system:") + projectId + QStringLiteral(":01"));
    const int folderCount = args.intOption(QStringLiteral("folders")).value_or(0);
    const int documentCount = args.intOption(QStringLiteral("documents")).value_or(0);
    const int trashCount = args.intOption(QStringLiteral("trash")).value_or(0);
    const QString file = ZarnovaShellState::workspaceFile();
    ShellWorkspace data = loadProbeWorkspace(file);
    // The returned project is not used; the call is there to look the project up before anything
    // is created for it.
    probeProject(data, projectId);
    ZarnWorkspace workspace;
    workspace.replace(data);
    // Has to come before the new folders, because the default parent is one of the "system:" ids.
    workspace.syncSystemDocumentFolders();

    QStringList files;
    if (const std::optional<QString> dir = args.option(QStringLiteral("files"))) {
        // Sorted by name and without subfolders, so the same folder content gives each document
        // the same file in a repeated run.
        for (const QFileInfo& info : QDir(*dir).entryInfoList(QDir::Files, QDir::Name))
            files << info.absoluteFilePath();
        // An empty folder is an error, since going on would quietly fall back to the generated PDF
        // below.
        if (files.isEmpty())
            throw ZarnError(QStringLiteral("Im Ordner „%1“ liegen keine Dateien.").arg(*dir));
    }
    QString seedPdf;
    // Written only if no files were given and at least one document is wanted. All seeded
    // documents then share this single page; 595 x 842 points is A4 upright.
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
        // Builds chains of three levels: folders 1, 4 and 7 (i = 0, 3, 6) hang under the base
        // folder, and the others under the one created just before. Folder 2 thus lies in 1 and
        // folder 3 in 2.
        folder.parentId = i % 3 == 0 || folderIds.isEmpty() ? std::optional<QString>(folderId)
                                                            : std::optional<QString>(folderIds.last());
        folder.name = QStringLiteral("Ordner %1").arg(i + 1, 3, 10, QLatin1Char('0'));
        folder.sortOrder = 1000 + i;
        workspace.addDocumentFolder(folder);
        folderIds << folder.id;
    }
    if (args.flag(QStringLiteral("cycle"))) {
        // Two folders that name each other as parent. Neither leads up to a top folder, so code
        // that follows parentId without keeping track of where it has been would not come to an
        // end on them.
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
    // One loop makes both kinds: the first documentCount entries are live, the rest go to the
    // trash. With --documents 3 --trash 2 the names run from "Dokument 0001" to "Dokument 0005",
    // and the last two carry a deletion time.
    for (int i = 0; i < documentCount + trashCount; ++i) {
        // Files are reused in turn: with 3 files, documents 1 to 5 take files 1, 2, 3, 1, 2. The
        // same scheme spreads folders and statuses below.
        const QString path = files.isEmpty() ? seedPdf : files[i % files.size()];
        const QFileInfo info(path);
        // The revision refers to the file where it lies, by absolute path. Nothing is copied here,
        // so the file has to stay in place for the document to open later.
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
    // The counts are the totals of the project in the workspace, including what was there before
    // and the system folders, so they can exceed the numbers asked for.
    return {{"project", str(projectId)},
            {"folders", workspace.foldersOf(projectId).size()},
            {"documents", workspace.documentsOf(projectId).size()}};
}

// Reads each record of a list and writes it back, so that comparing input and output shows what
// the record types keep, drop or fill in. The workspace is not involved.
ordered_json readRecords(const ZarnToolArgs& args)
{
    QFile file(args.positional(1, QStringLiteral("<list.json>")));
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(file.fileName()));
    const ordered_json list = ZarnJson::parse(file.readAll());
    if (!list.is_array())
        throw ZarnError(QStringLiteral("Die Datei enthält keine Liste."));
    ordered_json written = ordered_json::array();
    // A record counts as a folder as soon as it has one of the three keys; {"id": "a",
    // "sortOrder": 3} is read as a folder. Anything without them is read as a document.
    for (const ordered_json& entry : list)
        written.push_back(entry.contains("parentId") || entry.contains("isSystem") || entry.contains("sortOrder")
                              ? DocumentFolder::fromJson(entry).toJson()
                              : ManagedDocument::fromJson(entry).toJson());
    return written;
}

// Waits until every save asked for so far has ended.
void settleSaves(ZarnWorkspace& workspace)
{
    // Asks for a save of its own and waits for its answer. Whether the save succeeded is not
    // looked at, so a failed one ends the wait too.
    QEventLoop loop;
    bool done = false;
    workspace.saveChecked([&](bool) {
        done = true;
        loop.quit();
    });
    // The answer may come before saveChecked() returns. quit() has no effect on a loop that is not
    // running yet, so entering it then would wait for a signal that has already passed; the flag
    // prevents this.
    if (!done)
        loop.exec();
}

// The dialog the page opened last and that is still shown.
QDialog* shownDialog()
{
    QDialog* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            found = dialog;
    return found;
}

// Like shownDialog(), but a missing dialog becomes an error that names the step, so callers can
// use the result without a null check.
QDialog* requireDialog(const QString& op)
{
    QDialog* dialog = shownDialog();
    if (!dialog)
        throw ZarnError(QStringLiteral("„%1“: es ist kein Dialog offen.").arg(op));
    return dialog;
}

// A button of the open dialog by its text, else an entry of its list.
void answerDialog(const QString& op, const QString& text)
{
    // Buttons go before list entries, so if both carry the same text the button is pressed. The
    // text has to match whole, including an "&" that marks a shortcut in the button's text.
    QDialog* dialog = requireDialog(op);
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == text) {
            // Returns right after the click, because the click may close the dialog and destroy
            // the buttons still waiting in this loop.
            button->click();
            return;
        }
    if (auto* list = dialog->findChild<QListWidget*>()) {
        const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
        if (!items.isEmpty()) {
            // Emits the signal itself instead of sending a mouse click, so it works wherever the
            // entry is scrolled to. Only what listens to itemClicked reacts; the list's current
            // row does not move. With equal texts the first entry is taken.
            emit list->itemClicked(items.front());
            return;
        }
    }
    throw ZarnError(QStringLiteral("„%1“: der Dialog „%2“ hat weder Knopf noch Eintrag „%3“.")
                        .arg(op, dialog->windowTitle(), text));
}

// Picks an entry of the open dialog by its position, counted from 0. A position outside the list
// is an error, as is a dialog without a list.
void chooseRow(const QString& op, int row)
{
    auto* list = requireDialog(op)->findChild<QListWidget*>();
    if (!list || row < 0 || row >= list->count())
        throw ZarnError(QStringLiteral("„%1“: diesen Eintrag gibt es nicht.").arg(op));
    emit list->itemClicked(list->item(row));
}

// A field of the open dialog by its object name.
void fillDialog(const QString& op, const QString& assignment)
{
    // Splits at the first "=", so the value may contain further ones: "title=a=b" puts "a=b" into
    // the field "title".
    const qsizetype at = assignment.indexOf(QLatin1Char('='));
    if (at < 0)
        throw ZarnError(QStringLiteral("„%1“ erwartet <objectName>=<Wert>.").arg(op));
    const QString name = assignment.left(at);
    const QString value = assignment.mid(at + 1);
    QWidget* field = requireDialog(op)->findChild<QWidget*>(name);
    // A name that is not found gives a null field, which fails all three casts and ends in the
    // error below. A combo box is accepted only if it already has an entry with this text;
    // otherwise it counts as no match and keeps its choice.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(value);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        text->setPlainText(value);
    else if (auto* box = qobject_cast<QComboBox*>(field); box && box->findText(value) >= 0)
        box->setCurrentIndex(box->findText(value));
    else
        throw ZarnError(QStringLiteral("„%1“: kein passendes Feld „%2“.").arg(op, name));
}

// Translates a folder id into its position in folderChoices(). The callers use that position in
// the folder dialog, so the dialog has to list the folders in this same order.
int folderRow(const DocumentManagerState& state, const QString& op, const QString& folderId)
{
    const QList<DocumentFolder> folders = state.folderChoices();
    for (qsizetype i = 0; i < folders.size(); ++i)
        if (folders[i].id == folderId)
            return int(i);
    throw ZarnError(QStringLiteral("„%1“: den Ordner „%2“ gibt es im Projekt nicht.").arg(op, folderId));
}

// Runs a document operation; the ones of the page itself go to runOp.
bool runDocumentOp(DocumentManagerPage& page, const QString& op, const QString& name, const QString& value)
{
    // Returns true when the step name was one of its own, and false to let runOp() go on looking.
    // An error inside a known step is thrown and does not lead to false.
    DocumentManagerState& state = page.state();
    // Returns a copy, so the document stays valid while the operation changes the list it was
    // found in. An unknown id fails here, before the operation starts.
    const auto document = [&state, &op](const QString& id) {
        const ManagedDocument* found = state.findDocument(id);
        if (!found)
            throw ZarnError(QStringLiteral("„%1“: das Dokument „%2“ gibt es nicht.").arg(op, id));
        return *found;
    };
    // Splits only at the first colon, so what follows may contain more:
    // "moveDocument:d1:system:p1:01" gives the id "d1" and the folder "system:p1:01". Steps that
    // take a single value use the unsplit one.
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    const QString id = colon < 0 ? value : value.left(colon);
    const QString rest = colon < 0 ? QString() : value.mid(colon + 1);
    if (name == QLatin1String("import")) {
        state.importDocuments();
    } else if (name == QLatin1String("addRevision")) {
        state.addRevision(document(id));
    } else if (name == QLatin1String("edit")) {
        state.editDocument(document(id));
    } else if (name == QLatin1String("favorite")) {
        state.toggleFavorite(document(id));
    } else if (name == QLatin1String("download")) {
        // Kept in a variable because the revision pointer below points into this copy and has to
        // stay valid until the download call.
        const ManagedDocument chosen = document(id);
        const DocumentRevision* revision = chosen.currentRevision();
        if (!rest.isEmpty()) {
            // Drops the current revision as the default once a version is named, so an unknown
            // version is reported and not replaced by the newest. "2" matches the version number
            // as well as a revision with that id.
            revision = nullptr;
            for (const DocumentRevision& candidate : chosen.revisions)
                if (candidate.id == rest || QString::number(candidate.version) == rest)
                    revision = &candidate;
        }
        if (!revision)
            throw ZarnError(QStringLiteral("„%1“: diese Version gibt es nicht.").arg(op));
        state.downloadRevision(chosen, *revision);
    } else if (name == QLatin1String("trash")) {
        state.moveToTrash(document(id));
    } else if (name == QLatin1String("restore")) {
        state.restoreDocument(document(id));
    } else if (name == QLatin1String("remove")) {
        state.deleteDocument(document(id));
    } else if (name == QLatin1String("moveDocument")) {
        const ManagedDocument chosen = document(id);
        // Looked up before the dialog opens, so an unknown folder fails without leaving a dialog
        // behind.
        const int row = folderRow(state, op, rest);
        state.moveDocument(chosen);
        // Answers the dialog straight away, which relies on moveDocument() returning while its
        // dialog is still open.
        chooseRow(op, row);
    } else if (name == QLatin1String("select")) {
        // Called only for its error on an unknown id; the selection itself works with the id.
        document(id);
        state.toggleSelected(id);
        page.rebuild();
    } else if (name == QLatin1String("batchStatus")) {
        state.batchStatus();
        // Without a value the dialog stays open, and a later "answer:" step can deal with it.
        // batchMove does the same.
        if (!value.isEmpty())
            answerDialog(op, value);
    } else if (name == QLatin1String("batchMove")) {
        // Takes the whole value as the folder id, since the part before the first colon would cut
        // "system:p1:01" down to "system".
        const bool choose = !value.isEmpty();
        const int row = choose ? folderRow(state, op, value) : 0;
        state.batchMove();
        if (choose)
            chooseRow(op, row);
    } else if (name == QLatin1String("batchTrash")) {
        state.batchTrash();
    } else if (name == QLatin1String("batchDownload")) {
        state.batchDownload();
    } else if (name == QLatin1String("menu")) {
        // "<id>:<value>": a document's or a plan's menu entry by its value.
        if (state.findDocument(id)) {
            // Documents come first; plans are searched only if no document has this id.
            page.runDocumentMenu(id, rest);
        } else {
            bool plan = false;
            for (const DocumentPlanReference& candidate : state.plans())
                plan = plan || candidate.planId == id;
            if (!plan)
                throw ZarnError(QStringLiteral("„%1“: es gibt weder Dokument noch Plan „%2“.").arg(op, id));
            page.runPlanMenu(id, rest);
        }
    } else if (name == QLatin1String("details")) {
        state.selectedDocument = document(id);
        page.rebuild();
    } else if (name == QLatin1String("history")) {
        page.showRevisionHistory(document(id));
    } else if (name == QLatin1String("preview")) {
        page.previewDocument(document(id));
    } else if (name == QLatin1String("answer")) {
        // Passes the unsplit value on, so a button text or field value may contain colons.
        answerDialog(op, value);
    } else if (name == QLatin1String("fill")) {
        fillDialog(op, value);
    } else {
        return false;
    }
    return true;
}

// Waits until the operations the steps started have ended (their saves included).
void settleOperations(DocumentManagerPage& page, ZarnWorkspace& workspace)
{
    QElapsedTimer clock;
    // Handles events until no operation is running, for at most 600000 ms, which is ten minutes;
    // after that the run ends with an error instead of hanging.
    clock.start();
    while (page.state().running() > 0 && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (page.state().running() > 0)
        throw ZarnError(QStringLiteral("Die Dokumentoperation endet nicht."));
    // Comes after the operations, because they may ask for a save as late as their end.
    settleSaves(workspace);
}

// Carries out one step of the form "<name>:<value>". The split at the first colon leaves later
// ones in the value, so "search:a:b" searches for "a:b"; a step without a colon has an empty
// value.
void runOp(DocumentManagerPage& page, const QString& op)
{
    const qsizetype colon = op.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? op : op.left(colon);
    const QString value = colon < 0 ? QString() : op.mid(colon + 1);
    DocumentManagerState& state = page.state();
    // Document steps are tried first, so a name handled there cannot be reached in the chain
    // below.
    if (runDocumentOp(page, op, name, value))
        return;
    // Splits at the last colon, unlike the other places, because the leading folder id may contain
    // colons: "rename:system:p1:01:Neu" gives "system:p1:01" and "Neu". The new name itself
    // therefore cannot contain one.
    auto twoParts = [&value, &op] {
        const qsizetype at = value.lastIndexOf(QLatin1Char(':'));
        if (at < 0)
            throw ZarnError(QStringLiteral("„%1“ erwartet <Ordner>:<Wert>.").arg(op));
        return std::pair{value.left(at), value.mid(at + 1)};
    };
    if (name == QLatin1String("section")) {
        // The position in this list is cast to DocumentSection, so "recent" becomes value 2. The
        // order has to follow that of the enum.
        const QStringList names{QStringLiteral("all"), QStringLiteral("favorites"), QStringLiteral("recent"),
                                QStringLiteral("trash")};
        if (!names.contains(value))
            throw ZarnError(QStringLiteral("section: erwartet all, favorites, recent oder trash."));
        state.chooseSection(static_cast<DocumentSection>(names.indexOf(value)));
        page.rebuild();
    } else if (name == QLatin1String("folder")) {
        state.tapFolder(value);
        // The state does not redraw the page here; each step that changes the state directly is
        // followed by a rebuild. The folder steps further down go through methods of the page
        // instead.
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
        // The word "top" stands for no parent at all, which moves the folder to the uppermost
        // level.
        page.moveFolderTo(id, target == QLatin1String("top") ? std::nullopt : std::optional<QString>(target));
    } else if (name == QLatin1String("deleteFolder")) {
        page.deleteFolder(value);
    } else {
        throw ZarnError(QStringLiteral("Unbekannter Schritt „%1“.").arg(op));
    }
}

// Builds the real page on the stored workspace and plays the steps one after the other, letting
// each come to rest before the next. Messages and open dialogs are gathered on the way; dumps,
// windows and pictures describe the state after the last step. Dialogs, window factory and message
// hooks have to be in place before the first step runs.
ordered_json showPage(const ZarnToolArgs& args, const QStringList& arguments)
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
    ProbeFileDialogs::install();
    // The answers of the file dialogs in the order given.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        // Goes through the raw arguments because the two options may be mixed, and their order
        // decides which dialog gets which answer. "|" separates the files of one answer:
        // "a.pdf|b.pdf" answers a single dialog with two files.
        if (arguments[i] == QLatin1String("--answer-file"))
            ProbeFileDialogs::answerNext(arguments[i + 1]);
        else if (arguments[i] == QLatin1String("--answer-files"))
            ProbeFileDialogs::answerNextFiles(arguments[i + 1].split(QLatin1Char('|'), Qt::SkipEmptyParts));
    }
    // Previews go to a further window of this process, as in the program; with --no-window it
    // cannot be made.
    if (args.flag(QStringLiteral("no-window")))
        ShellWindows::factory() = [](const QString&) -> QWidget* {
            // The error is intended: it is how the page learns that there is no further window,
            // upon which it shows the preview in place.
            throw ZarnError(QStringLiteral("kein Fenster in diesem Lauf"));
        };
    else
        ShellWindows::factory() = [](const QString& arguments) { return zarnOpenWindow(arguments); };
    ProbeWindowWatch windows;
    // Declared before the page, and so destroyed after it, because the message callbacks below
    // hold a reference to it.
    ordered_json messages = ordered_json::array();
    // Owned here and declared after the shell, so the page is destroyed before the shell it was
    // built on.
    std::unique_ptr<QWidget> widget(shell.modules().page(shell, 8));
    windows.own = widget.get();
    auto* page = qobject_cast<DocumentManagerPage*>(widget.get());
    // The page is found by its module number; the cast catches a module list in which 8 is
    // something else.
    if (!page)
        throw ZarnError(QStringLiteral("Das Modul 8 zeigt keine Dokumentenseite."));
    DocumentOperationHooks hooks = page->state().hooks();
    // Records each message and then passes it on to the hook that was there before, so the page
    // still shows it. The old hook is copied into the lambda before the assignment replaces it; it
    // may be empty, and calling an empty std::function throws.
    hooks.message = [&messages, shown = hooks.message](const QString& text, int milliseconds) {
        messages.push_back({{"text", str(text)}, {"ms", milliseconds}});
        if (shown)
            shown(text, milliseconds);
    };
    page->state().setHooks(std::move(hooks));
    // Messages sent through the shell are a second source and are marked "shell". Naming the page
    // as context ends the connection when the page is destroyed.
    QObject::connect(&shell, &ZarnovaShellState::snackMessage, page, [&messages](const QString& text) {
        messages.push_back({{"text", str(text)}, {"shell", true}});
    });
    const QSize size = args.option(QStringLiteral("size"))
                           ? ProbeStepCall::parseSize(*args.option(QStringLiteral("size")))
                           : QSize(1024, 700);
    widget->resize(size);
    widget->show();
    QCoreApplication::processEvents();
    // Positional 0 is the word "show"; what follows are the steps in the order typed.
    const QStringList ops = args.positional().mid(1);
    ordered_json dialogs = ordered_json::array();
    for (const QString& op : ops) {
        runOp(*page, op);
        QCoreApplication::processEvents();
        // Waits for operations and saves after each step, so the next one starts from a finished
        // state and not from one still changing.
        settleOperations(*page, shell.workspace());
        if (op.startsWith(QLatin1String("preview:"))) {
            // In place the workspace opens once the viewed document is stored.
            QElapsedTimer clock;
            clock.start();
            // Ends as soon as the preview is there in either form, in place or as a further
            // window. After 10 seconds it goes on without an error; the result then simply has no
            // "workspace" or "detached" entry.
            while (!page->workspace() && !shell.documentWindow && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents();
        // Notes a dialog that is still open after the step. One that stays open over three steps
        // is therefore listed three times, each time with the step just run.
        if (QDialog* dialog = shownDialog())
            dialogs.push_back({{"op", str(op)}, {"dialog", str(dialog->windowTitle())}});
    }
    ordered_json result = ordered_json::object();
    result["ops"] = ops.size();
    result["messages"] = std::move(messages);
    result["dialogs"] = std::move(dialogs);
    // --dump can be given more than once, and each name becomes a key of the result. The names are
    // checked only here, after the steps have run.
    for (const QString& dump : args.options(QStringLiteral("dump"))) {
        if (dump == QLatin1String("documents.state"))
            result["documents.state"] = page->state().describe();
        else if (dump == QLatin1String("documents.details"))
            result["documents.details"] = page->describeDetails();
        else if (dump == QLatin1String("documents.history"))
            result["documents.history"] = page->describeHistory();
        else
            throw ZarnError(QStringLiteral("--dump kennt documents.state, documents.details und documents.history."));
    }
    if (PreviewWorkspaceDialog* workspace = page->workspace())
        result["workspace"] = workspace->state().describe(workspace->workAreaWidth());
    if (QWidget* window = shell.documentWindow) {
        ordered_json detached = {{"title", str(window->windowTitle())}};
        // If the window holds no such root, only its title is reported. A root without a workspace
        // gives an explicit null, so the two cases can be told apart.
        if (auto* root = window->findChild<DetachedDocumentWorkspaceApp::Root*>()) {
            ordered_json ids = ordered_json::array();
            for (const ManagedDocument& document : root->documents())
                ids.push_back(str(document.id));
            detached["documents"] = std::move(ids);
            PreviewWorkspaceDialog* workspace = root->workspace();
            detached["workspace"] =
                workspace ? workspace->state().describe(workspace->workAreaWidth()) : ordered_json(nullptr);
        }
        result["detached"] = std::move(detached);
    }
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        // grab() draws only this widget and its children. Dialogs are windows of their own and do
        // not appear in it, hence the separate --dialog-shot.
        if (!widget->grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild „%1“ wurde nicht geschrieben.").arg(*shot));
        result["shot"] = str(*shot);
    }
    if (const std::optional<QString> shot = args.option(QStringLiteral("dialog-shot"))) {
        QDialog* dialog = shownDialog();
        // Having no open dialog is reported with the same error as a picture that could not be
        // saved.
        if (!dialog || !dialog->grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild „%1“ wurde nicht geschrieben.").arg(*shot));
        result["dialogShot"] = str(*shot);
    }
    return result;
}

ordered_json documents(const QStringList& arguments)
{
    // The three helpers come before the parse below, because their subcommands take options it
    // does not list, such as --limit-ms or --op. The first one that returns a result ends the
    // search.
    if (std::optional<ordered_json> office = probeDocumentsOffice(arguments))
        return std::move(*office);
    if (std::optional<ordered_json> preview = probeDocumentsPreview(arguments))
        return std::move(*preview);
    if (std::optional<ordered_json> workspace = probeDocumentsWorkspace(arguments))
        return std::move(*workspace);
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("folder"), QStringLiteral("folders"), QStringLiteral("documents"),
         QStringLiteral("trash"), QStringLiteral("files"), QStringLiteral("size"), QStringLiteral("theme"),
         QStringLiteral("dump"), QStringLiteral("shot"), QStringLiteral("dialog-shot"), QStringLiteral("answer-file"),
         QStringLiteral("answer-files")},
        {QStringLiteral("cycle"), QStringLiteral("no-window")});
    const QString command = args.positional(0, QStringLiteral("<seed|records|show>"));
    if (command == QLatin1String("seed"))
        return seedDocuments(args);
    if (command == QLatin1String("records"))
        return readRecords(args);
    // Hands over the raw arguments too, since the parsed form does not show how --answer-file and
    // --answer-files were interleaved.
    if (command == QLatin1String("show"))
        return showPage(args, arguments);
    throw ZarnError(QStringLiteral("Unbekannter Befehl „%1“.").arg(command));
}

} // namespace

// The step names in the usage text are written by hand and not derived from the code, so a step
// added to runDocumentOp() or runOp() has to be entered here as well.
QList<ZarnToolCommand> probeDocumentsCommands()
{
    return {
        {QStringLiteral("documents"),
         QStringLiteral(
             "documents seed --project <id> [--folder <id>] [--folders <n>] [--documents <n>] [--trash <n>] "
             "[--files <dir>] [--cycle] | records <list.json> | show --project <id> [--size <B>x<H>] "
             "[--theme light|dark] [--answer-file <path>] [--answer-files <a>|<b>|…] "
             "[--no-window] [--dump documents.state|documents.details|documents.history] [--shot <png>] "
             "[--dialog-shot <png>] [<step>…] with the steps "
             "section:<all|favorites|recent|trash>, folder:<id>, search:<text>, sort:<name>, "
             "status:<name>, view:<name>, newFolder:<name>, rename:<id>:<name>, "
             "moveFolder:<id>:<target|top>, deleteFolder:<id>, expand:<id>, import, addRevision:<id>, "
             "edit:<id>, favorite:<id>, download:<id>[:<version|revision id>], trash:<id>, "
             "restore:<id>, remove:<id>, moveDocument:<id>:<folder>, select:<id>, "
             "batchStatus[:<status>], batchMove[:<folder>], batchTrash, batchDownload, "
             "menu:<document or plan id>:<entry value>, details:<id>, history:<id>, preview:<id> (to the "
             "detached window, printed as {\"window\": <title>}; with --no-window in place), "
             "answer:<button or entry>, fill:<objectName>=<value> (the file dialogs take the "
             "--answer-file(s) in turn) | office-pdf <file> [--limit-ms <n>] | office-sheets <file> "
             "[--limit-ms <n>] | office-key <file> <ext> | office-view <file> [--simple <text>] "
             "[--op settle] [--dump documents.office] and the window steps (the Office previews through "
             "their cache; the Word or Excel view by the file's extension) | read docx|xlsx|csv <file> "
             "(the blocks, sheets or rows the readers take out, or the view's German error) | "
             "preview <file> [--size <B>x<H>] [--theme light|dark] [--op settle] "
             "[--dump documents.preview] and the window steps (the view the document manager shows for "
             "a revision of that file: kinds, texts, tabs, rows, columns) | "
             "workspace --project <id> --document <id> [--size <B>x<H>] [--theme light|dark] "
             "[--dump documents.workspace|documents.dock|documents.compare] [--op dock:<section>] [--op compare] "
             "[--op compareWith:<version|revision id>] [--op compareMode:<side|overlay>] [--shot <png>] "
             "[<step>…] with the steps select:<id>, add:<id>, "
             "close:<id>, drag:<id>:<target>, sidebar:<text>, reload, then the window steps with "
             "--press docws.<label>, --drag-area fx1,fy1:fx2,fy2 and --click-area fx,fy (fractions of the "
             "markup area), --drag-page p:fx1,fy1:fx2,fy2 and --click-page p:fx,fy (fractions of a PDF "
             "page) (the preview workspace: tabs, selection, sidebar rows, layout, dock width, markups "
             "shown, tool bar, active tool, draft, colour, drawer, dock and the selected document's records with their "
             "numbers; a pin: --press docws.Mangel --click-area fx,fy, then --type <title> and --button "
             "Speichern in the record dialog) | sync --project <id> (the records' sync into the project "
             "issues over the stored files: per record of the project id, kind, number, coreIssueId, "
             "error) | detached <payload.json> "
             "[--size <B>x<H>] [--op send:<document JSON>]… [--shot <png>] (the detached document "
             "window through the window facility) | markups write <in.json> <out> (the markups read "
             "strictly and written in the shared file layout)"),
         QStringLiteral("the document manager: seeded documents and folders, record lists, the page step by step, "
                        "the Office previews, the readers and the file previews"),
         documents},
    };
}

/*
 * Builds a page with a sidebar of sections and folders, a content column with search, filters and
 * an item view, and a details panel beside them. Widget signals change `m_state`, and a rebuild
 * then writes the state back into the widgets, so the widgets hold no truth of their own. Records
 * come in through the callbacks of `m_inputs`, and changes go back out through them, partly by way
 * of the hooks given to the state. The widgets have to exist before the first `reloadRecords`,
 * because that call ends in a full rebuild. Dialogs open without blocking and answer through
 * callbacks, so what they need is captured by value and the page mostly through a `QPointer`.
 */
#include "documents/document_manager_page.h"
#include "documents/document_details_panel.h"
#include "documents/document_items_view.h"
#include "documents/previews/document_preview.h"
#include "documents/workspace/preview_workspace_dialog.h"

#include "core/documents/document_cards.h"
#include "core/documents/document_markup_pdf.h"
#include "core/documents/document_workspace_controller.h"

#include "core/cloud/cloud_files.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_format.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int sidebarWidth = 286;
constexpr int messageMs = 4000;
// The role under which both cells of a tree row and the targets of the move dialog carry their
// folder id. An item without it reads back as an empty string, which `askMove` uses for the top
// level.
constexpr int folderIdRole = Qt::UserRole + 1;
constexpr int editDialogWidth = 520;

// Fills what depends on the record alone. `ticked` stays false, since it depends on the selection
// and is set by `rebuildContent`; that is what allows the result to be cached between reloads. The
// id gets a prefix that `recordId()` cuts off again: "doc:42" gives "42".
DocumentItemRow documentRow(const ManagedDocument& document)
{
    DocumentItemRow row;
    row.id = QStringLiteral("doc:") + document.id;
    row.kind = DocumentItemKind::document;
    row.name = document.title;
    row.detail = DocumentCards::rowLine(document);
    row.cardLine = DocumentCards::cardLine(document);
    const QString file = DocumentCards::currentFileName(document);
    row.icon = DocumentCards::fileIcon(file);
    // The path is set only if there is a current revision and its file name counts as a picture.
    // In other cases it stays empty and the row carries just the icon.
    if (const DocumentRevision* current = document.currentRevision(); current && DocumentCards::isPicture(file))
        row.picturePath = current->localPath;
    row.favorite = document.isFavorite;
    return row;
}

// The colour is read from the theme at the moment of the call, so a label keeps the colour it was
// built with until its style sheet is set again.
QString muted()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

QString folderIconName(DocumentFolderIcon icon)
{
    // There is no `default`, so a compiler that checks switches over enums can point out a new
    // enumerator. A value without its own case ends at the plain folder below.
    switch (icon) {
    case DocumentFolderIcon::level:
        return QStringLiteral("layers");
    case DocumentFolderIcon::building:
        return QStringLiteral("apartment");
    case DocumentFolderIcon::folder:
        break;
    }
    return QStringLiteral("folder");
}

// A dialog with one name field; the trimmed text, or nothing when cancelled.
void askName(QWidget* parent, const QString& title, const QString& initial, const QString& okLabel,
             const QString& objectName, std::function<void(const QString&)> accepted)
{
    // Lives on the heap and deletes itself on closing, because `open()` returns at once and this
    // function is finished long before the user answers. The name therefore arrives through
    // `accepted` and not as a return value.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(QStringLiteral("Ordnername"), dialog);
    auto* field = new QLineEdit(initial, dialog);
    field->setObjectName(objectName + QStringLiteral(".name"));
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(okLabel, QDialogButtonBox::AcceptRole);
    ok->setProperty("zarnKind", QStringLiteral("filled"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The fields can still be read here, as Qt defers the deletion of a closed dialog to the event
    // loop. An empty name is passed on as well; `createFolderNamed` and `renameFolderTo` stop when
    // the state gives them no folder for it. Cancelling calls nothing.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [field, accepted = std::move(accepted)] { accepted(field->text().trimmed()); });
    dialog->resize(360, dialog->sizeHint().height());
    dialog->open();
    field->setFocus();
}

QString megabytes(qint64 bytes)
{
    // Counts in units of 1024 × 1024 bytes: 1,572,864 bytes divided by 1,048,576 give 1.5 before
    // formatting.
    return ZarnFormat::number(double(bytes) / (1024.0 * 1024.0), 1) + QStringLiteral(" MB");
}

// The dialog's buttons: "Abbrechen" and, when given, the main one.
QDialogButtonBox* dialogButtons(QDialog* dialog, const QString& okLabel)
{
    // With an empty label the box has just the cancel button, and the dialog must be accepted from
    // elsewhere: in `askEntry` by a click on the list, in `writeArchiveInBackground` by the end of
    // the task.
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    if (!okLabel.isEmpty())
        buttons->addButton(okLabel, QDialogButtonBox::AcceptRole)->setProperty("zarnKind", QStringLiteral("filled"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// `m_state` is built from `m_inputs` after the parameter was moved into it. Members are
// initialised in the order of their declaration, so `m_inputs` has to be declared before
// `m_state`, and the parameter must not be read after the move.
DocumentManagerPage::DocumentManagerPage(DocumentManagerInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_state(m_inputs.projectId, m_inputs.projectLabel)
{
    setObjectName(QStringLiteral("documents.page"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    auto* divider = new QFrame(this);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    row->addWidget(divider);
    row->addWidget(buildContent(), 1);
    m_details = new DocumentDetailsPanel(this);
    // Closing clears the selection and not just the panel. Were it only hidden, the next
    // `rebuildDetails` would find the document still selected and show it again.
    m_details->onClose = [this] {
        m_state.selectedDocument.reset();
        rebuild();
    };
    m_details->onPreview = [this](const ManagedDocument& document) { previewDocument(document); };
    m_details->onDownload = [this](const ManagedDocument& document) {
        if (const DocumentRevision* current = document.currentRevision())
            m_state.downloadRevision(document, *current);
    };
    m_details->onHistory = [this](const ManagedDocument& document) { showRevisionHistory(document); };
    m_details->hide();
    row->addWidget(m_details);
    // A controller from the inputs is shared and keeps its owner. Without one the page creates its
    // own as a child, which goes away with the page. The workspace dialog and
    // `openIncomingDocument` use the same one.
    m_controller =
        m_inputs.workspaceController ? m_inputs.workspaceController.data() : new DocumentWorkspaceController(this);
    // Plans and the outer search text enter the state before the first rebuild, so the first list
    // already takes them into account.
    if (m_inputs.plans)
        m_state.setPlans(m_inputs.plans());
    if (m_inputs.searchQuery)
        m_state.setShellQuery(m_inputs.searchQuery());
    m_state.setHooks(operationHooks());
    m_previews = new DocumentPreviews(this);
    m_previews->setChanged([this] { rebuild(); });
    // Has to stay last: it runs a full rebuild, which writes to the sidebar, the content widgets
    // and the details panel, and it uses the thumbnails of the item view.
    reloadRecords();
}

DocumentManagerPage::~DocumentManagerPage() = default;

DocumentOperationHooks DocumentManagerPage::operationHooks()
{
    // Gathers what the state needs from outside: storage callbacks from the inputs, file dialogs,
    // the page's own dialogs and its background work. The hooks that come straight from `m_inputs`
    // can be empty functions if the host did not set them.
    DocumentOperationHooks hooks;
    hooks.documentAdded = m_inputs.onDocumentAdded;
    hooks.documentsAdded = m_inputs.onDocumentsAdded;
    hooks.documentChanged = m_inputs.onDocumentChanged;
    hooks.documentDeleted = m_inputs.onDocumentDeleted;
    hooks.pickFiles = [](const FileDialogRequest& request) {
        return FileDialogService::instance()->pickFiles(request);
    };
    hooks.saveFile = [](const FileDialogRequest& request) { return FileDialogService::instance()->saveFile(request); };
    // Also the way by which `resolveMarkupPdf` gets at files, since it takes this hook back out of
    // the state.
    hooks.ensureLocal = [](const QString& path, std::function<void(bool)> done) {
        CloudFiles().ensureLocal(path, std::move(done));
    };
    // The hooks that call back into the page hold this guarded pointer, not `this`. If the page is
    // gone when one runs, the request is dropped and its `done` or `accepted` callback is not
    // called.
    QPointer<DocumentManagerPage> page(this);
    hooks.askEdit = [page](const ManagedDocument& document,
                           std::function<void(const DocumentOperations::DocumentEdit&)> accepted) {
        if (page)
            page->askEditDocument(document, std::move(accepted));
    };
    hooks.confirmRemove = [page](std::function<void()> accepted) {
        if (page)
            page->askRemoveDocument(std::move(accepted));
    };
    hooks.pickEntry = [page](const QString& title, const QStringList& entries, std::function<void(int)> chosen) {
        if (page)
            page->askEntry(title, entries, std::move(chosen));
    };
    hooks.copyFile = [page](const QString& source, const QString& target, std::function<void(QString)> done) {
        if (page)
            page->copyInBackground(source, target, std::move(done));
    };
    hooks.writeArchive = [page](const QString& target, const QList<DocumentArchive::Entry>& entries,
                                std::function<void(QString)> done) {
        if (page)
            page->writeArchiveInBackground(target, entries, std::move(done));
    };
    hooks.message = m_inputs.showMessage;
    hooks.rebuild = [page] {
        if (page)
            page->rebuild();
    };
    hooks.dialogParent = this;
    return hooks;
}

void DocumentManagerPage::copyInBackground(const QString& source, const QString& target,
                                           std::function<void(QString)> done)
{
    // The outcome is told by a string: empty for success, otherwise the text of the error. The
    // paths are captured by value, because the copying goes on after this method has returned.
    // `writeArchiveInBackground` follows the same convention.
    ZarnTask::run(
        this,
        [source, target] {
            QString error;
            // The failure travels as an exception, which the task hands to the error callback,
            // where it is turned into text. A failure without a text of its own gets a general one
            // here.
            if (!ZarnPlatform::copyFileAtomically(source, target, &error))
                throw ZarnError(error.isEmpty() ? QStringLiteral("Die Datei konnte nicht kopiert werden.") : error);
        },
        [done] { done({}); }, [done](std::exception_ptr error) { done(ErrorLog::describe(error)); });
}

void DocumentManagerPage::writeArchiveInBackground(const QString& target, const QList<DocumentArchive::Entry>& entries,
                                                   std::function<void(QString)> done)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("documents.archive.dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Ausgewählte Dokumente speichern"));
    auto* layout = new QVBoxLayout(dialog);
    auto* status = new QLabel(QStringLiteral("ZIP-Archiv wird geschrieben …"), dialog);
    status->setObjectName(QStringLiteral("documents.archive.status"));
    layout->addWidget(status);
    auto* bar = new QProgressBar(dialog);
    // A scale of thousandths, so that byte counts beyond the range of `int` need not be given to
    // the bar; `onProgress` converts to it.
    bar->setRange(0, 1000);
    layout->addWidget(bar);
    QDialogButtonBox* buttons = dialogButtons(dialog, {});
    layout->addWidget(buttons);
    dialog->resize(420, dialog->sizeHint().height());

    // The user can close the dialog while the archive is still being written, and closing deletes
    // it. The bar and the status label are its children, so a check of this one pointer covers
    // them too.
    const QPointer<QDialog> shown(dialog);
    const ZarnTask::Handle task = ZarnTask::run(
        this,
        [target, entries](const ZarnTask::Token& token) {
            // The callback does two things: it reports the bytes done, and its return value says
            // whether to go on. After a cancel it returns false, which is how the writer learns
            // that it has to stop.
            DocumentArchive::write(target, entries, [&token](qint64 done, qint64 total) {
                token.progress(done, total);
                return !token.cancelled();
            });
        },
        [shown, done] {
            // Success closes with `accept()`, since `rejected` is connected to cancelling the
            // task. The dialog is closed before `done` runs, so whatever `done` shows does not
            // appear beneath it.
            if (shown)
                shown->accept();
            done({});
        },
        [shown, done](std::exception_ptr error) {
            // `reject()` also sets off the connection that cancels the task, but by then the work
            // has already ended with the error.
            if (shown)
                shown->reject();
            done(ErrorLog::describe(error));
        });
    task.onProgress([shown, bar, status](const ZarnTask::Progress& progress) {
        // A total of zero or less would make the division below meaningless, so such a report
        // leaves the bar and text as they were.
        if (!shown || progress.total <= 0)
            return;
        // Maps to the bar's range of 0 to 1000: 256 of 1024 bytes give 250. The calculation is
        // done in `double`, so large byte counts do not overflow on being multiplied.
        bar->setValue(int(1000.0 * double(progress.done) / double(progress.total)));
        status->setText(QStringLiteral("ZIP-Archiv wird geschrieben … %1 von %2")
                            .arg(megabytes(progress.done), megabytes(progress.total)));
    });
    // Stopping drops the task: the worker sees it, stops writing and removes its temporary file.
    connect(dialog, &QDialog::rejected, dialog, [task] { task.cancel(); });
    // Opened once the connections are in place. The call returns at once, and the task goes on
    // while the dialog shows its progress.
    dialog->open();
}

void DocumentManagerPage::askEditDocument(const ManagedDocument& document,
                                          std::function<void(const DocumentOperations::DocumentEdit&)> accepted)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("documents.edit.dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Dokument bearbeiten"));
    auto* layout = new QVBoxLayout(dialog);
    // Adds a label and its field below each other, so the order of the calls is the order on
    // screen. The buddy link ties the label to the field for keyboard use and screen readers.
    const auto labelled = [dialog, layout](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, dialog);
        label->setBuddy(field);
        layout->addWidget(label);
        layout->addWidget(field);
    };
    auto* title = new QLineEdit(document.title, dialog);
    title->setObjectName(QStringLiteral("documents.edit.title"));
    labelled(QStringLiteral("Bezeichnung"), title);
    // A stored value outside the list shows as the placeholder and stays unless one is picked.
    const auto picker = [dialog](const QString& name, const QStringList& values, const QString& current) {
        auto* box = new QComboBox(dialog);
        box->setObjectName(name);
        box->addItems(values);
        box->setPlaceholderText(current);
        // A value that is not in the list gives -1, which selects nothing and lets the placeholder
        // show. The handler of `accepted` recognises the untouched value by that same negative
        // index.
        box->setCurrentIndex(int(values.indexOf(current)));
        return box;
    };
    QComboBox* status =
        picker(QStringLiteral("documents.edit.status"), DocumentOperations::statuses(), document.status);
    labelled(QStringLiteral("Status"), status);
    QComboBox* access =
        picker(QStringLiteral("documents.edit.access"), DocumentOperations::accessLevels(), document.accessLevel);
    labelled(QStringLiteral("Zugriffsstufe (für spätere Rollen)"), access);
    auto* description = new QPlainTextEdit(document.description, dialog);
    description->setObjectName(QStringLiteral("documents.edit.description"));
    // Tab moves on to the next field and does not put a tab character into the description.
    description->setTabChangesFocus(true);
    const int line = description->fontMetrics().lineSpacing();
    // Room for three lines plus the document's margin above and below and 6 pixels more. With a
    // line spacing of 16 and a margin of 4 that is 48 + 8 + 6 = 62.
    description->setFixedHeight(3 * line + 2 * int(description->document()->documentMargin()) + 6);
    labelled(QStringLiteral("Beschreibung"), description);
    layout->addWidget(dialogButtons(dialog, QStringLiteral("Speichern")));
    // Copied because `document` is a reference that need not live as long as the open dialog.
    const QString storedStatus = document.status;
    const QString storedAccess = document.accessLevel;
    connect(dialog, &QDialog::accepted, dialog,
            [title, status, access, description, storedStatus, storedAccess, accepted = std::move(accepted)] {
                // An index below zero means that nothing was picked, so the stored value is handed
                // back and not the empty current text. If "A" and "B" are offered and "C" is
                // stored, leaving the box alone returns "C".
                accepted({title->text(), status->currentIndex() < 0 ? storedStatus : status->currentText(),
                          access->currentIndex() < 0 ? storedAccess : access->currentText(),
                          description->toPlainText()});
            });
    dialog->setFixedWidth(editDialogWidth);
    dialog->open();
    title->setFocus();
}

void DocumentManagerPage::askRemoveDocument(std::function<void()> accepted)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("documents.remove.dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Dokument entfernen?"));
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(QStringLiteral("Das Dokument wird aus ZARNOVA entfernt. Die ursprüngliche Datei auf "
                                           "deinem Computer wird nicht gelöscht."),
                            dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(dialogButtons(dialog, QStringLiteral("Entfernen")));
    // The callback runs on confirmation only. Cancelling or closing the dialog reports nothing to
    // the caller.
    connect(dialog, &QDialog::accepted, dialog, [accepted = std::move(accepted)] { accepted(); });
    dialog->resize(420, dialog->sizeHint().height());
    dialog->open();
}

void DocumentManagerPage::askEntry(const QString& title, const QStringList& entries, std::function<void(int)> chosen)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("documents.pick.dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("documents.pick.entries"));
    list->addItems(entries);
    layout->addWidget(list);
    layout->addWidget(dialogButtons(dialog, {}));
    // A click on an entry chooses it and closes the dialog.
    connect(list, &QListWidget::itemClicked, dialog, [dialog, list, chosen = std::move(chosen)](QListWidgetItem* item) {
        // The row is read first, then the dialog closes, and only then does the caller learn the
        // choice, so a dialog opened by `chosen` does not come up over this one. The number is an
        // index into `entries`, as the list keeps their order. Cancelling calls nothing.
        const int row = list->row(item);
        dialog->accept();
        chosen(row);
    });
    // Up to 8 entries take the height the layout asks for; from 9 on it is fixed at 420 and the
    // list scrolls.
    dialog->resize(380, entries.size() > 8 ? 420 : dialog->sizeHint().height());
    dialog->open();
}

QWidget* DocumentManagerPage::buildSidebar()
{
    auto* sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("documents.sidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    // The dot in the object name has to be escaped, since a bare dot has its own meaning in a
    // style sheet selector. Naming the frame by its id keeps the background from spreading to the
    // widgets inside it.
    sidebar->setStyleSheet(QStringLiteral("QFrame#documents\\.sidebar { background: %1; }").arg(css(zarn().surface)));
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(12, 14, 12, 12);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Dokumente"), sidebar);
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    header->addWidget(title, 1);
    auto* newFolder = new QToolButton(sidebar);
    newFolder->setObjectName(QStringLiteral("documents.newFolder"));
    newFolder->setToolTip(QStringLiteral("Eigener Ordner"));
    newFolder->setAccessibleName(QStringLiteral("Eigener Ordner"));
    newFolder->setIcon(ZarnIcons::icon(QStringLiteral("create_new_folder"), 20, zarn().text.toQColor()));
    newFolder->setAutoRaise(true);
    connect(newFolder, &QToolButton::clicked, this, &DocumentManagerPage::askNewFolder);
    header->addWidget(newFolder);
    column->addLayout(header);

    const std::array<std::pair<QString, QString>, 4> sections{{{QStringLiteral("Alle Dokumente"), "folder_copy"},
                                                               {QStringLiteral("Favoriten"), "star_outline"},
                                                               {QStringLiteral("Zuletzt verwendet"), "schedule"},
                                                               {QStringLiteral("Papierkorb"), "delete"}}};
    // Runs parallel to `sections`: the same index gives the label, the icon and the section.
    // `rebuildSidebar` relies on this order too, as it treats index 0 as the full list and index 3
    // as the trash, so a change has to be made in all these places.
    const std::array<DocumentSection, 4> kinds{DocumentSection::all, DocumentSection::favorites,
                                               DocumentSection::recent, DocumentSection::trash};
    for (size_t i = 0; i < sections.size(); ++i) {
        auto* button = new QPushButton(sections[i].first, sidebar);
        button->setObjectName(QStringLiteral("documents.section.%1").arg(i));
        button->setIcon(ZarnIcons::icon(sections[i].second, 18, zarn().textMuted.toQColor()));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // A click first toggles the button by itself. The rebuild that follows sets the mark to
        // what the state says.
        button->setCheckable(true);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; border: none; "
                                             "border-radius: 8px; background: transparent; } "
                                             "QPushButton:checked { background: %1; }")
                                  .arg(css(zarn().accentSoft)));
        // Taken by value for the lambda, since the arrays are gone when the button is clicked.
        const DocumentSection kind = kinds[i];
        connect(button, &QPushButton::clicked, this, [this, kind] {
            m_state.chooseSection(kind);
            rebuild();
        });
        m_sections[i] = button;
        column->addWidget(button);
    }
    auto* line = new QFrame(sidebar);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    column->addWidget(line);

    m_tree = new QTreeView(sidebar);
    m_tree->setObjectName(QStringLiteral("documents.tree"));
    m_treeModel = new QStandardItemModel(m_tree);
    m_tree->setModel(m_treeModel);
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(17);
    m_tree->setUniformRowHeights(true);
    // A click already chooses the folder, and a double click contains such a click. Opening and
    // closing is left to the chevron and to `tapFolder`.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click on the count column is led back to the first column, so both halves of a row act on
    // the same folder.
    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        m_state.tapFolder(index.siblingAtColumn(0).data(folderIdRole).toString());
        rebuild();
    });
    // The chevron: expand or collapse without choosing.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!m_syncingTree)
            m_state.expandedFolderIds.insert(index.data(folderIdRole).toString());
    });
    // The counterpart to the handler above. The flag keeps out the signals that `rebuildTree`
    // causes itself, so these two handlers record what the user did. They do not rebuild, because
    // the view already shows the change.
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!m_syncingTree)
            m_state.expandedFolderIds.remove(index.data(folderIdRole).toString());
    });
    // The position is relative to the viewport, which suits `indexAt` directly and is why the
    // viewport, not the tree, translates it to the screen. Below the last folder the index is
    // invalid and no menu appears.
    connect(m_tree, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_tree->indexAt(pos);
        if (index.isValid())
            showFolderMenu(index.siblingAtColumn(0).data(folderIdRole).toString(),
                           m_tree->viewport()->mapToGlobal(pos));
    });
    column->addWidget(m_tree, 1);
    return sidebar;
}

QWidget* DocumentManagerPage::buildContent()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("documents.content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("documents.title"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 20px;"));
    // A long folder name is cut rather than widening the page.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(m_title, 1);
    m_addFiles = new QPushButton(QStringLiteral("Dateien hinzufügen"), content);
    m_addFiles->setObjectName(QStringLiteral("documents.addFiles"));
    m_addFiles->setIcon(ZarnIcons::icon(QStringLiteral("upload"), 18, zarn().text.toQColor()));
    m_addFiles->setProperty("zarnKind", QStringLiteral("filled"));
    connect(m_addFiles, &QPushButton::clicked, this, [this] { m_state.importDocuments(); });
    head->addWidget(m_addFiles, 0, Qt::AlignTop);
    column->addLayout(head);
    // Stays empty here; `rebuildContent` clears and refills it with the path to the chosen folder.
    m_crumbs = new QHBoxLayout;
    m_crumbs->setSpacing(2);
    column->addLayout(m_crumbs);

    // The controls scroll sideways when the room is narrow.
    auto* controlsRoom = new QScrollArea(content);
    controlsRoom->setObjectName(QStringLiteral("documents.controls"));
    controlsRoom->setWidgetResizable(true);
    controlsRoom->setFrameShape(QFrame::NoFrame);
    controlsRoom->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* controls = new QWidget(controlsRoom);
    auto* line = new QHBoxLayout(controls);
    line->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(controls);
    m_search->setObjectName(QStringLiteral("documents.search"));
    m_search->setFixedWidth(280);
    m_search->setPlaceholderText(QStringLiteral("Dokumente und Pläne suchen …"));
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, zarn().textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    // Typing refreshes the content alone, leaving the sidebar and its tree untouched. The signal
    // also comes when `rebuildContent` sets the text, which is why it compares first.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.searchText = text;
        rebuildContent();
    });
    line->addWidget(m_search);
    m_sort = new QComboBox(controls);
    m_sort->setObjectName(QStringLiteral("documents.sort"));
    m_sort->addItems(DocumentListing::sortOrders());
    // `textActivated` reports choices made by the user and not changes made in code.
    // `rebuildContent` can thus set the current text without coming back here; the same holds for
    // the status box.
    connect(m_sort, &QComboBox::textActivated, this, [this](const QString& order) {
        m_state.chooseSort(order);
        rebuild();
    });
    line->addWidget(m_sort);
    m_status = new QComboBox(controls);
    m_status->setObjectName(QStringLiteral("documents.status"));
    m_status->addItems(DocumentListing::statusFilters());
    connect(m_status, &QComboBox::textActivated, this, [this](const QString& status) {
        m_state.chooseStatus(status);
        rebuild();
    });
    line->addWidget(m_status);
    // The group is exclusive by default, so checking one view button releases the other two.
    auto* views = new QButtonGroup(controls);
    const std::array<QString, 3> icons{QStringLiteral("view_list"), QStringLiteral("table_rows"),
                                       QStringLiteral("grid_view")};
    // `icons` and the loop count on the order of this list: the entry at index i gets icon i, and
    // there must be at least three entries.
    const QStringList modes = DocumentListing::viewModes();
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(controls);
        button->setObjectName(QStringLiteral("documents.view.%1").arg(i));
        button->setCheckable(true);
        button->setToolTip(modes[i]);
        button->setAccessibleName(modes[i]);
        button->setIcon(ZarnIcons::icon(icons[static_cast<size_t>(i)], 18, zarn().text.toQColor()));
        views->addButton(button, i);
        const QString mode = modes[i];
        connect(button, &QToolButton::clicked, this, [this, mode] {
            m_state.chooseView(mode);
            rebuild();
        });
        m_views[static_cast<size_t>(i)] = button;
        line->addWidget(button);
    }
    line->addStretch(1);
    controlsRoom->setWidget(controls);
    // The hint of the controls plus 14 pixels, so a hint of 32 gives 46. The surplus is what the
    // horizontal scroll bar can take up before it cuts into the controls, as vertical scrolling is
    // switched off.
    controlsRoom->setFixedHeight(controls->sizeHint().height() + 14);
    column->addWidget(controlsRoom);

    column->addWidget(buildBatchBar(content));

    // Holds two pages that `rebuildContent` picks by number: the item view is added first and is
    // 0, the notice for an empty list is 1. The order of the two `addWidget` calls must therefore
    // stay as it is.
    m_body = new QStackedWidget(content);
    m_items = new DocumentItemModel(this);
    m_list = new DocumentItemsView(m_items, m_body);
    m_list->setObjectName(QStringLiteral("documents.items"));
    connect(m_list, &DocumentItemsView::documentTapped, this, [this](const QString& id) {
        // The pointer leads into the state's records and is good only until they are replaced. The
        // selection therefore keeps a copy, which `rebuildDetails` renews by id.
        if (const ManagedDocument* document = m_state.findDocument(id)) {
            m_state.selectedDocument = *document;
            rebuild();
        }
    });
    connect(m_list, &DocumentItemsView::selectToggled, this, [this](const QString& id) {
        m_state.toggleSelected(id);
        rebuild();
    });
    connect(m_list, &DocumentItemsView::favoriteToggled, this, [this](const QString& id) {
        if (const ManagedDocument* document = m_state.findDocument(id))
            m_state.toggleFavorite(*document);
    });
    connect(m_list, &DocumentItemsView::documentMenuRequested, this, &DocumentManagerPage::showDocumentMenu);
    connect(m_list, &DocumentItemsView::planTapped, this, [this](const QString& planId) {
        if (m_inputs.onOpenPlan)
            m_inputs.onOpenPlan(planId);
    });
    connect(m_list, &DocumentItemsView::planMenuRequested, this, &DocumentManagerPage::showPlanMenu);
    m_body->addWidget(m_list);
    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("documents.empty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* icon = new QLabel(empty);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("folder_open"), 40, zarn().textMuted.toQColor(), devicePixelRatioF()));
    emptyColumn->addWidget(icon);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("documents.emptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    emptyColumn->addWidget(m_emptyTitle);
    m_emptyHint = new QLabel(empty);
    m_emptyHint->setObjectName(QStringLiteral("documents.emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setStyleSheet(muted());
    emptyColumn->addWidget(m_emptyHint);
    emptyColumn->addStretch(2);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);
    return content;
}

void DocumentManagerPage::reloadRecords()
{
    // A callback that was not given counts as an empty list, so the page also works without a
    // source of records.
    m_state.setRecords(m_inputs.folders ? m_inputs.folders() : QList<DocumentFolder>{},
                       m_inputs.documents ? m_inputs.documents() : QList<ManagedDocument>{});
    // The rows are made once per reload and kept by document id, because `rebuildContent` runs
    // with each change of the search text and would otherwise format them again. The price is that
    // a changed record shows its new texts only after this method has run.
    auto rows = std::make_shared<QHash<QString, DocumentItemRow>>();
    rows->reserve(m_state.documents().size());
    for (const ManagedDocument& document : m_state.documents())
        rows->insert(document.id, documentRow(document));
    // Put in place complete and before the rebuild below, which reads from it.
    m_documentRows = std::move(rows);
    // A picture may have changed or gone with the records.
    m_list->thumbnails()->refresh();
    rebuild();
}

void DocumentManagerPage::reloadShellInputs()
{
    // Brings in plans and the outer search text without touching the records or the cached rows.
    // If a callback is missing, the earlier value stays, unlike in `reloadRecords`, where it
    // becomes an empty list.
    if (m_inputs.plans)
        m_state.setPlans(m_inputs.plans());
    if (m_inputs.searchQuery)
        m_state.setShellQuery(m_inputs.searchQuery());
    rebuild();
}

void DocumentManagerPage::rebuild()
{
    // Counts full rebuilds. Changes of the search text call `rebuildContent` directly and do not
    // add to it.
    ++m_rebuilds;
    rebuildSidebar();
    rebuildContent();
}

void DocumentManagerPage::rebuildSidebar()
{
    const std::array<QString, 4> labels{QStringLiteral("Alle Dokumente"), QStringLiteral("Favoriten"),
                                        QStringLiteral("Zuletzt verwendet"), QStringLiteral("Papierkorb")};
    for (size_t i = 0; i < m_sections.size(); ++i) {
        QString text = labels[i];
        // The first and the last entry carry a count, as in "Alle Dokumente · 12" and "Papierkorb
        // · 3". The text is put together anew from the plain label, so counts do not pile up.
        if (i == 0)
            text += QStringLiteral(" · ") + QString::number(m_state.allCount());
        if (i == 3)
            text += QStringLiteral(" · ") + QString::number(m_state.trashCount());
        m_sections[i]->setText(text);
        // "Alle Dokumente" shows as chosen while no folder is; the other three never do.
        m_sections[i]->setChecked(i == 0 && !m_state.selectedFolderId);
    }
    rebuildTree();
}

void DocumentManagerPage::rebuildTree()
{
    const QHash<QString, int> counts = m_state.folderCounts();
    const DocumentFolderIndex& folders = m_state.folders();
    // Everything the tree draws from the state, as one comparable value. If it equals the last
    // one, the tree is left alone and keeps its scroll position. Using the chevron changes the
    // expanded set without a rebuild, so the next call finds a difference and builds the tree once
    // more.
    TreeLook look{folders.folders(), counts, m_state.expandedFolderIds, m_state.selectedFolderId};
    if (m_treeLook == look)
        return;
    m_treeLook = std::move(look);
    // From here to the end, the expand and collapse signals come from this method and must not be
    // written into the state as the user's doing.
    m_syncingTree = true;
    // Clearing also removes the columns, which is why their number is set again here and the
    // header's resize modes further down, once both columns exist.
    m_treeModel->clear();
    m_treeModel->setColumnCount(2);
    QHash<QString, QIcon> icons;
    // Draws an icon once per name and colour and then reuses it. The keys look like "folder:1" for
    // the chosen folder and "folder:0" for the others; three names and two colours make six at
    // most.
    const auto iconFor = [&icons](DocumentFolderIcon kind, bool chosen) {
        const QString name = folderIconName(kind);
        const QString key = name + (chosen ? QStringLiteral(":1") : QStringLiteral(":0"));
        auto it = icons.find(key);
        if (it == icons.end())
            it = icons.insert(key, ZarnIcons::icon(name, 18, (chosen ? zarn().accent : zarn().textMuted).toQColor()));
        return *it;
    };
    // Lets an id into the tree once. Should a folder turn up a second time, even below itself, it
    // is skipped, and the recursion comes to an end.
    QSet<QString> placed;
    QModelIndex selected;
    std::function<void(QStandardItem*, const std::optional<QString>&)> add = [&](QStandardItem* parent,
                                                                                 const std::optional<QString>& id) {
        for (const QString& child : folders.childrenOf(id)) {
            if (placed.contains(child))
                continue;
            placed.insert(child);
            const DocumentFolder* folder = folders.find(child);
            const bool chosen = m_state.selectedFolderId == child;
            auto* name = new QStandardItem(folder->name);
            name->setData(child, folderIdRole);
            name->setToolTip(folder->name);
            name->setIcon(iconFor(DocumentFolders::iconOf(child), chosen));
            // A folder without an entry in `counts` shows 0. This cell carries the folder id as
            // well, so a row can be identified from either column.
            auto* count = new QStandardItem(QString::number(counts.value(child)));
            count->setData(child, folderIdRole);
            count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            count->setForeground(zarn().textMuted.toQColor());
            // The row is attached before its children are added, and from then on the model owns
            // both items.
            parent->appendRow({name, count});
            add(name, child);
        }
    };
    // No parent id stands for the top level, whose folders hang from the invisible root.
    add(m_treeModel->invisibleRootItem(), std::nullopt);
    // Expanded as the state says; the selection follows the chosen folder.
    std::function<void(const QModelIndex&)> apply = [&](const QModelIndex& parent) {
        // Walks the finished tree in a second pass, since rows can only be expanded in the view
        // once they are in the model. The index kept in `selected` stays valid because the model
        // is not changed after this.
        for (int r = 0; r < m_treeModel->rowCount(parent); ++r) {
            const QModelIndex index = m_treeModel->index(r, 0, parent);
            const QString id = index.data(folderIdRole).toString();
            if (m_state.expandedFolderIds.contains(id))
                m_tree->setExpanded(index, true);
            if (m_state.selectedFolderId == id)
                selected = index;
            apply(index);
        }
    };
    apply({});
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Setting the current index does not send `clicked`, so the folder is marked without
    // `tapFolder` being called again.
    if (selected.isValid())
        m_tree->setCurrentIndex(selected);
    else
        m_tree->clearSelection();
    // Released only after the current index is set, because scrolling to it can open collapsed
    // parents and send `expanded` as well.
    m_syncingTree = false;
}

void DocumentManagerPage::rebuildContent()
{
    m_title->setText(m_state.title());
    // Empties the row of crumbs. The widgets go by `deleteLater`, because this may be running
    // inside the click of one of these very buttons, and deleting the sender at once would pull it
    // from under its own signal. The layout items are owned by nobody after `takeAt` and are
    // deleted here; the stretch at the end has no widget.
    while (QLayoutItem* item = m_crumbs->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<DocumentCrumb> crumbs = m_state.breadcrumb();
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        // A chevron stands before each crumb but the first, so three crumbs get two.
        if (i > 0) {
            auto* chevron = new QLabel(this);
            chevron->setPixmap(ZarnIcons::pixmap(QStringLiteral("chevron_right"), 14, zarn().textMuted.toQColor(),
                                                 devicePixelRatioF()));
            m_crumbs->addWidget(chevron);
        }
        auto* button = new QPushButton(crumbs[i].label, this);
        button->setObjectName(QStringLiteral("documents.crumb.%1").arg(i));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // Copied for the click handler, as the list of crumbs ends with this method. An empty
        // value stands for a crumb without a folder.
        const std::optional<QString> target = crumbs[i].folderId;
        connect(button, &QPushButton::clicked, this, [this, target] {
            m_state.chooseCrumb(target);
            rebuild();
        });
        m_crumbs->addWidget(button);
    }
    m_crumbs->addStretch(1);

    m_addFiles->setEnabled(m_state.canAddFiles());
    // Set only when different, because setting it moves the cursor to the end while the user
    // types. A real change sends `textChanged` and runs this method once more inside itself; that
    // inner run finds the texts equal, so it goes no deeper.
    if (m_search->text() != m_state.searchText)
        m_search->setText(m_state.searchText);
    m_sort->setCurrentText(m_state.sortOrder);
    m_status->setCurrentText(m_state.statusFilter);
    // A mode missing from the list gives -1, which matches none of the buttons.
    const int view = static_cast<int>(DocumentListing::viewModes().indexOf(m_state.viewMode));
    for (int i = 0; i < 3; ++i)
        m_views[static_cast<size_t>(i)]->setChecked(i == view);
    // The mode is compared by its label, so these words have to match those of `viewModes()`. A
    // mode that is neither "Kacheln" nor "Tabelle" is shown as rows. With tiles, the section
    // labels further down are left out too.
    const bool tiles = m_state.viewMode == QStringLiteral("Kacheln");
    m_list->setLook(tiles                                           ? DocumentItemsView::Look::cards
                    : m_state.viewMode == QStringLiteral("Tabelle") ? DocumentItemsView::Look::table
                                                                    : DocumentItemsView::Look::rows);

    // The bar and the panel are brought up to date before the early return below, so that they are
    // also right when the list is empty.
    rebuildBatchBar();
    rebuildDetails();
    const QList<const ManagedDocument*> documents = m_state.visibleDocuments();
    const QList<const DocumentPlanReference*> plans = m_state.visiblePlans();
    if (documents.isEmpty() && plans.isEmpty()) {
        // The view is emptied although it is about to be covered, so it does not hold on to rows
        // that no longer match the state.
        m_items->setRows({});
        m_emptyTitle->setText(m_state.emptyTitle());
        m_emptyHint->setText(m_state.emptyHint());
        m_body->setCurrentIndex(1);
        return;
    }
    std::vector<DocumentItemRow> rows;
    // Two more than the plans and documents together, for the two section labels.
    rows.reserve(static_cast<size_t>(documents.size() + plans.size() + 2));
    const auto label = [](const QString& id, const QString& text) {
        DocumentItemRow row;
        row.id = id;
        row.kind = DocumentItemKind::label;
        row.name = text;
        return row;
    };
    if (!plans.isEmpty()) {
        if (!tiles)
            rows.push_back(
                label(QStringLiteral("label:plans"),
                      DocumentListing::plansSectionLabel + QStringLiteral(" · ") + QString::number(plans.size())));
        // Plans come before documents and are built anew on each run, unlike the document rows,
        // which come from the cache. `favorite` and `ticked` keep their default of false.
        for (const DocumentPlanReference* plan : plans) {
            DocumentItemRow row;
            row.id = QStringLiteral("plan:") + plan->planId;
            row.kind = DocumentItemKind::plan;
            row.name = DocumentCards::planTitle(*plan);
            row.detail = DocumentCards::planRowLine(*plan);
            row.cardLine = DocumentCards::planCardLine(*plan);
            row.icon = DocumentFileIcon::pdf;
            rows.push_back(std::move(row));
        }
    }
    if (!documents.isEmpty()) {
        if (!tiles)
            rows.push_back(label(QStringLiteral("label:documents"), DocumentListing::documentsSectionLabel +
                                                                        QStringLiteral(" · ") +
                                                                        QString::number(documents.size())));
        for (const ManagedDocument* document : documents) {
            const auto made = m_documentRows->constFind(document->id);
            // Works on a copy, so the tick set below does not end up in the cache. A document
            // without a cached row gets one made on the spot.
            DocumentItemRow row = made != m_documentRows->constEnd() ? *made : documentRow(*document);
            row.ticked = m_state.batchSelection.contains(document->id);
            rows.push_back(std::move(row));
        }
    }
    m_items->setRows(std::move(rows));
    m_body->setCurrentIndex(0);
}

void DocumentManagerPage::rebuildDetails()
{
    // The panel shows the document as it is now; one that is gone closes it.
    if (m_state.selectedDocument) {
        // The lookup goes by the id of the old copy and then overwrites that copy, so a change to
        // the record appears in the panel with the next rebuild.
        if (const ManagedDocument* now = m_state.findDocument(m_state.selectedDocument->id))
            m_state.selectedDocument = *now;
        else
            m_state.selectedDocument.reset();
    }
    if (!m_state.selectedDocument) {
        m_details->hide();
        return;
    }
    m_details->showDocument(*m_state.selectedDocument);
    m_details->show();
}

void DocumentManagerPage::message(const QString& text, int milliseconds)
{
    if (m_inputs.showMessage)
        m_inputs.showMessage(text, milliseconds);
}

void DocumentManagerPage::createFolderNamed(const QString& name)
{
    // The state first makes the folder, or nothing if it does not accept the name. The host then
    // stores it and reports back, and only a successful report enters it into the state.
    const std::optional<DocumentFolder> folder = m_state.newFolder(name);
    if (!folder || !m_inputs.onFolderCreated)
        return;
    QPointer<DocumentManagerPage> page(this);
    // The folder is copied into the callback, since the local one is gone if the host answers
    // later. A failed storage leaves the state as it was.
    m_inputs.onFolderCreated(*folder, [page, folder = *folder](bool stored) {
        if (!page || !stored)
            return;
        page->m_state.folderCreated(folder);
        page->rebuild();
    });
}

void DocumentManagerPage::renameFolderTo(const QString& folderId, const QString& name)
{
    const std::optional<DocumentFolder> renamed = m_state.renamedFolder(folderId, name);
    if (!renamed || !m_inputs.onFolderChanged)
        return;
    QPointer<DocumentManagerPage> page(this);
    // The flag for success is not looked at: in both cases the rebuild shows what the state holds
    // by then.
    m_inputs.onFolderChanged(*renamed, [page](bool) {
        if (page)
            page->rebuild();
    });
}

void DocumentManagerPage::moveFolderTo(const QString& folderId, const std::optional<QString>& targetId)
{
    // No target id means the top level. As with renaming, the state decides whether the move is
    // possible and returns nothing if it is not.
    const std::optional<DocumentFolder> moved = m_state.movedFolder(folderId, targetId);
    if (!moved || !m_inputs.onFolderChanged)
        return;
    QPointer<DocumentManagerPage> page(this);
    m_inputs.onFolderChanged(*moved, [page](bool) {
        if (page)
            page->rebuild();
    });
}

void DocumentManagerPage::deleteFolder(const QString& folderId)
{
    // An empty text means that the folder may go. Otherwise the text is the reason shown to the
    // user, and nothing is changed.
    const QString refusal = m_state.deleteRefusal(folderId);
    if (!refusal.isEmpty()) {
        message(refusal, messageMs);
        return;
    }
    // The choice goes with the folder at once, as the list loses it.
    m_state.folderDeleted(folderId);
    if (!m_inputs.onFolderDeleted)
        return;
    QPointer<DocumentManagerPage> page(this);
    m_inputs.onFolderDeleted(folderId, [page](bool) {
        if (page)
            page->rebuild();
    });
}

void DocumentManagerPage::askNewFolder()
{
    QPointer<DocumentManagerPage> page(this);
    askName(this, QStringLiteral("Neuer Ordner"), {}, QStringLiteral("Erstellen"),
            QStringLiteral("documents.newFolder.dialog"), [page](const QString& name) {
                if (page)
                    page->createFolderNamed(name);
            });
}

void DocumentManagerPage::askRename(const QString& folderId)
{
    const DocumentFolder* folder = m_state.folders().find(folderId);
    // Unknown ids and system folders end here. `showFolderMenu` makes the same check, but this one
    // also holds for a call that does not come from the menu and for a folder that has gone in the
    // meantime.
    if (!folder || folder->isSystem)
        return;
    QPointer<DocumentManagerPage> page(this);
    askName(this, QStringLiteral("Ordner umbenennen"), folder->name, QStringLiteral("Speichern"),
            QStringLiteral("documents.rename.dialog"), [page, folderId](const QString& name) {
                if (page)
                    page->renameFolderTo(folderId, name);
            });
}

void DocumentManagerPage::askMove(const QString& folderId)
{
    const DocumentFolder* folder = m_state.folders().find(folderId);
    if (!folder || folder->isSystem)
        return;
    // The targets are fixed before the dialog opens.
    const QList<DocumentFolder> targets = m_state.moveTargets(folderId);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("documents.move.dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Ordner verschieben"));
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("documents.move.targets"));
    // Carries no folder id, which is how the handler below tells the top level from a real folder.
    list->addItem(QStringLiteral("Oberste Ebene"));
    for (const DocumentFolder& target : targets) {
        // Passing the list as parent already adds the item, so there is no separate `addItem`.
        auto* item = new QListWidgetItem(target.name, list);
        item->setData(folderIdRole, target.id);
    }
    // Something is thus selected from the start; confirming without a choice moves the folder to
    // the top level.
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Verschieben"), QDialogButtonBox::AcceptRole)
        ->setProperty("zarnKind", QStringLiteral("filled"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<DocumentManagerPage> page(this);
    connect(dialog, &QDialog::accepted, dialog, [page, list, folderId] {
        QListWidgetItem* item = list->currentItem();
        if (!page || !item)
            return;
        const QString target = item->data(folderIdRole).toString();
        // An empty id comes from the first entry and becomes "no parent". Other entries pass on
        // their own id.
        page->moveFolderTo(folderId, target.isEmpty() ? std::nullopt : std::optional<QString>(target));
    });
    dialog->resize(380, 420);
    dialog->open();
}

void DocumentManagerPage::showFolderMenu(const QString& folderId, const QPoint& globalPos)
{
    const DocumentFolder* folder = m_state.folders().find(folderId);
    if (!folder || folder->isSystem)
        return;
    // The menu lives on the stack, as `exec` waits until it is closed. The actions hold the
    // folder's id and not the pointer found above, because the records may be replaced while it is
    // open. Deleting goes through the check in `deleteFolder`.
    QMenu menu(this);
    menu.addAction(QStringLiteral("Umbenennen"), this, [this, folderId] { askRename(folderId); });
    menu.addAction(QStringLiteral("Verschieben"), this, [this, folderId] { askMove(folderId); });
    menu.addAction(QStringLiteral("Löschen"), this, [this, folderId] { deleteFolder(folderId); });
    menu.exec(globalPos);
}

namespace {

// The entries as a menu; a chosen one runs `run` with its value once the menu has closed.
void execMenu(QWidget* parent, const QList<DocumentCards::MenuEntry>& entries, const QString& name,
              const QPoint& globalPos, const std::function<void(const QString&)>& run)
{
    QMenu menu(parent);
    menu.setObjectName(name);
    // The theme's menu colour would hide that an entry is disabled.
    menu.setStyleSheet(QStringLiteral("QMenu::item:disabled { color: %1; }").arg(css(zarn().textMuted)));
    for (const DocumentCards::MenuEntry& entry : entries) {
        if (entry.divider()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.label);
        // The value is what identifies an action afterwards; the label is only for display.
        action->setData(entry.value);
        action->setEnabled(entry.enabled);
        if (entry.danger)
            action->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 18, zarn().danger.toQColor()));
    }
    // Dismissing the menu returns null, and `run` is not called. The value is handed over as a
    // string of its own, so the receiver does not deal with the action.
    if (QAction* chosen = menu.exec(globalPos))
        run(chosen->data().toString());
}

} // namespace

void DocumentManagerPage::showPlanMenu(const QString& planId, const QPoint& globalPos)
{
    for (const DocumentPlanReference& plan : m_state.plans())
        if (plan.planId == planId) {
            // Leaving the loop right after the menu matters: `exec` runs an event loop in which
            // the list of plans may be replaced or the page closed, so going on through the list
            // could touch memory that is gone.
            QPointer<DocumentManagerPage> page(this);
            execMenu(this, DocumentCards::planMenu(plan), QStringLiteral("documents.planMenu"), globalPos,
                     [page, planId](const QString& value) {
                         if (page)
                             page->runPlanMenu(planId, value);
                     });
            return;
        }
}

void DocumentManagerPage::runPlanMenu(const QString& planId, const QString& value)
{
    for (const DocumentPlanReference& plan : m_state.plans()) {
        if (plan.planId != planId)
            continue;
        for (const DocumentCards::MenuEntry& entry : DocumentCards::planMenu(plan)) {
            // The menu is worked out again from the plan as it is now, and the value must be among
            // its enabled entries. A value that was chosen from an outdated menu, or passed in
            // directly, does nothing.
            if (entry.value != value || !entry.enabled)
                continue;
            // Points to the matching callback without copying it: "download" leads to
            // `onDownloadPlan`. It stays null for a value without a callback here, and a callback
            // the host did not set is passed over as well.
            const std::function<void(const QString&)>* action = nullptr;
            if (value == QLatin1String("open"))
                action = &m_inputs.onOpenPlan;
            else if (value == QLatin1String("download"))
                action = &m_inputs.onDownloadPlan;
            else if (value == QLatin1String("manage"))
                action = &m_inputs.onManagePlan;
            else if (value == QLatin1String("delete"))
                action = &m_inputs.onDeletePlan;
            if (action && *action)
                (*action)(planId);
            return;
        }
        return;
    }
}

QWidget* DocumentManagerPage::buildBatchBar(QWidget* parent)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("documents.batchBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#documents\\.batchBar { background: %1; border-radius: 8px; }")
                           .arg(css(zarn().accentSoft)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 4, 4, 4);
    m_batchCount = new QLabel(bar);
    m_batchCount->setObjectName(QStringLiteral("documents.batchCount"));
    m_batchCount->setStyleSheet(QStringLiteral("font-weight: 600;"));
    row->addWidget(m_batchCount);
    row->addStretch(1);
    // Adds one button per call, in the order of the calls, and ties it to a state method given as
    // a member pointer. There is no rebuild in the click handler; the state has its own hook for
    // that.
    const auto action = [this, bar, row](const QString& key, const QString& text, const QString& icon,
                                         void (DocumentManagerState::*operation)()) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("documents.batch.") + key);
        button->setText(text);
        button->setIcon(ZarnIcons::icon(icon, 18, zarn().text.toQColor()));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, operation] { (m_state.*operation)(); });
        row->addWidget(button);
    };
    action(QStringLiteral("download"), QStringLiteral("Herunterladen"), QStringLiteral("download"),
           &DocumentManagerState::batchDownload);
    action(QStringLiteral("move"), QStringLiteral("Verschieben"), QStringLiteral("drive_file_move"),
           &DocumentManagerState::batchMove);
    action(QStringLiteral("status"), QStringLiteral("Status"), QStringLiteral("checklist"),
           &DocumentManagerState::batchStatus);
    action(QStringLiteral("trash"), QStringLiteral("Papierkorb"), QStringLiteral("delete"),
           &DocumentManagerState::batchTrash);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("documents.batch.close"));
    close->setToolTip(QStringLiteral("Auswahl aufheben"));
    close->setAccessibleName(QStringLiteral("Auswahl aufheben"));
    close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 18, zarn().text.toQColor()));
    close->setAutoRaise(true);
    // Clears the selection, and the rebuild then hides the bar, because the count has become zero.
    connect(close, &QToolButton::clicked, this, [this] {
        m_state.clearSelection();
        rebuild();
    });
    row->addWidget(close);
    m_batchBar = bar;
    // Hidden until `rebuildBatchBar` finds something selected.
    bar->hide();
    return bar;
}

void DocumentManagerPage::rebuildBatchBar()
{
    // Counts the whole selection, not just the rows that are visible now. At 3 the bar reads "3
    // ausgewählt", and at 0 it disappears.
    const qsizetype count = m_state.batchSelection.size();
    m_batchCount->setText(QString::number(count) + QStringLiteral(" ausgewählt"));
    m_batchBar->setVisible(count > 0);
}

void DocumentManagerPage::showDocumentMenu(const QString& documentId, const QPoint& globalPos)
{
    const ManagedDocument* found = m_state.findDocument(documentId);
    if (!found)
        return;
    QPointer<DocumentManagerPage> page(this);
    // Only the id goes into the callback. The record behind `found` may have been replaced by the
    // time the menu closes, so `runDocumentMenu` looks it up again.
    execMenu(this, DocumentCards::documentMenu(*found), QStringLiteral("documents.documentMenu"), globalPos,
             [page, documentId](const QString& value) {
                 if (page)
                     page->runDocumentMenu(documentId, value);
             });
}

void DocumentManagerPage::runDocumentMenu(const QString& documentId, const QString& value)
{
    const ManagedDocument* found = m_state.findDocument(documentId);
    if (!found)
        return;
    // A copy, since the operations below can lead to the records being reloaded, which would leave
    // a pointer or reference into them dangling.
    const ManagedDocument document = *found;
    // Only what the menu offers for the document's place, in or out of the trash.
    bool offered = false;
    // Compares the value with the menu of the document as it is now; dividers do not count as an
    // offer. If the document was moved to the trash in the meantime, an entry meant for outside it
    // no longer applies.
    for (const DocumentCards::MenuEntry& entry : DocumentCards::documentMenu(document))
        offered = offered || (!entry.divider() && entry.value == value);
    if (!offered)
        return;
    // Note the two kinds of removal: "delete" moves the document to the trash, and "permanent"
    // deletes it.
    if (value == QLatin1String("preview"))
        previewDocument(document);
    else if (value == QLatin1String("history"))
        showRevisionHistory(document);
    else if (value == QLatin1String("version"))
        m_state.addRevision(document);
    else if (value == QLatin1String("edit"))
        m_state.editDocument(document);
    else if (value == QLatin1String("move"))
        m_state.moveDocument(document);
    else if (value == QLatin1String("delete"))
        m_state.moveToTrash(document);
    else if (value == QLatin1String("restore"))
        m_state.restoreDocument(document);
    else if (value == QLatin1String("permanent"))
        m_state.deleteDocument(document);
}

void DocumentManagerPage::showRevisionHistory(const ManagedDocument& document)
{
    // The id is kept and not the record, so that `describeHistory` reports the versions as they
    // are when it is asked.
    m_historyDocumentId = document.id;
    DocumentHistoryDialog::show(this, document, m_inputs.onOpenPath);
}

void DocumentManagerPage::previewDocument(const ManagedDocument& document)
{
    // Without a current revision there is nothing to show, and the document does not count as used
    // either.
    if (!document.currentRevision())
        return;
    // The host may show the document in a window of its own. If it returns true, this method is
    // done: no new time is stamped or stored here, and no workspace opens on the page.
    if (m_inputs.onRouteToDetachedWindow && m_inputs.onRouteToDetachedWindow(document))
        return;
    // Viewed in place: it counts as used now, and is stored before the workspace shows.
    ManagedDocument viewed = document;
    viewed.modifiedAt = DocumentOperations::stamp();
    QPointer<DocumentManagerPage> page(this);
    // The result of storing is not looked at, so the workspace opens even if the new time could
    // not be saved. The document is captured by value, because the answer may come later.
    const auto open = [page, viewed](bool) {
        if (page)
            page->openWorkspace(viewed);
    };
    if (m_inputs.onDocumentChanged)
        m_inputs.onDocumentChanged(viewed, open);
    else
        open(true);
}

void DocumentManagerPage::openWorkspace(const ManagedDocument& document)
{
    PreviewWorkspaceInputs inputs;
    inputs.document = document;
    inputs.projectLabel = m_inputs.projectLabel;
    // The page's records, with this document as just stored.
    QList<ManagedDocument> records = m_state.documents();
    // The state may still hold the record from before it was stored. Its entry is therefore
    // replaced by the one passed in, or added at the end if there is none, so the workspace sees
    // the same version in the list and as its document.
    bool listed = false;
    for (ManagedDocument& record : records)
        if (record.id == document.id) {
            record = document;
            listed = true;
        }
    if (!listed)
        records.append(document);
    inputs.documents = DocumentCards::previewCandidates(records, m_state.projectId());
    inputs.previews = m_previews;
    QPointer<DocumentManagerPage> page(this);
    inputs.resolveMarkupPdf = [page](const DocumentRevision& revision, QObject* receiver,
                                     std::function<void(std::optional<QString>)> done) {
        // Here the answer is given even when the page is gone, as "no file", so the caller does
        // not wait for it in vain.
        if (!page)
            return done(std::nullopt);
        page->resolveMarkupPdf(revision, receiver, std::move(done));
    };
    inputs.onOpenPath = m_inputs.onOpenPath;
    inputs.onDownload = [page](const ManagedDocument& chosen) {
        if (!page)
            return;
        // Downloads the current revision of the document chosen in the workspace, which need not
        // be the one it was opened with.
        if (const DocumentRevision* current = chosen.currentRevision())
            page->m_state.downloadRevision(chosen, *current);
    };
    inputs.onDetach = m_inputs.onOpenDetachedWorkspace;
    inputs.controller = m_controller;
    m_workspace = new PreviewWorkspaceDialog(std::move(inputs), this);
    m_workspace->show();
}

void DocumentManagerPage::resolveMarkupPdf(const DocumentRevision& revision, QObject* receiver,
                                           std::function<void(std::optional<QString>)> done)
{
    DocumentMarkupPdf::resolve(revision, receiver, m_state.hooks().ensureLocal, std::move(done));
}

void DocumentManagerPage::openIncomingDocument(const ManagedDocument& document)
{
    // Goes to the controller that `openWorkspace` also hands to the workspace dialog, so the two
    // meet there.
    m_controller->offer(document);
}

PreviewWorkspaceDialog* DocumentManagerPage::workspace() const
{
    return m_workspace.data();
}

ordered_json DocumentManagerPage::describeDetails() const
{
    // JSON null stands for "no document selected"; `describeHistory` uses it in the same way.
    if (!m_state.selectedDocument)
        return nullptr;
    const ManagedDocument& document = *m_state.selectedDocument;
    ordered_json rows = ordered_json::object();
    // The label is the key, so the rows appear in the panel's order, and two rows with the same
    // label would leave just the later value.
    for (const DocumentCards::DetailRow& row : DocumentCards::detailRows(document))
        rows[row.label.toStdString()] = ZarnJson::str(row.value);
    ordered_json buttons = ordered_json::array();
    // Reads the real buttons, nested ones included, and keeps those whose object name has this
    // prefix. A new button in the panel has to follow the naming to be listed.
    for (QPushButton* button : m_details->findChildren<QPushButton*>())
        if (button->objectName().startsWith(QLatin1String("documents.details.")))
            buttons.push_back({{"label", ZarnJson::str(button->text())}, {"enabled", button->isEnabled()}});
    ordered_json out = ordered_json::object();
    out["document"] = ZarnJson::str(document.id);
    out["title"] = ZarnJson::str(document.title);
    out["icon"] =
        ZarnJson::str(DocumentCards::iconWord(DocumentCards::fileIcon(DocumentCards::currentFileName(document))));
    out["rows"] = std::move(rows);
    out["description"] = document.description.isEmpty() ? ordered_json(nullptr) : ZarnJson::str(document.description);
    out["buttons"] = std::move(buttons);
    out["menu"] = DocumentCards::describeMenu(DocumentCards::documentMenu(document));
    return out;
}

ordered_json DocumentManagerPage::describeHistory() const
{
    // Null if no history was opened yet or if the document no longer exists.
    const ManagedDocument* document = m_historyDocumentId ? m_state.findDocument(*m_historyDocumentId) : nullptr;
    if (!document)
        return nullptr;
    ordered_json versions = ordered_json::array();
    // Stays null if none of the entries is marked as current; otherwise it repeats that entry's
    // text.
    ordered_json current = nullptr;
    for (const DocumentCards::HistoryEntry& entry : DocumentCards::history(*document)) {
        versions.push_back({{"text", ZarnJson::str(entry.text)},
                            {"createdAt", ZarnJson::str(entry.createdAt)},
                            {"icon", entry.current ? "check" : "history"}});
        if (entry.current)
            current = ZarnJson::str(entry.text);
    }
    return {{"title", ZarnJson::str(DocumentCards::historyTitle(*document))},
            {"versions", std::move(versions)},
            {"current", std::move(current)}};
}

// The files, comments and history of one issue, each in its own dialog; a list is read anew from
// the issue store on every redraw.
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/person_avatar.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"
#include "shell/issues/issue_form_values.h"
#include "shell/issues/shell_issues.h"
#include "shell/services/document_host.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// openDialog passes this to the frame for the attachments, comments and history dialogs, so a
// change here resizes them together.
constexpr int filesDialogWidth = 560;

// The history dialog uses this for its title icon and for the symbols of its entries, so both
// follow the look table in IssueFormValues.
QColor kindColor(const ProjectIssue& issue)
{
    return QColor::fromRgba(IssueFormValues::kindLook(issue.kind).color);
}

// Maps the free text of a history action to a symbol by the German word it contains. The order of
// the tests decides when several words occur: "Kommentar erstellt" gets the speech bubble, because
// the comment test runs before the one for "erstellt".
QString historyIconName(const QString& action)
{
    // The search words below are lower case, so the text has to be lowered first; otherwise
    // "Anhang" at the start of an action would miss its test.
    const QString lower = action.toLower();
    if (lower.contains(QLatin1String("kommentar")))
        return QStringLiteral("chat_bubble_outline");
    if (lower.contains(QLatin1String("anhang")))
        return QStringLiteral("attach_file");
    if (lower.contains(QLatin1String("erstellt")))
        return QStringLiteral("add_circle_outline");
    if (lower.contains(QLatin1String("migriert")))
        return QStringLiteral("sync");
    // Any other action, an empty one included, counts as a plain edit.
    return QStringLiteral("edit_note");
}

// Every image subtype shares one symbol through the prefix, while PDF needs an exact match. An
// empty or other type falls through to the neutral file symbol.
QString attachmentIconName(const QString& mimeType)
{
    if (mimeType.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mimeType == QLatin1String("application/pdf"))
        return QStringLiteral("picture_as_pdf");
    return QStringLiteral("insert_drive_file");
}

QLabel* iconLabel(const QString& icon, int px, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setProperty("zarnIcon", icon);
    // The pixmap is drawn for the screen scale of the parent, since the label itself has not been
    // placed on a screen yet. On a display scaled by 2 this keeps the symbol sharp at the same
    // logical size.
    label->setPixmap(ZarnIcons::pixmap(icon, px, color, parent->devicePixelRatioF()));
    label->setFixedSize(px, px);
    return label;
}

QLabel* smallMuted(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Wrapping is on by default here; a caller that needs a single line has to switch it off
    // again, as attachmentRow does for the time.
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
    return label;
}

QWidget* busyIndicator(QWidget* parent, const QString& objectName)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // An equal minimum and maximum of 0 puts a QProgressBar into its busy mode, which moves
    // without showing a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(4);
    return bar;
}

// Removes and deletes everything in the layout.
void clearLayout(QLayout* layout)
{
    // takeAt hands the item over to the caller, so the loop both empties the layout and takes on
    // the duty to delete what it held. It ends when takeAt answers null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater leaves the widget alive until control returns to the event loop, so it
            // is hidden at once to keep old rows from showing beside the new content. Deleting
            // directly would be dangerous when the clear is started from a signal of a widget
            // inside the list.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout())
            clearLayout(inner);
        // For a nested layout the item is the layout itself, which is why its contents are cleared
        // before this delete. For a widget this frees just the wrapper item, not the widget.
        delete item;
    }
}

// A row that runs its action when clicked anywhere but on its own buttons.
class ClickableRow : public QFrame {
public:
    ClickableRow(std::function<void()> action, QWidget* parent) : QFrame(parent), m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The action runs on release and just while the pointer is still inside the row, so a
        // press can be called off by dragging out before letting go. The last test matters because
        // calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_action;
};

// A circle in the kind colour at 10 % holding the action's symbol in the kind colour.
class HistoryBadge : public QWidget {
public:
    HistoryBadge(const QString& icon, const QColor& color, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_color(color)
    {
        setObjectName(QStringLiteral("issue.history.badge"));
        setProperty("zarnIcon", icon);
        // The same 32 pixels as the PersonAvatar in historyCard, so entries with and without an
        // actor line up.
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill is a copy, because the symbol below still needs m_color at full strength.
        QColor fill = m_color;
        fill.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        const QPixmap symbol = ZarnIcons::pixmap(m_icon, 18, m_color, devicePixelRatioF());
        // Centres the symbol: with a badge of 32 pixels, (32 - 18) / 2 leaves a margin of 7 on
        // each side.
        p.drawPixmap(QRect((width() - 18) / 2, (height() - 18) / 2, 18, 18), symbol);
    }

private:
    QString m_icon;
    QColor m_color;
};

// What the dialogs share while they are open.
struct FilesDialog {
    // The shell can go away while a dialog or a database job is still running, so code that uses
    // this guard tests it first.
    ShellGuard shell;
    // A copy taken when the dialog opens; the reads and writes started from the dialog use it and
    // it is not refreshed in between.
    ProjectIssue issue;
    ZarnDialogFrame frame;
    QVBoxLayout* list = nullptr; // the slot rebuilt on every redraw
    int generation = 0;          // a later redraw wins over an earlier one still loading
};

// A large grey symbol above a line and an optional small grey line, centred: an empty list.
QWidget* issueEmptyView(const QString& icon, const QString& text, const QString& detail, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("issue.empty"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    const QColor grey = zarn().textMuted.toQColor();
    auto* symbol = new QLabel(view);
    symbol->setProperty("zarnIcon", icon);
    symbol->setPixmap(ZarnIcons::pixmap(icon, 56, grey, view->devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* line = new QLabel(text, view);
    line->setObjectName(QStringLiteral("issue.empty.text"));
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(css(zarn().text)));
    column->addWidget(line);
    // Comments and history pass no detail, and then no label is added, so the column keeps no gap
    // for it.
    if (!detail.isEmpty()) {
        auto* small = new QLabel(detail, view);
        small->setAlignment(Qt::AlignCenter);
        small->setWordWrap(true);
        small->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
        column->addWidget(small);
    }
    return view;
}

// Empties the dialog's slot. Without entries it shows the empty view and answers null; else it
// puts a scrolling list there and answers the layout that takes the entries.
struct ListLook {
    // Callers fill this struct by position, so a new or moved field means changing the braces in
    // showAttachments, showComments and showHistory as well. The three empty fields serve the
    // empty view; the rest apply to the scrolling list.
    QString emptyIcon;
    QString emptyText;
    QString emptyDetail;
    QString objectName;
    int spacing = 0;
    // In pixels, a lower bound for the scroll area, so that a short list does not collapse the
    // dialog.
    int minimumHeight = 0;
};
QVBoxLayout* freshList(const std::shared_ptr<FilesDialog>& shared, bool empty, const ListLook& look)
{
    // Clearing comes first for both outcomes, because the slot still holds the busy line, the
    // skeleton or the former list at this point.
    clearLayout(shared->list);
    if (empty) {
        shared->list->addWidget(issueEmptyView(look.emptyIcon, look.emptyText, look.emptyDetail, shared->frame.dialog));
        // Null tells the caller that the slot is already complete and that there is nothing to
        // fill.
        return nullptr;
    }
    auto* body = new QWidget;
    auto* entries = new QVBoxLayout(body);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(look.spacing);
    QScrollArea* scroll = ZarnForm::scrollingForm(body, shared->frame.dialog);
    scroll->setObjectName(look.objectName);
    scroll->setMinimumHeight(look.minimumHeight);
    shared->list->addWidget(scroll);
    // The layout sits on the body widget, so callers get the parent for their entries through
    // parentWidget() of this layout.
    return entries;
}

// After the dialog has closed: the issue center's lists and counts follow, then `done`.
void refreshOnClose(const std::shared_ptr<FilesDialog>& shared, std::function<void()> done)
{
    // QDialog emits finished for every way of closing it, so the refresh does not depend on the
    // close button. The dialog is also the receiver, which ends the connection together with it.
    QObject::connect(shared->frame.dialog, &QDialog::finished, shared->frame.dialog, [shared, done](int) {
        // The guard is copied out, so the callback of refreshCounts carries just what it needs and
        // does not hold the dialog's shared state.
        const ShellGuard guard = shared->shell;
        // With the shell gone there are no counts to refresh, but the caller is still told that
        // the dialog has closed.
        if (!guard) {
            if (done)
                done();
            return;
        }
        ShellIssues::refreshCounts(*guard, [guard, done] {
            // Tested again because the counts arrive later: by then the shell may have gone or may
            // no longer be shown. The redraw comes before `done`, so the caller continues with a
            // view that is up to date.
            if (guard && guard->shown())
                guard->redraw();
            if (done)
                done();
        });
    });
}

// Builds the frame and its empty list slot without opening it; the caller adds buttons, connects
// the signals, starts the first load and then calls open(). The returned pointer is captured by
// the callbacks, which keeps the shared state alive as long as one of them exists.
std::shared_ptr<FilesDialog> openDialog(ShellContext& context, const ProjectIssue& issue, const QString& name,
                                        const QString& icon, const QColor& iconColor, const QString& titleWord)
{
    auto shared = std::make_shared<FilesDialog>();
    shared->shell = ShellGuard(context);
    shared->issue = issue;
    shared->frame = ZarnDialogFrame::make(context.dialogParent(), name, icon, iconColor,
                                          issue.displayId() + QStringLiteral(" · ") + titleWord, filesDialogWidth);
    shared->list = new QVBoxLayout;
    shared->list->setSpacing(0);
    // The stretch of 1 gives the slot the spare height; the comment input, added to the same
    // layout later without a stretch, keeps its own height below it.
    shared->frame.content->addLayout(shared->list, 1);
    return shared;
}

// Shows the busy line, reads the list on the database worker and shows it; a list that cannot be
// read looks like an empty one. A later reload wins over an earlier one still running.
template <class List>
void reloadList(const std::shared_ptr<FilesDialog>& shared, const QString& loadingName,
                List (ProjectIssueRepository::*read)(const QString&),
                void (*show)(const std::shared_ptr<FilesDialog>&, const List&))
{
    // Each reload takes a new number and its answer is shown just when that number is still
    // current. If load 1 is running when a finished upload starts load 2, the counter stands at 2,
    // and the late answer of load 1 is dropped instead of replacing the newer list.
    const int generation = ++shared->generation;
    clearLayout(shared->list);
    shared->list->addWidget(busyIndicator(shared->frame.dialog, loadingName));
    // The worker gets its own copy of the id, so it does not read the shared dialog state from
    // another thread.
    const QString issueId = shared->issue.id;
    ZarnAsync::run(
        shared->frame.dialog,
        [issueId, read] {
            // The repository is created inside the job, so the object is used just by the worker
            // that runs it.
            ProjectIssueRepository repository(ZarnDatabase::instance());
            return (repository.*read)(issueId);
        },
        [shared, generation, show](const List& list) {
            if (generation == shared->generation)
                show(shared, list);
        },
        [shared, generation, show](std::exception_ptr) {
            // The braces make an empty list of the type that `read` returns, which leads `show`
            // into its empty view. A failure of an outdated load is dropped like its result would
            // be.
            if (generation == shared->generation)
                show(shared, {});
        });
}

// ---- attachments

void showAttachments(const std::shared_ptr<FilesDialog>& shared, const QList<ProjectIssueAttachment>& attachments);

// Loading and showing call each other in a circle: a shown row has a remove button,
// removeAttachment ends in this reload, and the reload shows new rows. That is why showAttachments
// is declared before its definition.
void reloadAttachments(const std::shared_ptr<FilesDialog>& shared)
{
    reloadList(shared, QStringLiteral("issue.attachments.loading"), &ProjectIssueRepository::listAttachments,
               &showAttachments);
}

// Runs the deletion on the database worker and reads the list again afterwards. The button is held
// by a QPointer because another reload, for example after adding files, can delete the row while
// the removal is still running.
void removeAttachment(const std::shared_ptr<FilesDialog>& shared, const ProjectIssueAttachment& attachment,
                      QPointer<QToolButton> button)
{
    const ProjectIssue issue = shared->issue;
    ZarnAsync::run(
        shared->frame.dialog,
        [issue, attachment] { ProjectIssueRepository(ZarnDatabase::instance()).deleteAttachment(issue, attachment); },
        [shared] {
            // An empty message replaces the one that an earlier failed try may have left in the
            // frame.
            shared->frame.showError({});
            reloadAttachments(shared);
        },
        [shared, button](std::exception_ptr error) {
            // After a failure the row stays in the list, so its button must work again. The
            // success path can skip this, as the reload replaces the row with its button.
            if (button)
                button->setEnabled(true);
            shared->frame.showError(QStringLiteral("Anhang konnte nicht entfernt werden: ") +
                                    ZarnFailure::message(error));
        });
}

QWidget* attachmentRow(const std::shared_ptr<FilesDialog>& shared, const ProjectIssueAttachment& attachment,
                       QWidget* parent)
{
    const ShellGuard shell = shared->shell;
    const QString path = attachment.localPath;
    // The click action holds the shell guard and the path rather than the shared state, since
    // opening a document needs nothing else from the dialog.
    auto* row = new ClickableRow(
        [shell, path] {
            if (!shell)
                return;
            // Without a registered document host the lookup gives null and the click has no
            // effect.
            if (DocumentHost* documents = shell->services().find<DocumentHost>())
                documents->openDocumentPath(*shell, path);
        },
        parent);
    row->setObjectName(QStringLiteral("issue.attachment.") + attachment.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 8, 4, 8);
    line->setSpacing(12);
    QLabel* icon = iconLabel(attachmentIconName(attachment.mimeType), 24, zarn().accent.toQColor(), row);
    icon->setObjectName(QStringLiteral("issue.attachment.icon"));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ZarnElidedLabel(attachment.fileName, row);
    name->setObjectName(QStringLiteral("issue.attachment.name"));
    texts->addWidget(name);
    QLabel* time =
        smallMuted(attachment.createdAt.toLocal().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), row);
    time->setObjectName(QStringLiteral("issue.attachment.time"));
    // Takes back the wrapping set by smallMuted, so date and time stay on one line.
    time->setWordWrap(false);
    texts->addWidget(time);
    line->addLayout(texts, 1);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("issue.attachment.remove"));
    remove->setToolTip(QStringLiteral("Anhang entfernen"));
    remove->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 20, zarn().textMuted.toQColor()));
    remove->setAutoRaise(true);
    // The row sets a pointing hand that its children inherit; the arrow marks the button as
    // separate from the click that opens the file.
    remove->setCursor(Qt::ArrowCursor);
    // Once: a second click before the list reloads would record a second removal.
    QObject::connect(remove, &QToolButton::clicked, row, [shared, attachment, remove] {
        remove->setEnabled(false);
        removeAttachment(shared, attachment, remove);
    });
    line->addWidget(remove);
    return row;
}

void showAttachments(const std::shared_ptr<FilesDialog>& shared, const QList<ProjectIssueAttachment>& attachments)
{
    // Sizes the list for up to five rows of 56 pixels plus 4: one file gives 60, three give 172,
    // and five or more give 284, after which the list scrolls. The type is spelled out because
    // std::min needs both arguments to have the same one.
    const int shownRows = int(std::min<qsizetype>(attachments.size(), 5));
    QVBoxLayout* rows = freshList(shared, attachments.isEmpty(),
                                  {QStringLiteral("attach_file"), QStringLiteral("Noch keine Dateien angehängt"),
                                   QStringLiteral("Fotos, PDFs und andere Projektdateien können ergänzt werden."),
                                   QStringLiteral("issue.attachments.list"), 0, shownRows * 56 + 4});
    if (!rows)
        return;
    QWidget* body = rows->parentWidget();
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        // A line goes before each row but the first, so none stands above the list or below its
        // last row.
        if (i > 0) {
            auto* divider = new QFrame(body);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(zarn().border)));
            rows->addWidget(divider);
        }
        rows->addWidget(attachmentRow(shared, attachments.at(i), body));
    }
    // Takes up leftover height at the end, so a few rows stay at the top instead of being spread
    // apart.
    rows->addStretch();
}

void addFiles(const std::shared_ptr<FilesDialog>& shared, QPushButton* button)
{
    FileDialogRequest request;
    request.parent = shared->frame.dialog;
    const std::optional<QStringList> picked = FileDialogService::instance()->pickFiles(request);
    // No value means that nothing was picked. The shell is tested after the file dialog has
    // returned, because it may have gone while that was open.
    if (!picked || !shared->shell)
        return;
    QStringList paths;
    for (const QString& path : *picked)
        if (!path.trimmed().isEmpty())
            paths.append(path);
    if (paths.isEmpty())
        return;
    // Issue, paths and user name are copied before the job starts, so the worker touches neither
    // the shell nor the dialog.
    const ProjectIssue issue = shared->issue;
    const QString actor = shared->shell->userName();
    // The button stays off until the job ends either way, which prevents a second batch from this
    // button in the meantime.
    button->setEnabled(false);
    QPointer<QPushButton> guard(button);
    // Shared by both outcomes below; the QPointer covers the case that the button has been
    // destroyed before the job reports back.
    auto enable = [guard] {
        if (guard)
            guard->setEnabled(true);
    };
    ZarnAsync::run(
        shared->frame.dialog,
        [issue, paths, actor] {
            // The files are stored one after another and an exception ends the loop. If the second
            // of three fails, the first remains stored and the third is not tried.
            ProjectIssueRepository repository(ZarnDatabase::instance());
            for (const QString& path : paths)
                repository.addAttachment(issue, path, actor);
        },
        [shared, enable] {
            enable();
            shared->frame.showError({});
            reloadAttachments(shared);
        },
        [shared, enable](std::exception_ptr error) {
            enable();
            // The files stored before the failure stay and are shown.
            shared->frame.showError(QStringLiteral("Anhang konnte nicht gespeichert werden: ") +
                                    ZarnFailure::message(error));
            reloadAttachments(shared);
        });
}

// ---- comments

QWidget* commentCard(const ZarnRow& comment, QWidget* parent)
{
    const QString author = comment.value(QStringLiteral("author")).toString();
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("issue.comment"));
    // The dot in the object name is escaped, because a style sheet would otherwise read what
    // follows it as a class. Selecting by name keeps border and background on the card and off the
    // labels inside it.
    card->setStyleSheet(QStringLiteral("#issue\\.comment { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(css(zarn().surfaceAlt), css(zarn().border)));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(10);
    line->addWidget(new PersonAvatar(author, {}, {}, {}, 32, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* body = new QLabel(comment.value(QStringLiteral("body")).toString(), card);
    body->setObjectName(QStringLiteral("issue.comment.body"));
    body->setWordWrap(true);
    // Lets the user mark and copy the comment with the mouse, which a QLabel does not allow by
    // default.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(body);
    QLabel* meta = smallMuted(
        author + QStringLiteral(" · ") + ZarnFormat::dateTime(comment.value(QStringLiteral("created_at"))), card);
    meta->setObjectName(QStringLiteral("issue.comment.meta"));
    texts->addWidget(meta);
    line->addLayout(texts, 1);
    return card;
}

void showComments(const std::shared_ptr<FilesDialog>& shared, const ZarnRows& comments)
{
    QVBoxLayout* cards = freshList(shared, comments.isEmpty(),
                                   {QStringLiteral("chat_bubble_outline"),
                                    QStringLiteral("Noch keine Kommentare"),
                                    {},
                                    QStringLiteral("issue.comments.list"),
                                    8,
                                    280});
    if (!cards)
        return;
    QWidget* body = cards->parentWidget();
    // The stretch goes in before the cards, so a short conversation is pushed down towards the
    // input field.
    cards->addStretch();
    // Newest first from the store; the newest sits at the bottom, next to the input.
    for (qsizetype i = comments.size() - 1; i >= 0; --i)
        cards->addWidget(commentCard(comments.at(i), body));
    // The body's direct parent is the viewport of the scroll area, so the loop climbs until it
    // meets the scroll area itself.
    QWidget* scroll = body;
    while (scroll && !qobject_cast<QScrollArea*>(scroll))
        scroll = scroll->parentWidget();
    QPointer<QScrollArea> guard(qobject_cast<QScrollArea*>(scroll));
    // The scroll range is not known until the new cards have been laid out, so the jump to the end
    // waits for the next turn of the event loop. The guard is needed because a reload could remove
    // the list before then.
    QTimer::singleShot(0, scroll, [guard] {
        if (guard)
            guard->verticalScrollBar()->setValue(guard->verticalScrollBar()->maximum());
    });
}

void reloadComments(const std::shared_ptr<FilesDialog>& shared)
{
    reloadList(shared, QStringLiteral("issue.comments.loading"), &ProjectIssueRepository::listComments, &showComments);
}

void sendComment(const std::shared_ptr<FilesDialog>& shared, QPlainTextEdit* field, QToolButton* send)
{
    const QString body = field->toPlainText().trimmed();
    // The button's state doubles as the lock for a running save: the keyboard shortcut calls this
    // method directly, so without the isEnabled test a repeated Ctrl+Enter would store the comment
    // twice. A text of blanks alone is ignored without a message.
    if (body.isEmpty() || !send->isEnabled() || !shared->shell)
        return;
    const QString issueId = shared->issue.id;
    const QString author = shared->shell->userName();
    send->setEnabled(false);
    QPointer<QPlainTextEdit> fieldGuard(field);
    QPointer<QToolButton> sendGuard(send);
    ZarnAsync::run(
        shared->frame.dialog,
        [issueId, body, author] { ProjectIssueRepository(ZarnDatabase::instance()).addComment(issueId, body, author); },
        [shared, fieldGuard, sendGuard] {
            if (sendGuard)
                sendGuard->setEnabled(true);
            // The field is emptied after the comment has been stored and not when it is sent, so
            // that a failed save loses nothing.
            if (fieldGuard)
                fieldGuard->clear();
            shared->frame.showError({});
            reloadComments(shared);
        },
        [shared, sendGuard](std::exception_ptr error) {
            // The text stays in the field for another try.
            if (sendGuard)
                sendGuard->setEnabled(true);
            shared->frame.showError(QStringLiteral("Kommentar konnte nicht gespeichert werden: ") +
                                    ZarnFailure::message(error));
        });
}

// ---- history

QWidget* historyCard(const ProjectIssueHistoryEntry& entry, const QColor& color, QWidget* parent)
{
    // An actor of blanks alone counts as missing. Such an entry gets the large badge with the
    // action's symbol and a fixed name in its last line; an entry with an actor gets the avatar
    // there and a small symbol beside the action instead.
    const QString actor = entry.actor.trimmed();
    const QString icon = historyIconName(entry.action);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("issue.history.entry"));
    card->setStyleSheet(QStringLiteral("#issue\\.history\\.entry { background: %1; border: 1px solid %2; "
                                       "border-radius: 8px; }")
                            .arg(css(zarn().surfaceAlt), css(zarn().border)));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(10);
    if (actor.isEmpty())
        line->addWidget(new HistoryBadge(icon, color, card), 0, Qt::AlignTop);
    else
        line->addWidget(new PersonAvatar(actor, {}, {}, {}, 32, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    if (!actor.isEmpty()) {
        QLabel* symbol = iconLabel(icon, 16, color, card);
        symbol->setObjectName(QStringLiteral("issue.history.icon"));
        head->addWidget(symbol);
    }
    auto* action = new QLabel(entry.action, card);
    action->setObjectName(QStringLiteral("issue.history.action"));
    action->setStyleSheet(QStringLiteral("font-weight: 600;"));
    head->addWidget(action, 1);
    texts->addLayout(head);
    // Details of blanks alone add no label, so the card has no empty line between action and time.
    if (!entry.details.trimmed().isEmpty()) {
        QLabel* details = smallMuted(entry.details, card);
        details->setObjectName(QStringLiteral("issue.history.details"));
        texts->addWidget(details);
    }
    // The stored time is converted to the local zone before formatting, so the card shows the
    // user's clock time.
    const QString when = entry.createdAt.toLocal().toQDateTime().toString(QStringLiteral("dd.MM.yyyy · HH:mm"));
    QLabel* meta =
        smallMuted((actor.isEmpty() ? QStringLiteral("ZARNOVA") : entry.actor) + QStringLiteral(" · ") + when, card);
    meta->setObjectName(QStringLiteral("issue.history.meta"));
    texts->addWidget(meta);
    line->addLayout(texts, 1);
    return card;
}

void showHistory(const std::shared_ptr<FilesDialog>& shared, const QList<ProjectIssueHistoryEntry>& entries)
{
    QVBoxLayout* cards = freshList(shared, entries.isEmpty(),
                                   {QStringLiteral("history"),
                                    QStringLiteral("Noch keine Änderungen protokolliert"),
                                    {},
                                    QStringLiteral("issue.history.list"),
                                    6,
                                    420});
    if (!cards)
        return;
    // Looked up once, as all entries belong to the same issue and so share its kind colour.
    const QColor color = kindColor(shared->issue);
    // Entries keep the order in which the repository delivers them and the view starts at the top,
    // unlike the comments, which are reversed and scrolled to the end.
    for (const ProjectIssueHistoryEntry& entry : entries)
        cards->addWidget(historyCard(entry, color, cards->parentWidget()));
    cards->addStretch();
}

void showHistoryError(const std::shared_ptr<FilesDialog>& shared, const QString& message)
{
    // Removes the loading skeleton, so the message stands alone. Unlike the lists read through
    // reloadList, a history that could not be read is thus told apart from an empty one.
    clearLayout(shared->list);
    auto* label = new QLabel(QStringLiteral("Verlauf konnte nicht geladen werden: ") + message, shared->frame.dialog);
    label->setObjectName(QStringLiteral("issue.history.failed"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    shared->list->addWidget(label);
}

} // namespace

// Gives code outside this file the same mapping from action to symbol that the history cards use,
// in the theme's text colour rather than the kind colour.
QIcon ShellIssues::historyIcon(const QString& action)
{
    return ZarnIcons::icon(historyIconName(action), 20, zarn().text.toQColor());
}

void ShellIssues::manageIssueAttachments(ShellContext& context, const ProjectIssue& issue, std::function<void()> done)
{
    auto shared = openDialog(context, issue, QStringLiteral("issue.attachments"), QStringLiteral("attach_file"),
                             zarn().accent.toQColor(), QStringLiteral("Anhänge"));
    const ZarnDialogFrame& frame = shared->frame;
    QPushButton* close =
        frame.addButton(QStringLiteral("Schließen"), QStringLiteral("issue.attachments.close"), QStringLiteral("text"));
    QPushButton* add = frame.addButton(QStringLiteral("Dateien anhängen"), QStringLiteral("issue.attachments.add"),
                                       QStringLiteral("filled"), QStringLiteral("add_photo_alternate"));
    // reject() also emits finished, so this button leads into the refresh that refreshOnClose
    // connects below.
    QObject::connect(close, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    QObject::connect(add, &QPushButton::clicked, frame.dialog, [shared, add] { addFiles(shared, add); });
    // Connected before the dialog opens, so that no way of closing it can miss the refresh and
    // `done`.
    refreshOnClose(shared, std::move(done));
    reloadAttachments(shared);
    frame.open();
}

void ShellIssues::manageIssueComments(ShellContext& context, const ProjectIssue& issue, std::function<void()> done)
{
    const IssueKindLook look = IssueFormValues::kindLook(issue.kind);
    auto shared = openDialog(context, issue, QStringLiteral("issue.comments"), look.icon, QColor::fromRgba(look.color),
                             QStringLiteral("Kommentare"));
    const ZarnDialogFrame& frame = shared->frame;
    QDialog* dialog = frame.dialog;

    auto* input = new QHBoxLayout;
    input->setSpacing(8);
    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Kommentar schreiben"), dialog);
    fieldColumn->addWidget(label);
    auto* field = new QPlainTextEdit(dialog);
    field->setObjectName(QStringLiteral("issue.comments.field"));
    field->setPlaceholderText(QStringLiteral("Text eingeben …"));
    // Tab leaves the field for the next control instead of inserting a tab character, so the send
    // button can be reached from the keyboard.
    field->setTabChangesFocus(true);
    const int lineHeight = field->fontMetrics().lineSpacing();
    // The field is between two and four text lines high, plus 16 pixels: with a line spacing of 17
    // that is 50 to 84. Longer texts scroll inside it.
    field->setMinimumHeight(2 * lineHeight + 16);
    field->setMaximumHeight(4 * lineHeight + 16);
    fieldColumn->addWidget(field);
    input->addLayout(fieldColumn, 1);
    auto* send = new QToolButton(dialog);
    send->setObjectName(QStringLiteral("issue.comments.send"));
    send->setToolTip(QStringLiteral("Kommentar speichern"));
    send->setIcon(ZarnIcons::icon(QStringLiteral("send"), 20,
                                  ZarnThemeContext::instance().theme().components.filledButtonText.toQColor()));
    send->setIconSize(QSize(20, 20));
    // The radius of 20 in the style below is half of this size and makes the button a circle;
    // change both together.
    send->setFixedSize(40, 40);
    send->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; } "
                       "QToolButton:disabled { background: %2; }")
            .arg(css(ZarnThemeContext::instance().theme().components.filledButtonFill), css(zarn().textMuted)));
    input->addWidget(send, 0, Qt::AlignBottom);
    // Added after the list slot that openDialog has put into the same layout, so the input stands
    // below the comments.
    frame.content->addLayout(input);

    QObject::connect(send, &QToolButton::clicked, dialog, [shared, field, send] { sendComment(shared, field, send); });
    // The field's submit: Ctrl+Enter (Enter alone starts a new line).
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Qt reports the main Return key and the keypad's Enter as different keys, so each needs
        // its own shortcut.
        auto* shortcut = new QShortcut(keys, field);
        // Limits the shortcut to the time when the field itself has the focus.
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, dialog,
                         [shared, field, send] { sendComment(shared, field, send); });
    }

    QPushButton* close =
        frame.addButton(QStringLiteral("Schließen"), QStringLiteral("issue.comments.close"), QStringLiteral("text"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    refreshOnClose(shared, std::move(done));
    reloadComments(shared);
    frame.open();
    // Set after opening, so the user can start typing without clicking into the field.
    field->setFocus();
}

void ShellIssues::manageIssueHistory(ShellContext& context, const ProjectIssue& issue, std::function<void()> done)
{
    auto shared = openDialog(context, issue, QStringLiteral("issue.history"), QStringLiteral("history"),
                             kindColor(issue), QStringLiteral("Verlauf"));
    QDialog* dialog = shared->frame.dialog;
    QPushButton* close = shared->frame.addButton(QStringLiteral("Schließen"), QStringLiteral("issue.history.close"),
                                                 QStringLiteral("text"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // This dialog just reads, so closing it needs no refresh of the counts and `done` is connected
    // directly. It is tested here because calling an empty function would throw.
    if (done)
        QObject::connect(dialog, &QDialog::finished, dialog, [done](int) { done(); });

    // Fills the slot while the history loads; showHistory or showHistoryError clears it again.
    shared->list->addWidget(new ZarnTableSkeleton(8, {3, 4, 2, 1, 3}, dialog));
    const QString issueId = issue.id;
    // The history is read once per dialog, so no generation check is needed here. It does not use
    // reloadList, because a failure has to reach showHistoryError with its message.
    ZarnAsync::run(
        dialog, [issueId] { return ProjectIssueRepository(ZarnDatabase::instance()).listHistory(issueId); },
        [shared](const QList<ProjectIssueHistoryEntry>& entries) { showHistory(shared, entries); },
        [shared](std::exception_ptr error) { showHistoryError(shared, ZarnFailure::message(error)); });
    shared->frame.open();
}

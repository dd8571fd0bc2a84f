/*
 * Builds the modal dialog that creates an issue or edits an existing one, and stores what was
 * typed. The constructor lays out heading, scrolling form, error line and buttons. input() reads
 * the fields back, submit() checks them and copies them into an IssueStore, and an asynchronous
 * job turns that into a create or a save. Success closes the dialog as accepted; a failure leaves
 * it open with the message in the error line. m_busy spans the job and holds off a second submit
 * and the ways out, while the fit functions keep the heights in step with the content.
 */
#include "shell/issues/issue_dialog.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/directory_suggest_field.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"
#include "shell/services/acceptance_sections.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

using ZarnForm::choiceField;
using ZarnForm::formRow;
using ZarnForm::labelled;
using ZarnForm::lineField;

namespace {

// The width is fixed, so fitHeight() passes this same value to resize() and in effect changes just
// the height.
constexpr int issueDialogWidth = 680;
// The notice line's fixed dark amber.
constexpr QRgb noticeColor = 0xFFB36A00;

// The labels keep the order of allProjectIssueStatuses(), so a combo box index is also an index
// into that list. The form picks its start entry that way and input() reads the choice back that
// way; sorting or filtering here alone would store the wrong status.
QStringList statusLabels()
{
    QStringList labels;
    for (ProjectIssueStatus status : allProjectIssueStatuses())
        labels << statusLabel(status);
    return labels;
}

// Bound to the order of allProjectIssuePriorities() in the same way as the status labels.
QStringList priorityLabels()
{
    QStringList labels;
    for (ProjectIssuePriority priority : allProjectIssuePriorities())
        labels << priorityLabel(priority);
    return labels;
}

// The dialog's values for the store: the issue (none for a new one) and what was typed.
struct IssueStore {
    // Decides between the two paths: with a value submit() saves edited(), without one it creates
    // draft(). edited() dereferences it unchecked, so it may run only when a value is present.
    std::optional<ProjectIssue> issue;
    QString projectId;
    ProjectIssueKind kind = ProjectIssueKind::task;
    IssueFormInput input;
    QString user;

    // The draft of a new issue.
    NewProjectIssue draft() const
    {
        // Company, follow-up, final, completion and discovery dates and the deadline basis have no
        // assignment of their own here; they are handed on solely through the payload call, which
        // receives the whole input. A new issue has no earlier payload, so that call starts from
        // an empty JSON object.
        NewProjectIssue draft;
        draft.projectId = projectId;
        draft.kind = kind;
        draft.title = input.title.trimmed();
        draft.description = input.description.trimmed();
        draft.status = input.status;
        draft.priority = input.priority;
        draft.responsible = input.responsible.trimmed();
        draft.trade = input.trade.trimmed();
        draft.dueAt = IssueFormValues::readDate(input.dueDate);
        draft.payload = IssueFormValues::payload(ordered_json::object(), input);
        draft.actor = user;
        return draft;
    }

    // The edited copy of an existing issue.
    ProjectIssue edited() const
    {
        ProjectIssueChanges changes;
        changes.title = input.title.trimmed();
        changes.description = input.description.trimmed();
        changes.responsible = input.responsible.trimmed();
        changes.trade = input.trade.trimmed();
        changes.status = input.status;
        changes.priority = input.priority;
        // Built from the stored issue rather than from an empty object as in draft(), so the
        // payload function has the existing values at hand.
        changes.payload = IssueFormValues::payload(*issue, input);
        changes.updatedBy = user;
        // Taken when the job runs edited(), not at the moment of the click.
        changes.updatedAt = ZarnClock::nowUtc();
        // An emptied or unreadable deadline keeps the stored one.
        changes.dueAt = IssueFormValues::readDate(input.dueDate);
        return issue->copyWith(changes);
    }
};

} // namespace

IssueDialog::IssueDialog(ShellContext& context, IssueDialogSetup setup, QWidget* parent)
    : QDialog(parent), m_shell(context), m_setup(std::move(setup))
{
    // An existing issue's own kind wins over the one in the setup. This has to come before
    // kindLook(), because icon, colour and several form labels follow from the kind.
    if (m_setup.issue)
        m_setup.kind = m_setup.issue->kind;
    m_look = IssueFormValues::kindLook(m_setup.kind);
    const bool create = !m_setup.issue;
    setObjectName(QStringLiteral("issue.dialog"));
    const QString heading = create ? m_look.word + QStringLiteral(" erstellen") : m_setup.issue->displayId();
    setWindowTitle(heading);
    setWindowIcon(ZarnIcons::icon(m_look.icon, 22, QColor::fromRgba(m_look.color)));
    setModal(true);
    // Qt deletes the dialog once it closes, so a plain pointer to it must not be used after that.
    // Callbacks that may come later hold a QPointer instead.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);

    QLabel* title = nullptr;
    m_head = ZarnForm::dialogHead(
        ZarnIcons::pixmap(m_look.icon, 24, QColor::fromRgba(m_look.color), devicePixelRatioF()), heading, this, &title);
    title->setObjectName(QStringLiteral("issue.dialog.heading"));
    column->addLayout(m_head);

    // buildForm() reads m_look and fills the field members, so it has to run after the look is
    // chosen and before anything touches a field such as m_title below.
    m_scroll = ZarnForm::scrollingForm(buildForm(), this);
    column->addWidget(m_scroll, 1);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("issue.dialog.error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(css(zarn().danger)));
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    // A set m_buttons tells updateNotice() that the dialog can be measured. The form is built
    // before this point, so its first notice update must not reach fitHeight(), which needs the
    // error label and this row.
    m_buttons = buttons;
    buttons->setSpacing(8);
    if (!create) {
        const struct {
            const char* name;
            const char* text;
            const char* icon;
            Next next;
        } links[] = {
            {"issue.dialog.history", "Verlauf", "history", Next::history},
            {"issue.dialog.comments", "Kommentare", "comment", Next::comments},
            // "&" would underline the next letter.
            {"issue.dialog.files", "Fotos && Dateien", "attach_file", Next::files},
        };
        for (const auto& link : links) {
            QPushButton* b = ZarnForm::button(QString::fromLatin1(link.name), QString::fromUtf8(link.text),
                                              QStringLiteral("text"), QString::fromLatin1(link.icon), this);
            // Copied into a local because the lambda outlives the loop and the links array;
            // capturing link by reference would dangle by the time of the click.
            const Next next = link.next;
            connect(b, &QPushButton::clicked, this, [this, next] { leaveFor(next); });
            buttons->addWidget(b);
            m_actions << b;
        }
    }
    buttons->addStretch();
    QPushButton* cancel = ZarnForm::button(QStringLiteral("issue.dialog.cancel"), QStringLiteral("Abbrechen"),
                                           QStringLiteral("text"), {}, this);
    connect(cancel, &QPushButton::clicked, this, &IssueDialog::reject);
    buttons->addWidget(cancel);
    QPushButton* save = ZarnForm::button(
        QStringLiteral("issue.dialog.save"), create ? QStringLiteral("Erstellen") : QStringLiteral("Speichern"),
        QStringLiteral("filled"), create ? QStringLiteral("add") : QStringLiteral("save"), this);
    // Enter in a one-line field therefore submits the form.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &IssueDialog::submit);
    buttons->addWidget(save);
    // setBusy() switches off the buttons in this list, so a new button that must not work during a
    // store belongs in it.
    m_actions << cancel << save;
    column->addLayout(buttons);

    setFixedWidth(issueDialogWidth);
    // Comes after all parts are in place, since the height is summed from the hints of head, form
    // and buttons.
    fitHeight();
    if (create)
        m_title->setFocus(Qt::OtherFocusReason);
}

QWidget* IssueDialog::buildForm()
{
    const IssueFormInput start = IssueFormValues::fromIssue(m_setup.issue);
    const QString hint = IssueFormValues::dateHint();

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);

    if (m_setup.issue) {
        // The acceptance protocols that recorded the issue, when the reports module is there.
        auto* acceptance = new QWidget(form);
        // The holder goes into the form even when no sections are found; it then stays empty.
        acceptance->setObjectName(QStringLiteral("issue.dialog.acceptance"));
        auto* seat = new QVBoxLayout(acceptance);
        seat->setContentsMargins(0, 0, 0, 0);
        AcceptanceSections* sections = m_shell ? m_shell->services().find<AcceptanceSections>() : nullptr;
        if (sections)
            seat->addWidget(sections->make(m_setup.projectId, m_setup.issue->id, acceptance));
        column->addWidget(acceptance);
    }

    m_title = lineField(QStringLiteral("issue.dialog.title"), start.title, {}, form);
    column->addWidget(labelled(QStringLiteral("Titel *"), m_title, form));

    m_description = new QPlainTextEdit(start.description, form);
    m_description->setObjectName(QStringLiteral("issue.dialog.description"));
    m_description->setTabChangesFocus(true);
    connect(m_description, &QPlainTextEdit::textChanged, this, &IssueDialog::fitDescription);
    column->addWidget(labelled(QStringLiteral("Beschreibung"), m_description, form));
    // The text was set in the constructor, before the signal was connected, so the first height
    // has to be worked out by hand.
    fitDescription();

    // Status and priority are chosen by position in their enum lists, whereas the deadline basis
    // further down is looked up by its text and read back as text.
    m_status = choiceField(QStringLiteral("issue.dialog.status"), statusLabels(),
                           int(allProjectIssueStatuses().indexOf(start.status)), form);
    m_priority = choiceField(QStringLiteral("issue.dialog.priority"), priorityLabels(),
                             int(allProjectIssuePriorities().indexOf(start.priority)), form);
    column->addLayout(formRow({{labelled(QStringLiteral("Status"), m_status, form), 1},
                               {labelled(QStringLiteral("Priorität"), m_priority, form), 1}}));

    m_company = new DirectorySuggestField(QStringLiteral("Zuständige Firma"), m_setup.companies, start.company, form);
    m_company->lineEdit()->setObjectName(QStringLiteral("issue.dialog.company"));
    m_responsible = lineField(QStringLiteral("issue.dialog.responsible"), start.responsible, {}, form);
    column->addLayout(
        formRow({{m_company, 1}, {labelled(QStringLiteral("Zuständige Person"), m_responsible, form), 1}}));

    m_trade = new DirectorySuggestField(QStringLiteral("Gewerk"), m_setup.trades, start.trade, form);
    m_trade->lineEdit()->setObjectName(QStringLiteral("issue.dialog.trade"));
    column->addWidget(m_trade);

    m_basis = choiceField(QStringLiteral("issue.dialog.basis"), IssueFormValues::deadlineBases(),
                          int(IssueFormValues::deadlineBases().indexOf(start.deadlineBase)), form);
    m_discovered = lineField(QStringLiteral("issue.dialog.discovered"), start.discoveryDate, hint, form);
    column->addLayout(formRow({{labelled(QStringLiteral("Fristgrundlage"), m_basis, form), 1},
                               {labelled(QStringLiteral("Festgestellt / entdeckt am"), m_discovered, form), 1}}));
    connect(m_basis, &QComboBox::currentIndexChanged, this, &IssueDialog::updateNotice);
    connect(m_discovered, &QLineEdit::textChanged, this, &IssueDialog::updateNotice);

    m_notice = new QLabel(form);
    m_notice->setObjectName(QStringLiteral("issue.dialog.notice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 700;").arg(QColor::fromRgba(noticeColor).name()));
    column->addWidget(m_notice);
    // The start values raised no signal the connections could catch, so the line for them is
    // computed here.
    updateNotice();

    m_due = lineField(QStringLiteral("issue.dialog.due"), start.dueDate, hint, form);
    m_followUp = lineField(QStringLiteral("issue.dialog.followUp"), start.followUpDate, hint, form);
    m_final = lineField(QStringLiteral("issue.dialog.final"), start.finalDate, hint, form);
    column->addLayout(formRow({{labelled(QStringLiteral("Hauptfrist · ") + m_look.mainDeadlineWord, m_due, form), 1},
                               {labelled(QStringLiteral("Nachfrist"), m_followUp, form), 1},
                               {labelled(QStringLiteral("Letzte Frist"), m_final, form), 1}}));

    m_completion = lineField(QStringLiteral("issue.dialog.completion"), start.completionDate, hint, form);
    column->addWidget(labelled(m_look.completionLabel, m_completion, form));

    auto* note = new QLabel(QStringLiteral("Das Fristdatum wird bewusst eingetragen. Die gewählte Norm allein erzeugt "
                                           "keine pauschale Ausführungsfrist."),
                            form);
    note->setObjectName(QStringLiteral("issue.dialog.note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
    column->addWidget(note);
    column->addStretch();
    return form;
}

// Returns the texts as typed; trimming happens in IssueStore, and submit() trims the title for its
// own check.
IssueFormInput IssueDialog::input() const
{
    IssueFormInput input;
    input.title = m_title->text();
    input.description = m_description->toPlainText();
    input.responsible = m_responsible->text();
    input.company = m_company->text();
    input.trade = m_trade->text();
    input.dueDate = m_due->text();
    input.followUpDate = m_followUp->text();
    input.finalDate = m_final->text();
    input.completionDate = m_completion->text();
    input.discoveryDate = m_discovered->text();
    input.deadlineBase = m_basis->currentText();
    // With nothing selected the index is -1, which lies outside the list, so value() falls back to
    // open; the priority falls back to normal likewise.
    input.status = allProjectIssueStatuses().value(m_status->currentIndex(), ProjectIssueStatus::open);
    input.priority = allProjectIssuePriorities().value(m_priority->currentIndex(), ProjectIssuePriority::normal);
    return input;
}

// Escape and the window's close button arrive here as well as the cancel button. Disabling the
// buttons is thus not enough: without this test the dialog could close, and be deleted, in the
// middle of a store.
void IssueDialog::reject()
{
    // A store under way decides how the dialog ends.
    if (!m_busy)
        QDialog::reject();
}

void IssueDialog::fitHeight()
{
    // As tall as the form, as far as the window allows; beyond that the form scrolls.
    const QMargins margins = layout()->contentsMargins();
    // The error line counts only while visible, together with the one extra gap it adds to the
    // layout.
    const int error = m_error->isVisible() ? m_error->sizeHint().height() + layout()->spacing() : 0;
    // Head, form and buttons have two gaps between them, hence twice the spacing. With margins of
    // 20 and 16, a spacing of 14, a head of 30 and buttons of 36, this gives 36 + 28 + 30 + 36 =
    // 130.
    const int chrome = margins.top() + margins.bottom() + 2 * layout()->spacing() + m_head->sizeHint().height() +
                       m_buttons->sizeHint().height() + error;
    const int wanted = m_scroll->widget()->sizeHint().height() + chrome + 8;
    const int available = parentWidget() ? parentWidget()->window()->height() - 40 : 900;
    // The lower bound is applied last, so 320 holds even if the parent window is smaller. For
    // example, a form of 900 with a chrome of 130 wants 1038; in a window 800 high 760 are
    // available, so the dialog becomes 760 high and the form scrolls.
    resize(issueDialogWidth, std::max(320, std::min(wanted, available)));
}

void IssueDialog::updateNotice()
{
    const QString line = IssueFormValues::siaNoticeLine(m_basis->currentText(), m_discovered->text());
    // isHidden() looks at the label's own state. isVisible() would also be false while the dialog
    // itself is not shown yet, and would then report a change that did not happen.
    const bool shownBefore = !m_notice->isHidden();
    m_notice->setText(line);
    m_notice->setVisible(!line.isEmpty());
    const bool shown = !line.isEmpty();
    // The dialog grows and shrinks with the line once it is built.
    if (shown != shownBefore && m_buttons)
        fitHeight();
}

void IssueDialog::fitDescription()
{
    // Three to six lines high, following the text.
    const QFontMetrics metrics(m_description->font());
    // One line of text still gives 3, five give 5 and ten give 6; longer text scrolls inside the
    // field.
    const int lines = std::clamp(m_description->document()->lineCount(), 3, 6);
    // Document margin and frame each count twice, for top and bottom. With a margin of 4, a frame
    // of 1 and a line spacing of 16 this is 8 + 2 + 4 = 14, so five lines make a field 94 high.
    const int frame = int(m_description->document()->documentMargin() * 2) + 2 * m_description->frameWidth() + 4;
    m_description->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

// Remembers the chosen destination and closes as a cancel, so typed changes are not stored. m_next
// is set first because reject() emits the signals in whose slots it may be read.
void IssueDialog::leaveFor(Next next)
{
    if (m_busy)
        return;
    m_next = next;
    QDialog::reject();
}

void IssueDialog::submit()
{
    if (m_busy || !m_shell)
        return;
    const IssueFormInput values = input();
    // A title of nothing but spaces counts as empty too. The dialog then ends like a cancel and
    // stores nothing.
    if (values.title.trimmed().isEmpty()) {
        QDialog::reject();
        return;
    }
    // A date that cannot be read would be dropped without a word; the dialog says so and stays.
    const QString unreadable = IssueFormValues::unreadableDates(values, m_look);
    // Runs for an empty text as well, which clears the message of an earlier attempt before the
    // store begins.
    setError(unreadable);
    if (!unreadable.isEmpty())
        return;
    setBusy(true);
    // The job works on this copy of the values and the user name, so it reads no widget and later
    // typing does not change what is stored.
    const IssueStore store{m_setup.issue, m_setup.projectId, m_setup.kind, values, m_shell->userName()};
    const QPointer<IssueDialog> guard(this);
    ZarnAsync::run(
        this,
        [store] {
            ProjectIssueRepository repository(ZarnDatabase::instance());
            if (store.issue)
                repository.save(store.edited(), QStringLiteral("Bearbeitet"));
            else
                repository.create(store.draft());
        },
        [guard] {
            // Set before accept(), so slots run by the closing already see that the issue was
            // stored.
            guard->m_stored = true;
            guard->setBusy(false);
            guard->accept();
        },
        [guard](std::exception_ptr error) {
            // Enables the buttons again while the fields keep their text, so the user can correct
            // something and save once more.
            guard->setBusy(false);
            ZarnFailure::report(QStringLiteral("Speichern"), error, [guard](const QString& text) {
                if (guard)
                    guard->setError(text);
            });
        });
}

void IssueDialog::setError(const QString& text)
{
    m_error->setText(text);
    // The visibility has to change before fitHeight(), which leaves a hidden error line out of the
    // sum.
    m_error->setVisible(!text.isEmpty());
    fitHeight();
}

// The flag matters as much as the buttons: submit(), reject() and leaveFor() test it, which also
// covers calls that do not come from a button.
void IssueDialog::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton* b : std::as_const(m_actions))
        b->setEnabled(!busy);
}

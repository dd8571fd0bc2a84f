// The section "Mängel" of the acceptance protocol dialog: the defect candidates, their ticks, the
// take-over of all open ones and "Mangel aufnehmen".
#include "reports/acceptance_protocol_dialog.h"

#include "core/data/controlling/master_classification_service.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Upper bound in pixels for the list's fixed height; refreshDefects() applies it after adding up
// the rows.
constexpr int maxListHeight = 220;
// Width to which rowLine() shortens a text. It is tied to the form's fixed width, so a long title
// cannot widen a row, which matters because the horizontal scroll bar is switched off.
constexpr int rowTextWidth = AcceptanceProtocolDialog::contentWidth - 80;

// Shortens the text with the new label's own font metrics and keeps the full wording as tooltip.
// The cut is made once at creation, which is enough because refreshDefects() builds new rows on
// each redraw.
QLabel* rowLine(const QString& text, bool muted, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, rowTextWidth));
    label->setToolTip(text);
    if (muted)
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

} // namespace

// Builds the empty frame of the section once; counts, button text, rows and visibility come from
// refreshDefects(). The box has no parent here and gets one when buildForm() adds it to its
// layout.
QWidget* AcceptanceProtocolDialog::buildDefects()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("acceptance.defects"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    m_defectsCount = new QLabel(box);
    m_defectsCount->setObjectName(QStringLiteral("acceptance.defects.count"));
    head->addWidget(m_defectsCount);
    // Created without a text, since the caption depends on the number of open candidates and is
    // set on each redraw.
    m_takeOver = ZarnForm::button(QStringLiteral("acceptance.defects.takeOver"), {}, QStringLiteral("text"), {}, box);
    connect(m_takeOver, &QPushButton::clicked, this, &AcceptanceProtocolDialog::takeOverOpen);
    head->addWidget(m_takeOver);
    head->addStretch(1);
    m_newDefect = ZarnForm::button(QStringLiteral("acceptance.defects.new"), QStringLiteral("Mangel aufnehmen"),
                                   QStringLiteral("outlined"), QStringLiteral("add"), box);
    connect(m_newDefect, &QPushButton::clicked, this, &AcceptanceProtocolDialog::newDefect);
    head->addWidget(m_newDefect);
    column->addLayout(head);

    // Holds the rows inside the scroll area. It needs no parent, as setWidget() below hands it
    // over to m_defectList.
    m_defectRows = new QWidget;
    m_defectRows->setObjectName(QStringLiteral("acceptance.defects.rows"));
    auto* rows = new QVBoxLayout(m_defectRows);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(4);
    m_defectList = new QScrollArea(box);
    m_defectList->setObjectName(QStringLiteral("acceptance.defects.list"));
    m_defectList->setWidgetResizable(true);
    m_defectList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_defectList->setWidget(m_defectRows);
    column->addWidget(m_defectList);
    m_defectsEmpty = new QLabel(box);
    m_defectsEmpty->setObjectName(QStringLiteral("acceptance.defects.empty"));
    column->addWidget(m_defectsEmpty);
    return box;
}

// Works the list out anew from the loaded issues, the ticks and the company field. A change to one
// of these three therefore needs a refresh() before the section shows it.
QList<ProjectIssue> AcceptanceProtocolDialog::candidates() const
{
    return AcceptanceForm::candidates(m_issues, m_selected, m_company->text());
}

// Rebuilds the section from m_issues, m_selected and the company text. It changes none of them, so
// refresh() may call it as often as it likes.
void AcceptanceProtocolDialog::refreshDefects()
{
    const QList<ProjectIssue> shown = candidates();
    m_defectsCount->setText(AcceptanceForm::linkedText(m_selected.size()));
    // Counts the shown candidates that are not ticked yet: with five shown and two of them ticked,
    // open is 3. At 0 the take-over button disappears.
    qsizetype open = 0;
    for (const ProjectIssue& issue : shown)
        open += m_selected.contains(issue.id) ? 0 : 1;
    m_takeOver->setText(AcceptanceForm::takeOverText(open));
    m_takeOver->setVisible(open > 0);
    m_takeOver->setEnabled(!m_busy);
    m_newDefect->setEnabled(!m_busy);

    // The old rows go at once from the names tests and the probe look for; Qt deletes them later,
    // as one of them may be the box whose tick made this redraw.
    QLayout* rows = m_defectRows->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        // The stretch added at the end of the last run has no widget; for it only the layout item
        // is deleted.
        if (QWidget* row = item->widget()) {
            for (QObject* child : row->findChildren<QObject*>())
                child->setObjectName({});
            // Deletion waits for the event loop, so the row has to be hidden here or it would
            // still be painted among the new ones.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (const ProjectIssue& issue : shown) {
        auto* row = new QWidget(m_defectRows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto* tick = new QCheckBox(row);
        tick->setObjectName(QStringLiteral("acceptance.defect.") + issue.id);
        // Set before the signal is connected. The other way round, building a ticked row would
        // call setLinked() and start another redraw in the middle of this one.
        tick->setChecked(m_selected.contains(issue.id));
        tick->setEnabled(!m_busy);
        // The handler outlives this loop and the list it walks, so it keeps its own copy of the
        // id.
        const QString id = issue.id;
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { setLinked(id, on); });
        line->addWidget(tick, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(rowLine(issue.displayId() + QStringLiteral(" · ") + issue.title, false, row));
        texts->addWidget(rowLine(AcceptanceForm::candidateDetails(issue), true, row));
        line->addLayout(texts, 1);
        rows->addWidget(row);
    }
    // The box is as high as its rows, at most maxListHeight; beyond that it scrolls.
    const QMargins margins = rows->contentsMargins();
    // Starting height before any row. With the margins above it is 6 + 6 + 4 = 16; three rows of
    // 40 and two gaps of 4 make it 144. Six rows would give 276, which is cut to 220 below.
    int wanted = margins.top() + margins.bottom() + 4;
    // The rows' own hints: a row added to a shown list is hidden until the next turn of the loop,
    // and its layout item would count it as empty.
    const QList<QWidget*> added = m_defectRows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    int counted = 0;
    for (QWidget* row : added) {
        // Rows of the previous run are still children until Qt deletes them, but they have left
        // the layout. Without this test they would be counted too and the box would become too
        // high.
        if (rows->indexOf(row) < 0)
            continue;
        wanted += row->sizeHint().height() + (counted++ > 0 ? rows->spacing() : 0);
    }
    // Keeps the rows together at the top when the area is higher than they are. The next run takes
    // the stretch out again along with the rows.
    static_cast<QVBoxLayout*>(rows)->addStretch(1);
    const int height = std::min(maxListHeight, wanted);
    m_defectList->setFixedHeight(height);
    m_defectList->setVisible(!shown.isEmpty());
    m_defectsEmpty->setText(AcceptanceForm::noCandidatesText(m_company->text()));
    m_defectsEmpty->setVisible(shown.isEmpty());
}

// Adds or removes one id in m_selected. The test for an existing entry keeps each id from being
// linked twice, and removeAll() does nothing for an id that is not there.
void AcceptanceProtocolDialog::setLinked(const QString& issueId, bool linked)
{
    if (linked && !m_selected.contains(issueId))
        m_selected << issueId;
    else if (!linked)
        m_selected.removeAll(issueId);
    // The full redraw replaces the very box whose toggled signal led here, which is why its row is
    // only marked for deletion.
    refresh();
}

void AcceptanceProtocolDialog::takeOverOpen()
{
    // candidates() returns a list of its own, so the loop is not disturbed by the ids added to
    // m_selected on the way. The form is redrawn once at the end, not per issue.
    for (const ProjectIssue& issue : candidates())
        if (!m_selected.contains(issue.id))
            m_selected << issue.id;
    refresh();
}

// Opens a small window on top of the dialog and returns at once; the defect is created from the
// accepted handler. Cancelling leaves everything as it was.
void AcceptanceProtocolDialog::newDefect()
{
    auto* ask = new QDialog(this);
    ask->setObjectName(QStringLiteral("acceptance.newDefect"));
    ask->setWindowTitle(QStringLiteral("Mangel aufnehmen"));
    // Each call makes a new window, so it has to delete itself on closing instead of piling up
    // under this dialog.
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setFixedWidth(460);
    auto* column = new QVBoxLayout(ask);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    QLabel* heading = nullptr;
    column->addLayout(ZarnForm::dialogHead({}, ask->windowTitle(), ask, &heading));
    QLineEdit* title = ZarnForm::lineField(QStringLiteral("acceptance.newDefect.title"), {}, {}, ask);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Mangel"), title, ask));
    auto* description = new QPlainTextEdit(ask);
    description->setObjectName(QStringLiteral("acceptance.newDefect.description"));
    const int line = description->fontMetrics().lineSpacing();
    // Between two and four text lines high, measured in the field's own font.
    description->setMinimumHeight(2 * line + 12);
    description->setMaximumHeight(4 * line + 12);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Beschreibung / Ort"), description, ask));
    QStringList priorities;
    for (ProjectIssuePriority priority : allProjectIssuePriorities())
        priorities << priorityLabel(priority);
    // The entries follow allProjectIssuePriorities(), so the chosen index can be turned back into
    // a priority through the same list.
    QComboBox* priority =
        ZarnForm::choiceField(QStringLiteral("acceptance.newDefect.priority"), priorities,
                              int(allProjectIssuePriorities().indexOf(ProjectIssuePriority::normal)), ask);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Priorität"), priority, ask));
    // Shows what createDefect() will take over from the form besides the typed fields. With
    // neither a company nor a deadline the line is hidden.
    QStringList facts;
    if (!m_company->text().trimmed().isEmpty())
        facts << QStringLiteral("Firma ") + m_company->text().trimmed();
    if (m_data.defectDeadline)
        facts << QStringLiteral("Frist ") + ZarnFormat::date(*m_data.defectDeadline);
    auto* info = new QLabel(facts.join(QStringLiteral(" · ")), ask);
    info->setObjectName(QStringLiteral("acceptance.newDefect.info"));
    info->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(css(zarn().textMuted)));
    info->setVisible(!facts.isEmpty());
    column->addWidget(info);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = ZarnForm::button(QStringLiteral("acceptance.newDefect.cancel"), QStringLiteral("Abbrechen"),
                                           QStringLiteral("text"), {}, ask);
    connect(cancel, &QPushButton::clicked, ask, &QDialog::reject);
    buttons->addWidget(cancel);
    QPushButton* add = ZarnForm::button(QStringLiteral("acceptance.newDefect.add"), QStringLiteral("Aufnehmen"),
                                        QStringLiteral("filled"), {}, ask);
    connect(add, &QPushButton::clicked, ask, &QDialog::accept);
    buttons->addWidget(add);
    column->addLayout(buttons);
    // The fields belong to ask and are still there when accepted is emitted, since deletion on
    // close is deferred. A title of blanks only creates nothing. An index outside the list falls
    // back to normal.
    connect(ask, &QDialog::accepted, this, [this, title, description, priority] {
        if (!title->text().trimmed().isEmpty())
            createDefect(title->text().trimmed(), description->toPlainText().trimmed(),
                         allProjectIssuePriorities().value(priority->currentIndex(), ProjectIssuePriority::normal));
    });
    title->setFocus();
    ask->open();
}

// Fills a draft from the entered fields and the current form, then stores it through
// ZarnAsync::run. The form's lists change only after the repository has returned the created
// issue.
void AcceptanceProtocolDialog::createDefect(const QString& title, const QString& description,
                                            ProjectIssuePriority priority)
{
    NewProjectIssue draft;
    draft.projectId = m_protocol.projectId;
    draft.kind = ProjectIssueKind::defect;
    draft.title = title;
    draft.description = description;
    draft.priority = priority;
    // The deadline of the form becomes the due date; without one the issue gets none.
    draft.dueAt = m_data.defectDeadline;
    draft.trade = m_trade->text().trimmed();
    const QString company = m_company->text().trimmed();
    // The key is left out when the field is blank, so no empty company is stored.
    if (!company.isEmpty())
        draft.payload["company"] = ZarnJson::str(company);
    // The defect counts as discovered on the day of the protocol, not on the day of entry.
    const QDate day = m_date.date();
    draft.payload["discoveredAt"] = ZarnJson::str(ZarnDateTime::local(day.year(), day.month(), day.day()).toIso8601());
    draft.payload["source"] = ZarnJson::str(QStringLiteral("Abnahme"));
    ZarnAsync::run(
        this,
        [draft]() mutable {
            draft.actor = CurrentUser::load();
            return ProjectIssueRepository().create(draft);
        },
        [this](ProjectIssue created) {
            // Added to the loaded issues and to the ticks, so the new defect shows up ticked
            // without another load().
            m_issues << created;
            m_selected << created.id;
            // An acceptance without defects no longer fits once one is recorded. A refusal stays a
            // refusal, and a result already naming defects stays too.
            if (m_data.result == AcceptanceResult::accepted)
                m_data = m_data.copyWith({.result = AcceptanceResult::acceptedWithDefects});
            refresh();
            emit defectAdded();
        },
        [this](std::exception_ptr error) {
            m_messages.show(QStringLiteral("Mangel konnte nicht angelegt werden: ") + ZarnFailure::message(error));
            // Emitted after a failure as well, so a listener learns that the attempt has ended;
            // m_issues and m_selected are unchanged in that case.
            emit defectAdded();
        });
}

/*
 * Lists a project's protocols as cards and lets the user filter, create, edit, delete and restore
 * them and make the PDF of an acceptance. reload() fetches the list into m_last, and showList()
 * filters it into the card view, so a new filter needs no new fetch. The cards report only an id,
 * which is looked up in m_last again. Acceptances go to their own dialog, other types to
 * ProtocolEditor, which saves its form in the background. After a change the page reloads the list
 * instead of patching it.
 */
#include "reports/protocols_page.h"

#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/site_records/project_protocol_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/reports/protocol_texts.h"
#include "core/reports/report_files.h"
#include "core/reports/report_runs.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_overflow_row.h"
#include "core/ui/zarn_table.h"
#include "reports/protocol_cards_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// How long the message after a deletion offers to undo it: 8 seconds.
constexpr int protocolUndoMilliseconds = 8000;

void protocolStyle(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

QString protocolDayText(const QDate& day)
{
    // 5 March 2024 becomes 05.03.2024.
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

// A caption above its field.
QWidget* protocolCaptioned(const QString& caption, QWidget* field)
{
    // Returned without a parent; the layout that takes it gives it one. Through its own layout the
    // box owns the label and the field.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption);
    protocolStyle(label, 11.5, 600, zarn().textMuted);
    column->addWidget(label);
    column->addWidget(field);
    return box;
}

QLineEdit* protocolLine(const QString& name, const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(name);
    return field;
}

// A text of `minLines` to `maxLines` lines, growing with what is typed.
QPlainTextEdit* protocolText(const QString& name, const QString& text, int minLines, int maxLines,
                             const QString& hint = {})
{
    auto* field = new QPlainTextEdit(text);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    const int line = field->fontMetrics().lineSpacing();
    const int frame = 2 * (int(field->document()->documentMargin()) + field->frameWidth()) + 4;
    const auto fit = [field, line, frame, minLines, maxLines] {
        // The layout of a plain text edit gives its height in lines and not in pixels, wrapped
        // lines included, so it can be clamped to the line counts directly.
        const int lines = std::clamp(int(field->document()->size().height()), minLines, maxLines);
        field->setFixedHeight(lines * line + frame);
    };
    // field is also the context of the connection, so the lambda is not called once the field has
    // gone.
    QObject::connect(field->document(), &QTextDocument::contentsChanged, field, fit);
    // Starts at the minimum height; fit takes over with the first change of the content.
    field->setFixedHeight(minLines * line + frame);
    return field;
}

} // namespace

// ---- the editor -----------------------------------------------------------------------------

ProtocolEditor::ProtocolEditor(QWidget* parent, ProjectProtocol protocol)
    : m_protocol(std::move(protocol)), m_date(m_protocol.protocolDate.date())
{
    ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("protocol.editor"), QStringLiteral("description"),
                              zarn().accent.toQColor(), m_protocol.protocolType, contentWidth + 48);
    m_dialog = frame.dialog;
    m_error = frame.error;
    // From here on the dialog owns the editor: when the dialog is deleted, the editor goes with
    // it.
    setParent(m_dialog);
    m_dialog->setWindowTitle(m_protocol.protocolType);

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    m_title = protocolLine(QStringLiteral("protocol.title"), m_protocol.title);
    top->addWidget(protocolCaptioned(QStringLiteral("Titel"), m_title), 1);
    m_dateButton =
        new QPushButton(ZarnIcons::icon(QStringLiteral("event"), 16, zarn().text.toQColor()), protocolDayText(m_date));
    m_dateButton->setObjectName(QStringLiteral("protocol.date"));
    m_dateButton->setProperty("zarnKind", QStringLiteral("outlined"));
    // Push buttons in a QDialog are auto-default, so without this Enter in a text line could open
    // the date picker.
    m_dateButton->setAutoDefault(false);
    m_dateButton->setCursor(Qt::PointingHandCursor);
    connect(m_dateButton, &QPushButton::clicked, this, &ProtocolEditor::pickDate);
    top->addWidget(protocolCaptioned(QStringLiteral("Datum"), m_dateButton), 0, Qt::AlignBottom);
    m_status = new QComboBox;
    m_status->setObjectName(QStringLiteral("protocol.status"));
    m_status->addItems(ProtocolTexts::statuses());
    // A state outside the four is kept until another is picked.
    if (!ProtocolTexts::statuses().contains(m_protocol.status))
        m_status->insertItem(0, m_protocol.status);
    // Without the extra entry this call would find no match and do nothing; the box would show the
    // first status, and collect() would store that one.
    m_status->setCurrentText(m_protocol.status);
    m_status->setFixedWidth(150);
    top->addWidget(protocolCaptioned(QStringLiteral("Status"), m_status), 0, Qt::AlignBottom);
    column->addLayout(top);

    m_location = protocolLine(QStringLiteral("protocol.location"), m_protocol.location);
    column->addWidget(protocolCaptioned(QStringLiteral("Ort / Besprechungsort"), m_location));
    m_participants = protocolText(QStringLiteral("protocol.participants"), m_protocol.participants, 2, 4,
                                  QStringLiteral("Name, Firma, Funktion …"));
    column->addWidget(protocolCaptioned(QStringLiteral("Teilnehmer"), m_participants));
    m_summary = protocolText(QStringLiteral("protocol.summary"), m_protocol.summary, 3, 6);
    column->addWidget(protocolCaptioned(QStringLiteral("Besprochene Punkte / Verlauf"), m_summary));
    m_decisions = protocolText(QStringLiteral("protocol.decisions"), m_protocol.decisions, 3, 6);
    column->addWidget(protocolCaptioned(QStringLiteral("Beschlüsse / Festlegungen"), m_decisions));
    m_openPoints = protocolText(QStringLiteral("protocol.openPoints"), m_protocol.openPoints, 3, 6);
    column->addWidget(protocolCaptioned(QStringLiteral("Offene Punkte / Aufgaben / Fristen"), m_openPoints));
    m_nextMeeting = protocolLine(QStringLiteral("protocol.nextMeeting"), m_protocol.nextMeeting);
    column->addWidget(protocolCaptioned(QStringLiteral("Nächster Termin / Hinweise"), m_nextMeeting));
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("protocol.form"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setFixedWidth(contentWidth);
    // Follows the form's height up to 520: a form asking for 400 gets at least 400 and need not
    // scroll, one asking for 700 is promised only 520 and scrolls for the rest.
    scroll->setMinimumHeight(std::min(520, form->sizeHint().height()));
    scroll->setWidget(form);
    frame.content->addWidget(scroll);

    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("protocol.cancel"), "text");
    connect(cancel, &QPushButton::clicked, m_dialog, &QDialog::reject);
    m_save =
        frame.addButton(QStringLiteral("Speichern"), QStringLiteral("protocol.save"), "filled", QStringLiteral("save"));
    connect(m_save, &QPushButton::clicked, this, &ProtocolEditor::save);
    // Cancel, Escape and the window's close button end in reject(), a successful save in accept(),
    // so finished(true) means that the protocol has been saved.
    connect(m_dialog, &QDialog::finished, this, [this](int result) { emit finished(result == QDialog::Accepted); });
    frame.open();
}

void ProtocolEditor::setDate(const QDate& day)
{
    // Passes through the same bounds that pickDate() gives the picker, so a day set from code is
    // treated like a picked one.
    m_date = ZarnDatePickers::held(day, firstDay(), lastDay());
    m_dateButton->setText(protocolDayText(m_date));
}

void ProtocolEditor::pickDate()
{
    const std::optional<QDate> chosen =
        ZarnDatePickers::instance()->pickDate({.parent = m_dialog,
                                               .helpText = QStringLiteral("Datum"),
                                               .initial = m_date,
                                               .first = firstDay(),
                                               .last = lastDay(),
                                               .name = QStringLiteral("protocol.date.picker")});
    // No value means that no day was picked; m_date and the button's text stay.
    if (chosen)
        setDate(*chosen);
}

ProjectProtocol ProtocolEditor::collect() const
{
    // The form is read as changes to the protocol as it was opened, so what has no field here,
    // such as the type, is left to m_protocol. Text of blanks alone becomes empty through
    // trimmed().
    ProjectProtocolChanges changes;
    changes.title = m_title->text().trimmed();
    changes.location = m_location->text().trimmed();
    changes.participants = m_participants->toPlainText().trimmed();
    changes.summary = m_summary->toPlainText().trimmed();
    changes.decisions = m_decisions->toPlainText().trimmed();
    changes.openPoints = m_openPoints->toPlainText().trimmed();
    changes.nextMeeting = m_nextMeeting->text().trimmed();
    // Only year, month and day are handed over; a time of day in the opened protocol is not
    // carried along.
    changes.protocolDate = ZarnDateTime::local(m_date.year(), m_date.month(), m_date.day());
    changes.status = m_status->currentText();
    return m_protocol.copyWith(changes);
}

void ProtocolEditor::save()
{
    // Keeps a second call from writing the same entry while a save is under way. Only the failure
    // branch clears the flag, as success closes the dialog.
    if (m_saving)
        return;
    m_saving = true;
    m_save->setEnabled(false);
    m_error->hide();
    // Collected before the worker starts, because widgets may only be read on the GUI thread. The
    // worker has its own copy, so typing during the save does not reach it.
    const ProjectProtocol protocol = collect();
    ZarnAsync::run(
        this, [protocol] { ProjectProtocolRepository().save(protocol); }, [this] { m_dialog->accept(); },
        [this](std::exception_ptr error) {
            m_saving = false;
            m_save->setEnabled(true);
            // The dialog stays open with every entry; the log has the failure.
            ZarnFailure::report(QStringLiteral("Speichern"), error);
            m_error->setText(QStringLiteral("Speichern nicht möglich: ") + ZarnFailure::message(error));
            m_error->show();
        });
}

// ---- the page -------------------------------------------------------------------------------

ProtocolsPage::ProtocolsPage(ReportProject project, ReportMessages messages, QWidget* parent)
    : QWidget(parent), m_project(std::move(project)), m_messages(std::move(messages)),
      m_filter(ProtocolTexts::allFilter())
{
    // Builds the header, the filter chips and the stack, then styles them and starts the first
    // load. restyle() and reload() use the widgets without checking them, so both calls have to
    // come after all of them exist.
    setObjectName(QStringLiteral("report.protocols"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(QStringLiteral("Protokolle"));
    m_subtitle = new QLabel(QStringLiteral("Jour fixe, Abnahmen, Begehungen und Besprechungen"));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    auto* actions = new ZarnOverflowRow(QStringLiteral("protocols.actions"), this);
    header->addWidget(actions, 0, Qt::AlignVCenter);
    m_acceptance = new QPushButton(QStringLiteral("Abnahme"));
    m_acceptance->setObjectName(QStringLiteral("protocols.acceptance"));
    m_acceptance->setProperty("zarnKind", QStringLiteral("outlined"));
    m_acceptance->setCursor(Qt::PointingHandCursor);
    connect(m_acceptance, &QPushButton::clicked, this, [this] { newAcceptance(); });
    actions->addButton(m_acceptance);
    m_create = new QPushButton(QStringLiteral("Protokoll erstellen"));
    m_create->setObjectName(QStringLiteral("protocols.create"));
    m_create->setProperty("zarnKind", QStringLiteral("filled"));
    m_create->setCursor(Qt::PointingHandCursor);
    connect(m_create, &QPushButton::clicked, this, [this] { newProtocol(); });
    actions->addButton(m_create);
    column->addLayout(header);

    // The chips: "Alle" and the eight types, in a row that scrolls sideways.
    m_chipRow = new QWidget;
    auto* chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    QStringList labels{ProtocolTexts::allFilter()};
    labels << ProtocolTexts::types();
    for (const QString& label : labels) {
        auto* chip = new QPushButton(label);
        // The label is at once the chip's text, its filter value and part of its object name.
        // setFilter() finds the chip by that text, so a chip can't be worded differently from its
        // filter.
        chip->setObjectName(QStringLiteral("protocols.filter.") + label);
        chip->setCheckable(true);
        chip->setChecked(label == m_filter);
        chip->setCursor(Qt::PointingHandCursor);
        // The rules in restyle() pick the chips by this property. It is set before the sheet is
        // applied, since a style does not notice a later change without being polished again.
        chip->setProperty("role", QStringLiteral("chip"));
        m_chips->addButton(chip);
        chips->addWidget(chip);
        connect(chip, &QPushButton::clicked, this, [this, label] { setFilter(label); });
    }
    chips->addStretch(1);
    auto* chipScroll = new QScrollArea;
    chipScroll->setObjectName(QStringLiteral("protocols.filters"));
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setWidget(m_chipRow);
    // The 14 beyond the chips' own height leave room for the horizontal scroll bar when the chips
    // do not fit the width.
    chipScroll->setFixedHeight(m_chipRow->sizeHint().height() + 14);
    column->addWidget(chipScroll);

    // The pages are numbered in the order they are added: 0 the skeleton, 1 the state text, 2 the
    // cards. reload() selects the skeleton by its index, so it has to stay first.
    m_stack = new QStackedLayout;
    auto* skeletonBox = new QWidget;
    auto* skeletonColumn = new QVBoxLayout(skeletonBox);
    skeletonColumn->setContentsMargins(0, 0, 0, 0);
    skeletonColumn->addWidget(new ZarnTableSkeleton(8, {3, 4, 2, 1, 3}));
    skeletonColumn->addStretch(1);
    m_stack->addWidget(skeletonBox);
    m_state = new QLabel;
    m_state->setObjectName(QStringLiteral("protocols.state"));
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setWordWrap(true);
    m_stack->addWidget(m_state);
    m_view = new ProtocolCardsView;
    connect(m_view, &ProtocolCardsView::cardOpened, this, [this](const QString& id) { openProtocol(id); });
    connect(m_view, &ProtocolCardsView::pdfRequested, this, [this](const QString& id) {
        // An id that m_last does not hold is ignored.
        if (const std::optional<ProjectProtocol> found = protocol(id))
            acceptancePdf(*found);
    });
    connect(m_view, &ProtocolCardsView::menuRequested, this, &ProtocolsPage::showMenu);
    m_stack->addWidget(m_view);
    column->addLayout(m_stack, 1);

    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &ProtocolsPage::restyle);
    reload();
}

void ProtocolsPage::restyle()
{
    // The colours are written out as they are at this moment, so the method runs once at the start
    // and again whenever the theme changes.
    const ZarnThemeTokens& t = zarn();
    protocolStyle(m_title, 20, 700, t.text);
    protocolStyle(m_subtitle, 11.5, 400, t.textMuted);
    protocolStyle(m_state, 12.5, 400, t.textMuted);
    m_acceptance->setIcon(ZarnIcons::icon(QStringLiteral("fact_check"), 18, t.accent.toQColor()));
    m_create->setIcon(ZarnIcons::icon(QStringLiteral("add"), 18, QColor(Qt::white)));
    // The sheet is set on the row and reaches the chips in it. %4, the accent, is filled in twice:
    // as the text and as the border of the checked chip.
    m_chipRow->setStyleSheet(
        QStringLiteral("QPushButton[role=\"chip\"] { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 14px; padding: 4px 12px; }\n"
                       "QPushButton[role=\"chip\"]:checked { color: %4; background: %5; border-color: %4; }\n")
            .arg(css(t.text), css(t.surface), css(t.border), css(t.accent), css(t.accentSoft)));
}

void ProtocolsPage::setFilter(const QString& filter)
{
    m_filter = filter;
    // The group is exclusive, so setChecked(false) does nothing to the chip that is on; it goes
    // off when the matching chip is switched on. Hence the order of the chips in this loop does
    // not matter.
    for (QAbstractButton* chip : m_chips->buttons())
        chip->setChecked(chip->text() == filter);
    // During a load the choice only waits in m_filter, and showList() applies it when the load
    // succeeds. After a failure the error text has to stay, which showList() would replace with
    // the cards or the text for an empty list.
    if (!m_loading && !m_failed)
        showList();
}

QString ProtocolsPage::stateText() const
{
    // Empty while the skeleton or the cards are in front, even if the label still holds an earlier
    // text.
    return m_stack->currentWidget() == m_state ? m_state->text() : QString();
}

std::optional<ProjectProtocol> ProtocolsPage::protocol(const QString& id) const
{
    // Searches all loaded protocols and not just the filtered ones. The result is a copy, so it
    // stays valid when the next load replaces m_last.
    for (const ProjectProtocol& entry : m_last)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

void ProtocolsPage::reload()
{
    m_loading = true;
    // Example: a second reload() while load 4 runs starts load 5. Whenever 4 ends, 4 != 5 and it
    // returns without touching the page or emitting loaded(), so the skeleton stays until 5 has
    // ended.
    const int generation = ++m_generation;
    m_stack->setCurrentIndex(0);
    // Copied so that the worker does not reach into the page.
    const QString projectId = m_project.id;
    ZarnAsync::run(
        this, [projectId] { return ProjectProtocolRepository().listForProject(projectId); },
        [this, generation](QList<ProjectProtocol> protocols) {
            // Only the newest load decides what the list shows.
            if (generation != m_generation)
                return;
            m_loading = false;
            m_failed = false;
            m_last = std::move(protocols);
            showList();
            emit loaded();
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_generation)
                return;
            m_loading = false;
            // m_last keeps the protocols of the last good load; only the cards are emptied, and
            // m_failed stops setFilter() from filling them again.
            m_failed = true;
            m_view->setRows({});
            m_state->setText(QStringLiteral("Protokolle konnten nicht geladen werden.\n") +
                             ZarnFailure::message(error));
            m_stack->setCurrentWidget(m_state);
            emit loaded();
        });
}

void ProtocolsPage::showList()
{
    // Works on m_last alone, so it may run only when that is up to date: after a successful load,
    // or from setFilter() while neither a load nor a failure stands.
    const QList<ProjectProtocol> shown = ProtocolTexts::filtered(m_last, m_filter);
    std::vector<ProtocolCardRow> rows;
    rows.reserve(size_t(shown.size()));
    for (const ProjectProtocol& entry : shown)
        rows.push_back(ProtocolCardRow::of(entry));
    m_view->setRows(std::move(rows));
    if (shown.isEmpty()) {
        m_state->setText(ProtocolTexts::emptyText(m_filter));
        m_stack->setCurrentWidget(m_state);
    } else {
        m_stack->setCurrentWidget(m_view);
    }
}

AcceptanceDialogProject ProtocolsPage::dialogProject() const
{
    // Filled by position, so the order has to follow the members of AcceptanceDialogProject;
    // swapping two values of the same type would still compile.
    return {m_project.countryProfile, m_project.currency, m_project.location, m_project.name, m_project.number};
}

QDialog* ProtocolsPage::newProtocol()
{
    ZarnDialogFrame frame = ZarnDialogFrame::make(this, QStringLiteral("protocol.new"), QStringLiteral("add"),
                                                  zarn().accent.toQColor(), QStringLiteral("Neues Protokoll"), 380);
    frame.dialog->setWindowTitle(QStringLiteral("Neues Protokoll"));
    auto* type = new QComboBox;
    type->setObjectName(QStringLiteral("protocol.type"));
    type->addItems(ProtocolTexts::types());
    type->setCurrentText(ProtocolTexts::types().first());
    frame.content->addWidget(protocolCaptioned(QStringLiteral("Protokollart"), type));
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("protocol.new.cancel"), "text");
    connect(cancel, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    QPushButton* create = frame.addButton(QStringLiteral("Erstellen"), QStringLiteral("protocol.new.create"), "filled");
    QDialog* dialog = frame.dialog;
    // The handler below is bound to the dialog and not to the page, so it holds the page weakly
    // and checks it once the dialog has been accepted.
    const QPointer<ProtocolsPage> page(this);
    connect(create, &QPushButton::clicked, dialog, [page, dialog, type] {
        // Read before accept(), as the combo box belongs to the dialog that is about to close.
        const QString chosen = type->currentText();
        dialog->accept();
        if (page)
            page->createProtocol(chosen);
    });
    frame.open();
    return dialog;
}

QObject* ProtocolsPage::createProtocol(const QString& type)
{
    // The choice arrives as the text from ProtocolTexts::types(), so this literal has to be
    // spelled the same way. The two branches open unrelated classes, hence the QObject pointer as
    // the common return type.
    if (type == QStringLiteral("Abnahmeprotokoll"))
        return newAcceptance();
    // Stored only when the editor saves it.
    return editProtocol(m_protocols.draft(m_project.id, type));
}

AcceptanceProtocolDialog* ProtocolsPage::newAcceptance()
{
    // The draft is new, so closing the dialog without saving leaves the list as it was and needs
    // no reload. The protocols loaded so far supply the template.
    const ProjectProtocol draft = m_protocols.draft(m_project.id, QStringLiteral("Abnahmeprotokoll"));
    const QPointer<ProtocolsPage> page(this);
    return showAcceptanceProtocolDialog(this, dialogProject(), draft, m_messages,
                                        ProtocolTexts::acceptanceTemplate(m_last), [page](bool saved) {
                                            if (saved && page)
                                                page->reload();
                                        });
}

AcceptanceProtocolDialog* ProtocolsPage::openAcceptance(const ProjectProtocol& protocol)
{
    const QPointer<ProtocolsPage> page(this);
    // Reloads whatever the flag says, unlike newAcceptance(). An existing protocol is opened
    // without a template.
    return showAcceptanceProtocolDialog(this, dialogProject(), protocol, m_messages, std::nullopt, [page](bool) {
        if (page)
            page->reload();
    });
}

ProtocolEditor* ProtocolsPage::editProtocol(const ProjectProtocol& protocol)
{
    // The constructor has opened the dialog before finished() is connected below. That works as
    // long as the signal comes from a later event; one emitted during construction would find no
    // listener. The returned pointer is valid only while the dialog exists.
    auto* editor = new ProtocolEditor(this, protocol);
    const QPointer<ProtocolsPage> page(this);
    // Reloaded whether or not the user saved.
    connect(editor, &ProtocolEditor::finished, this, [page] {
        if (page)
            page->reload();
    });
    return editor;
}

QObject* ProtocolsPage::openProtocol(const QString& id)
{
    // Null for an id that the last successful load did not bring.
    const std::optional<ProjectProtocol> found = protocol(id);
    if (!found)
        return nullptr;
    // The same test as in ProtocolCardRow::of(), so the cards with a PDF button are the ones that
    // open the acceptance dialog.
    if (AcceptanceProtocolRepository::isAcceptance(*found))
        return openAcceptance(*found);
    return editProtocol(*found);
}

void ProtocolsPage::showMenu(const QString& id, const QPoint& at)
{
    const std::optional<ProjectProtocol> found = protocol(id);
    if (!found)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("protocol.menu"));
    // popup() returns at once, so the menu can't be deleted at the end of this method; it deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(QStringLiteral("Löschen"));
    remove->setData(QStringLiteral("delete"));
    // The handler gets a copy, since found ends with this method and a load may replace m_last
    // while the menu is open.
    const ProjectProtocol chosen = *found;
    connect(remove, &QAction::triggered, this, [this, chosen] { deleteProtocol(chosen); });
    menu->popup(at);
}

QDialog* ProtocolsPage::deleteProtocol(const ProjectProtocol& protocol)
{
    // Only asks; remove() does the work once the user confirms. The handler captures the protocol
    // by value, because the reference need not outlive this call.
    ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("protocol.delete"), QStringLiteral("delete_outline"),
                              zarn().danger.toQColor(), QStringLiteral("Protokoll löschen?"), 440);
    frame.dialog->setWindowTitle(QStringLiteral("Protokoll löschen?"));
    frame.addText(ProtocolTexts::deleteQuestion(protocol), QStringLiteral("protocol.delete.text"));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("protocol.delete.cancel"), "text");
    connect(cancel, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    QPushButton* confirm =
        frame.addButton(QStringLiteral("Löschen"), QStringLiteral("protocol.delete.confirm"), "filled");
    QDialog* dialog = frame.dialog;
    const QPointer<ProtocolsPage> page(this);
    connect(confirm, &QPushButton::clicked, dialog, [page, dialog, protocol] {
        dialog->accept();
        if (page)
            page->remove(protocol);
    });
    frame.open();
    return dialog;
}

void ProtocolsPage::remove(const ProjectProtocol& protocol)
{
    // The handlers run later, so they get copies of the id and the label and do not depend on the
    // caller's protocol.
    const QString id = protocol.id;
    const QString label = ProtocolTexts::label(protocol);
    ZarnAsync::run(
        this, [id] { ProjectProtocolRepository().deleteProtocol(id); },
        [this, id, label] {
            // This only starts a load, so removalDone() can arrive before the list is fresh;
            // loaded() tells when it is.
            reload();
            // The undo offer may outlast the page, hence the weak pointer. The id is enough for
            // restore().
            const QPointer<ProtocolsPage> page(this);
            m_messages.showAction(QStringLiteral("„") + label + QStringLiteral("“ gelöscht."), protocolUndoMilliseconds,
                                  QStringLiteral("Rückgängig"), [page, id] {
                                      if (page)
                                          page->restore(id);
                                  });
            emit removalDone();
        },
        [this](std::exception_ptr error) {
            // A failed deletion leaves the list as it is, so nothing is reloaded.
            m_messages.show(ZarnFailure::report(QStringLiteral("Löschen"), error));
            emit removalDone();
        });
}

void ProtocolsPage::restore(const QString& id)
{
    // Undoes remove() and ends with the same signal, so a deletion that is undone emits
    // removalDone() twice: once for the deletion and once for the way back.
    ZarnAsync::run(
        this, [id] { ProjectProtocolRepository().restore(id); },
        [this] {
            reload();
            emit removalDone();
        },
        [this](std::exception_ptr error) {
            m_messages.show(ZarnFailure::report(QStringLiteral("Wiederherstellen"), error));
            emit removalDone();
        });
}

void ProtocolsPage::acceptancePdf(const ProjectProtocol& protocol)
{
    // Two steps: the worker loads the full acceptance, then createAcceptancePdf() makes the file
    // and calls back. Its callbacks hold their own copy of the messages, so they can still report
    // when the page has gone; only the signal needs the page.
    const ReportProject project = m_project;
    const ReportMessages messages = m_messages;
    const QPointer<ProtocolsPage> page(this);
    // Serves both steps, so a failed load and a failed PDF give the same message, and pdfDone()
    // still follows while the page exists.
    const auto failed = [page, messages](std::exception_ptr error) {
        messages.show(QStringLiteral("PDF konnte nicht erstellt werden: ") + ZarnFailure::message(error));
        if (page)
            emit page->pdfDone();
    };
    ZarnAsync::run(
        this, [protocol] { return AcceptanceProtocolRepository().load(protocol); },
        [this, project, messages, page, failed](AcceptanceProtocol acceptance) {
            createAcceptancePdf(
                this, acceptance, project.location, project.name, project.number,
                [messages, page](ReportRunFile file) {
                    // An empty path brings no message, but pdfDone() is emitted all the same, so a
                    // waiting listener is released.
                    if (!file.path.isEmpty()) {
                        const QString path = file.path;
                        // Splits at both kinds of slash, so D:\Berichte\A.pdf and
                        // /srv/berichte/A.pdf both give A.pdf.
                        const QString name = path.split(QRegularExpression(QStringLiteral("[\\\\/]"))).last();
                        messages.showAction(QStringLiteral("PDF im Projekt abgelegt: ") + name,
                                            ReportMessages::standardMilliseconds, QStringLiteral("Öffnen"),
                                            [path] { ReportFiles::open(path); });
                    }
                    if (page)
                        emit page->pdfDone();
                },
                failed);
        },
        failed);
}

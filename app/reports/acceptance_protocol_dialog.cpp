/*
 * Runs the form for one acceptance protocol, from its starting values to storing it and, if
 * wanted, a PDF. Choices, days and ticks live in m_data, m_date, m_status and m_selected, while
 * free texts stay in their fields until collect() reads them. Changes that affect other parts of
 * the form end in refresh(), which redraws from that state. The widgets must exist before texts
 * are filled in, and load() comes last to fetch issues, links and companies. Saving is locked
 * until it succeeds, and again while a save is running.
 */
#include "reports/acceptance_protocol_dialog.h"

#include "core/data/controlling/master_classification_service.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_status.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString checkIcon = QStringLiteral("fact_check");

// Turns a picked calendar day into the local ZarnDateTime that m_date, the defect deadline and the
// warranty start hold.
ZarnDateTime localDay(const QDate& day)
{
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

QLineEdit* textField(const QString& name, const QString& text, const QString& hint, QWidget* parent)
{
    return ZarnForm::lineField(name, text, hint, parent);
}

// A text area of a few lines, growing with its text up to `maxLines`.
QPlainTextEdit* textArea(const QString& name, const QString& text, const QString& hint, int minLines, int maxLines,
                         QWidget* parent)
{
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    const auto fit = [edit, minLines, maxLines] {
        // The document of a QPlainTextEdit gives its height in lines, not pixels. With limits 2
        // and 4, an empty area is shown with 2 lines, three lines of text with 3 and seven with 4,
        // beyond which it scrolls.
        const int shown = std::clamp(int(edit->document()->size().height()), minLines, maxLines);
        // The fixed height covers the whole widget, so the document margin and the frame are added
        // at top and bottom.
        const int margins = int(2 * edit->document()->documentMargin()) + 2 * edit->frameWidth();
        edit->setFixedHeight(shown * edit->fontMetrics().lineSpacing() + margins + 4);
    };
    QObject::connect(edit->document(), &QTextDocument::contentsChanged, edit, fit);
    // The initial text was set before the signal was connected, so the first height has to be
    // worked out by hand.
    fit();
    return edit;
}

// Fields side by side, their captions on one line however high each field is.
QHBoxLayout* topRow(const QList<std::pair<QWidget*, int>>& columns)
{
    QHBoxLayout* row = ZarnForm::formRow(columns);
    // Without the alignment a one-line field would be centred beside a taller neighbour and its
    // caption would slip down.
    for (const auto& [widget, stretch] : columns)
        row->setAlignment(widget, Qt::AlignTop);
    return row;
}

QString resultName(AcceptanceResult result)
{
    return name(result);
}

} // namespace

// A labelled box with a calendar icon and the day, "wählen" without one; clearable ones carry a
// small button "Leeren".
class AcceptanceDateButton : public QWidget {
public:
    // The button does not change its own day. A pick or a clearing is only reported through
    // m_changed; the owner updates its state and calls show() with the result.
    AcceptanceDateButton(const QString& name, bool clearable, QWidget* parent) : QWidget(parent), m_clearable(clearable)
    {
        setObjectName(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        m_button = new QPushButton(this);
        m_button->setObjectName(name + QStringLiteral(".pick"));
        m_button->setProperty("zarnKind", QStringLiteral("outlined"));
        // Push buttons in a dialog are auto-default otherwise, and Enter in a text field could
        // then open the calendar.
        m_button->setAutoDefault(false);
        m_button->setIcon(ZarnIcons::icon(QStringLiteral("calendar_today"), 16, zarn().accent.toQColor()));
        row->addWidget(m_button, 1);
        m_clear = new QToolButton(this);
        m_clear->setObjectName(name + QStringLiteral(".clear"));
        m_clear->setToolTip(QStringLiteral("Leeren"));
        m_clear->setIcon(ZarnIcons::icon(QStringLiteral("close"), 14, zarn().textMuted.toQColor()));
        m_clear->setAutoRaise(true);
        row->addWidget(m_clear);
        connect(m_button, &QPushButton::clicked, this, [this] {
            // Waits until the picker closes. A cancelled picker returns no day and is not
            // reported, so it cannot be mistaken for clearing.
            const std::optional<QDate> picked = AcceptanceProtocolDialog::pickDate(this, m_initial);
            if (picked && m_changed)
                m_changed(picked);
        });
        // Reports an empty value, which owners take as "remove the day".
        connect(m_clear, &QToolButton::clicked, this, [this] {
            if (m_changed)
                m_changed(std::nullopt);
        });
    }

    // The day shown, the day the picker starts at, and whether it may be cleared now.
    void show(const std::optional<QDate>& day, const QDate& initial, bool clearable)
    {
        // Kept for the next click on the button. It may differ from the day shown: a missing
        // deadline shows "wählen" while the picker starts at the protocol's day.
        m_initial = initial;
        m_button->setText(day ? day->toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("wählen"));
        // Visible only if the button was built as clearable, the owner allows clearing at the
        // moment and a day is shown.
        m_clear->setVisible(m_clearable && clearable && day);
    }
    void onChange(std::function<void(std::optional<QDate>)> changed) { m_changed = std::move(changed); }
    QString text() const { return m_button->text(); }

private:
    bool m_clearable;
    QPushButton* m_button = nullptr;
    QToolButton* m_clear = nullptr;
    QDate m_initial;
    // Empty until onChange() has been called, hence the checks before each use.
    std::function<void(std::optional<QDate>)> m_changed;
};

// Takes the steps in a fixed order: starting state, widgets, texts, styles, first redraw, loading.
// The texts need the widgets, and the widgets read the state while they are built.
AcceptanceProtocolDialog::AcceptanceProtocolDialog(AcceptanceDialogProject project, ProjectProtocol protocol,
                                                   std::optional<AcceptanceData> templateData, ReportMessages messages,
                                                   QWidget* parent)
    : QDialog(parent), m_project(std::move(project)), m_protocol(std::move(protocol)),
      m_template(std::move(templateData)), m_messages(std::move(messages))
{
    setObjectName(QStringLiteral("acceptance.dialog"));
    const AcceptanceFormStart start =
        AcceptanceForm::open(m_protocol, m_template, m_project.countryCode, m_project.currency, m_project.location);
    // Set before buildUi(), which takes the basis, the kind and the initial check marks from
    // m_data.
    m_data = start.data;
    m_isNew = start.isNew;
    m_date = m_protocol.protocolDate;
    m_status = m_protocol.status;
    buildUi();
    const AcceptanceFormTexts& t = start.texts;
    m_title->setText(t.title);
    m_location->setText(t.location);
    m_participants->setPlainText(t.participants);
    m_remarks->setPlainText(t.remarks);
    m_company->setText(t.company);
    m_trade->setText(t.trade);
    m_scope->setPlainText(t.scope);
    m_refusal->setPlainText(t.refusalReason);
    m_retention->setText(t.retention);
    // This field listens to textChanged, which setText() also emits, so refresh() can already run
    // here. All widgets it touches must exist by now.
    m_years->setText(t.warrantyYears);
    m_otherReservations->setText(t.otherReservations);
    m_documents->setText(t.documents);
    m_clientSigner->setText(t.clientSigner);
    m_contractorSigner->setText(t.contractorSigner);
    // Styles are set apart from contents, so a change of theme can repeat this step without
    // touching what was entered.
    restyle();
    refresh();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &AcceptanceProtocolDialog::restyle);
    // Comes after the texts because load() looks at the client's signer field to decide whether a
    // name must be fetched.
    load();
}

// The word depends on the contract basis; captions made with it are therefore rewritten in
// refresh().
QString AcceptanceProtocolDialog::noun() const
{
    return AcceptanceBasisText::acceptanceWord(m_data.basis);
}

// Builds heading, pages, progress bar and buttons. Whatever depends on the state is only a
// placeholder here and is filled by refresh().
void AcceptanceProtocolDialog::buildUi()
{
    setWindowTitle(AcceptanceBasisText::documentTitle(m_data.basis));
    setWindowIcon(ZarnIcons::icon(checkIcon, 22, zarn().accent.toQColor()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* head = ZarnForm::dialogHead(ZarnIcons::pixmap(checkIcon, 24, zarn().accent.toQColor(), devicePixelRatioF()),
                                      windowTitle(), this, &m_titleLabel);
    m_titleLabel->setObjectName(QStringLiteral("acceptance.heading"));
    // Stays empty until refreshChip() puts the chip for the current result into it.
    m_chipSlot = new QWidget(this);
    auto* chip = new QHBoxLayout(m_chipSlot);
    chip->setContentsMargins(0, 0, 0, 0);
    head->addWidget(m_chipSlot);
    column->addLayout(head);

    // Page 0 is the waiting page and page 1 the form. refresh() selects them by number, so the
    // order of the two addWidget() calls matters.
    m_pages = new QStackedWidget(this);
    auto* waiting = new QWidget;
    auto* waitingColumn = new QVBoxLayout(waiting);
    auto* spinner = new QProgressBar(waiting);
    spinner->setObjectName(QStringLiteral("acceptance.loading"));
    // A range from 0 to 0 makes the bar run without a percentage, as the length of the load is
    // unknown.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    // Shares the waiting page with the spinner and takes its place when load() fails.
    m_loadFailure = new QLabel(waiting);
    m_loadFailure->setObjectName(QStringLiteral("acceptance.loadFailure"));
    m_loadFailure->setWordWrap(true);
    m_loadFailure->setAlignment(Qt::AlignCenter);
    m_loadFailure->hide();
    waitingColumn->addWidget(m_loadFailure);
    waitingColumn->addStretch(1);
    waiting->setFixedSize(contentWidth, 200);
    m_pages->addWidget(waiting);

    QWidget* form = buildForm();
    QScrollArea* scroll = ZarnForm::scrollingForm(form, this);
    scroll->setObjectName(QStringLiteral("acceptance.scroll"));
    scroll->setFixedWidth(contentWidth + 16);
    // As high as the screen allows, so that as much of the form as fits is in view.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With 1040 pixels available room is 820, and a form of 1500 gets a minimum height of 820.
    // With 400 available room is 180; the inner maximum lifts it to 240, so the upper limit of
    // clamp never falls below the lower one.
    const int room = screen ? screen->availableGeometry().height() - 220 : 480;
    scroll->setMinimumHeight(std::clamp(form->sizeHint().height(), 240, std::max(240, room)));
    m_pages->addWidget(scroll);
    column->addWidget(m_pages, 1);

    // Shows a running save, in contrast to the spinner on the waiting page, which belongs to
    // loading.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("acceptance.progress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->hide();
    column->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = ZarnForm::button(QStringLiteral("acceptance.cancel"), QStringLiteral("Abbrechen"),
                                QStringLiteral("text"), {}, this);
    // Goes through the dialog's own reject(), which ignores the click while a save is running.
    connect(m_cancel, &QPushButton::clicked, this, &AcceptanceProtocolDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = ZarnForm::button(QStringLiteral("acceptance.save"), QStringLiteral("Speichern"),
                              QStringLiteral("outlined"), {}, this);
    // The lambda fixes the value for pdf. Connected directly, the signal's own checked flag would
    // be passed as that parameter.
    connect(m_save, &QPushButton::clicked, this, [this] { save(false); });
    buttons->addWidget(m_save);
    m_savePdf = ZarnForm::button(QStringLiteral("acceptance.savePdf"), QStringLiteral("Speichern und PDF"),
                                 QStringLiteral("filled"), QStringLiteral("picture_as_pdf"), this);
    connect(m_savePdf, &QPushButton::clicked, this, [this] { save(true); });
    buttons->addWidget(m_savePdf);
    column->addLayout(buttons);
}

// Creates the fields from top to bottom and connects them to the state. Captions that depend on
// basis or result start empty, and the fields get their texts from the constructor afterwards.
QWidget* AcceptanceProtocolDialog::buildForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("acceptance.form"));
    form->setFixedWidth(contentWidth);
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // Adds a section heading and remembers it in m_sections, through which restyle() reaches it.
    // The label is returned for the one heading whose text changes later.
    const auto section = [&](const QString& name, const QString& text) {
        auto* label = new QLabel(text.toUpper(), form);
        label->setObjectName(QStringLiteral("acceptance.section.") + name);
        rows->addSpacing(8);
        rows->addWidget(label);
        m_sections << label;
        return label;
    };
    // Wraps a field with its caption and collects the caption for restyle(). If a pointer is
    // passed, it receives the caption label, so that refresh() can change the text; it is not
    // written when the box holds no label.
    const auto labelled = [&](QLabel** caption, const QString& text, QWidget* field) {
        QWidget* box = ZarnForm::labelled(text, field, form);
        if (auto* found = box->findChild<QLabel*>(); found) {
            m_captions << found;
            if (caption)
                *caption = found;
        }
        return box;
    };

    m_projectLine = new QLabel(m_project.number + QStringLiteral(" · ") + m_project.name, form);
    m_projectLine->setObjectName(QStringLiteral("acceptance.project"));
    rows->addWidget(m_projectLine);

    section(QStringLiteral("basics"), QStringLiteral("Grunddaten"));
    m_title = textField(QStringLiteral("acceptance.title"), {}, {}, form);
    m_dateButton = new AcceptanceDateButton(QStringLiteral("acceptance.date"), false, form);
    // A protocol always has a day, so an empty value is ignored here; the button is built without
    // clearing to match.
    m_dateButton->onChange([this](std::optional<QDate> day) {
        if (day)
            setProtocolDate(*day);
    });
    rows->addLayout(topRow({{labelled(nullptr, QStringLiteral("Titel"), m_title), 2},
                            {labelled(&m_dateLabel, QString(), m_dateButton), 1}}));
    m_dateLabel->setObjectName(QStringLiteral("acceptance.date.label"));

    QStringList basisNames;
    // The index in this list is cast to AcceptanceBasis and back, so the entries must stand in the
    // order of the enum's values.
    for (AcceptanceBasis basis :
         {AcceptanceBasis::vob, AcceptanceBasis::oenorm, AcceptanceBasis::sia, AcceptanceBasis::contract})
        basisNames << AcceptanceBasisText::label(basis);
    m_basis = ZarnForm::choiceField(QStringLiteral("acceptance.basis"), basisNames, int(m_data.basis), form);
    // The activated signal comes from a choice by the user, not from setCurrentIndex(), so the
    // redraw that follows does not call the handler again.
    connect(m_basis, &QComboBox::activated, this, [this](int index) { setBasis(AcceptanceBasis(index)); });
    // Two empty entries reserve the places for full and partial; their wording depends on the
    // basis and is set in refresh().
    m_kind = ZarnForm::choiceField(QStringLiteral("acceptance.kind"), {QString(), QString()}, int(m_data.kind), form);
    connect(m_kind, &QComboBox::activated, this, [this](int index) {
        m_data = m_data.copyWith({.kind = AcceptanceKind(index)});
        refresh();
    });
    // A status missing from the list gives -1, which is raised to 0 so that the box shows an
    // entry.
    const int statusIndex = AcceptanceForm::statuses().indexOf(m_status);
    m_statusChoice = ZarnForm::choiceField(QStringLiteral("acceptance.status"), AcceptanceForm::statuses(),
                                           std::max(0, statusIndex), form);
    connect(m_statusChoice, &QComboBox::activated, this, [this](int index) {
        m_status = AcceptanceForm::statuses().value(index);
        refresh();
    });
    rows->addLayout(topRow({{labelled(nullptr, QStringLiteral("Vertragsgrundlage"), m_basis), 2},
                            {labelled(nullptr, QStringLiteral("Art"), m_kind), 1},
                            {labelled(nullptr, QStringLiteral("Status"), m_statusChoice), 1}}));

    m_company =
        textField(QStringLiteral("acceptance.company"), {}, QStringLiteral("aus dem Adressbuch oder frei"), form);
    // The model starts empty and is filled by load() once the companies are known.
    auto* completer = new QCompleter(new QStringListModel(m_company), m_company);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches inside the name too: typing "bau" offers "Holzbau".
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_company->setCompleter(completer);
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& name) { pickCompany(name); });
    // The defect candidates depend on the company, so the list follows each keystroke. Texts set
    // by the program do not emit textEdited, which is why pickCompany() refreshes by itself.
    connect(m_company, &QLineEdit::textEdited, this, [this] { refresh(); });
    // A name typed in full and confirmed with Enter is handled like one chosen from the popup.
    connect(m_company, &QLineEdit::returnPressed, this, [this] { pickCompany(m_company->text().trimmed()); });
    m_trade = textField(QStringLiteral("acceptance.trade"), {}, {}, form);
    rows->addLayout(topRow({{labelled(nullptr, QStringLiteral("Firma (Auftragnehmer)"), m_company), 1},
                            {labelled(nullptr, QStringLiteral("Gewerk"), m_trade), 1}}));

    m_scope =
        textArea(QStringLiteral("acceptance.scope"), {},
                 QStringLiteral("Leistung, Bereich, Räume – z. B. Bodenbeläge EG und OG laut Auftrag"), 2, 4, form);
    rows->addWidget(labelled(&m_scopeLabel, QString(), m_scope));
    m_location = textField(QStringLiteral("acceptance.location"), {}, {}, form);
    m_participants =
        textArea(QStringLiteral("acceptance.participants"), {}, QStringLiteral("Name, Firma, Funktion"), 1, 3, form);
    rows->addLayout(topRow({{labelled(nullptr, QStringLiteral("Ort"), m_location), 1},
                            {labelled(nullptr, QStringLiteral("Teilnehmer"), m_participants), 1}}));

    section(QStringLiteral("result"), QStringLiteral("Ergebnis"));
    auto* resultRow = new QHBoxLayout;
    resultRow->setSpacing(0);
    // Exclusive, so that one result at a time is checked.
    m_results = new QButtonGroup(this);
    m_results->setExclusive(true);
    const QList<std::pair<AcceptanceResult, QString>> results = {
        {AcceptanceResult::accepted, QStringLiteral("check_circle")},
        {AcceptanceResult::acceptedWithDefects, QStringLiteral("checklist")},
        {AcceptanceResult::refused, QStringLiteral("block")}};
    for (const auto& [result, icon] : results) {
        auto* segment = new QPushButton(form);
        segment->setObjectName(QStringLiteral("acceptance.result.") + resultName(result));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setProperty("zarnKind", QStringLiteral("outlined"));
        segment->setIcon(ZarnIcons::icon(icon, 16, zarn().accent.toQColor()));
        // The enum value serves as button id; the click handler and refresh() turn the id back
        // into the result.
        m_results->addButton(segment, int(result));
        resultRow->addWidget(segment, 1);
    }
    connect(m_results, &QButtonGroup::idClicked, this, [this](int id) { setResult(AcceptanceResult(id)); });
    rows->addLayout(resultRow);
    m_refusal = textArea(QStringLiteral("acceptance.refusal"), {},
                         QStringLiteral("z. B. wesentliche Mängel, Leistung nicht fertiggestellt"), 1, 3, form);
    // Kept as a box so that caption and field can be hidden together. A reason already typed stays
    // in the field while the box is hidden.
    m_refusalBox = labelled(nullptr, QStringLiteral("Grund der Verweigerung"), m_refusal);
    rows->addWidget(m_refusalBox);

    section(QStringLiteral("defects"), QStringLiteral("Mängel"));
    rows->addWidget(buildDefects());

    // The heading is written in refresh(), because a refusal leaves only the deadline in this
    // section.
    m_deadlineSection = section(QStringLiteral("deadlines"), QString());
    m_deadlineButton = new AcceptanceDateButton(QStringLiteral("acceptance.deadline"), true, form);
    m_deadlineButton->onChange([this](std::optional<QDate> day) { setDefectDeadline(day); });
    m_retention = textField(QStringLiteral("acceptance.retention"), {}, QStringLiteral("optional"), form);
    m_currency = new QLabel(form);
    m_currency->setObjectName(QStringLiteral("acceptance.currency"));
    auto* retentionBox = new QWidget(form);
    auto* retentionRow = new QHBoxLayout(retentionBox);
    retentionRow->setContentsMargins(0, 0, 0, 0);
    retentionRow->addWidget(m_retention, 1);
    retentionRow->addWidget(m_currency);
    rows->addLayout(topRow({{labelled(nullptr, QStringLiteral("Frist Mängelbehebung"), m_deadlineButton), 1},
                            {labelled(nullptr, QStringLiteral("Einbehalt"), retentionBox), 1}}));

    // The row is a widget of its own, so a refusal can hide all three warranty fields at once.
    m_warrantyRow = new QWidget(form);
    m_warrantyButton = new AcceptanceDateButton(QStringLiteral("acceptance.warrantyStart"), true, m_warrantyRow);
    m_warrantyButton->onChange([this](std::optional<QDate> day) { setWarrantyStart(day); });
    m_years = textField(QStringLiteral("acceptance.years"), {}, {}, m_warrantyRow);
    // Only chooses the keyboard on devices with a screen keyboard; the field hands on its text as
    // typed.
    m_years->setInputMethodHints(Qt::ImhDigitsOnly);
    // Listens to textChanged so that texts set by the program update the end date as well.
    // refresh() changes only the placeholder of this field, so there is no loop.
    connect(m_years, &QLineEdit::textChanged, this, [this] { refresh(); });
    m_yearsHint = new QLabel(m_warrantyRow);
    m_yearsHint->setObjectName(QStringLiteral("acceptance.years.hint"));
    m_yearsHint->setWordWrap(true);
    auto* yearsBox = new QWidget(m_warrantyRow);
    auto* yearsColumn = new QVBoxLayout(yearsBox);
    yearsColumn->setContentsMargins(0, 0, 0, 0);
    yearsColumn->setSpacing(2);
    yearsColumn->addWidget(m_years);
    yearsColumn->addWidget(m_yearsHint);
    m_until = textField(QStringLiteral("acceptance.until"), {}, {}, m_warrantyRow);
    // A calculated value: refresh() fills it from start, duration and basis.
    m_until->setReadOnly(true);
    auto* warranty = topRow({{labelled(nullptr, QStringLiteral("Gewährleistung ab"), m_warrantyButton), 1},
                             {labelled(nullptr, QStringLiteral("Dauer in Jahren"), yearsBox), 1},
                             {labelled(nullptr, QStringLiteral("Gewährleistung bis"), m_until), 1}});
    warranty->setContentsMargins(0, 0, 0, 0);
    m_warrantyRow->setLayout(warranty);
    rows->addWidget(m_warrantyRow);

    section(QStringLiteral("reservations"), QStringLiteral("Vorbehalte und Unterlagen"));
    m_reserveDefects = new QCheckBox(QStringLiteral("Rechte wegen der aufgeführten Mängel vorbehalten"), form);
    m_reserveDefects->setObjectName(QStringLiteral("acceptance.reserveDefects"));
    m_reserveDefects->setChecked(m_data.reserveKnownDefects);
    // No redraw is needed here, as no other part of the form depends on the two reservation marks.
    // They are connected after the initial mark is set.
    connect(m_reserveDefects, &QCheckBox::toggled, this,
            [this](bool on) { m_data = m_data.copyWith({.reserveKnownDefects = on}); });
    rows->addWidget(m_reserveDefects, 0, Qt::AlignLeft);
    m_reservePenalty = new QCheckBox(QStringLiteral("Vertragsstrafe vorbehalten"), form);
    m_reservePenalty->setObjectName(QStringLiteral("acceptance.reservePenalty"));
    m_reservePenalty->setChecked(m_data.reservePenalty);
    connect(m_reservePenalty, &QCheckBox::toggled, this,
            [this](bool on) { m_data = m_data.copyWith({.reservePenalty = on}); });
    rows->addWidget(m_reservePenalty, 0, Qt::AlignLeft);
    m_otherReservations = textField(QStringLiteral("acceptance.otherReservations"), {}, {}, form);
    rows->addWidget(labelled(nullptr, QStringLiteral("Weitere Vorbehalte (optional)"), m_otherReservations));
    m_documentsHanded = new QCheckBox(QStringLiteral("Unterlagen übergeben"), form);
    m_documentsHanded->setObjectName(QStringLiteral("acceptance.documentsHanded"));
    m_documentsHanded->setChecked(m_data.documentsHanded);
    connect(m_documentsHanded, &QCheckBox::toggled, this, [this](bool on) {
        m_data = m_data.copyWith({.documentsHanded = on});
        // The caption of the documents field switches between handed over and outstanding, so this
        // mark does need a redraw.
        refresh();
    });
    rows->addWidget(m_documentsHanded, 0, Qt::AlignLeft);
    m_documents =
        textField(QStringLiteral("acceptance.documents"), {},
                  QStringLiteral("Revisionspläne, Bedienungs- und Wartungsanleitungen, Prüfprotokolle …"), form);
    rows->addWidget(labelled(&m_documentsLabel, QString(), m_documents));

    section(QStringLiteral("signatures"), QStringLiteral("Bemerkungen und Unterschriften"));
    m_remarks = textArea(QStringLiteral("acceptance.remarks"), {}, {}, 2, 5, form);
    rows->addWidget(labelled(nullptr, QStringLiteral("Bemerkungen"), m_remarks));
    m_clientSigner = textField(QStringLiteral("acceptance.clientSigner"), {}, {}, form);
    m_contractorSigner = textField(QStringLiteral("acceptance.contractorSigner"), {}, {}, form);
    rows->addLayout(topRow({{labelled(nullptr, QStringLiteral("Auftraggeber / Bauleitung (Name)"), m_clientSigner), 1},
                            {labelled(nullptr, QStringLiteral("Auftragnehmer (Name)"), m_contractorSigner), 1}}));
    // Takes up spare height at the bottom, so the rows are not pulled apart on a large screen.
    rows->addStretch(1);
    return form;
}

// Applies the theme's colours to the existing widgets, at construction and again on each theme
// change. It sets styles only and leaves texts and state alone.
void AcceptanceProtocolDialog::restyle()
{
    const ZarnThemeTokens& t = zarn();
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 600;").arg(css(t.text)));
    const QString muted = QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted));
    // Reaches headings and captions through the lists filled in buildForm(); a label added without
    // its helpers would keep its old colour after a theme change.
    for (QLabel* label : m_sections)
        label->setStyleSheet(muted + QStringLiteral(" font-size: 11px; font-weight: 700; letter-spacing: 0.5px;"));
    for (QLabel* label : m_captions)
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(css(t.textMuted)));
    for (QLabel* label : {m_projectLine, m_yearsHint, m_currency, m_defectsCount, m_defectsEmpty})
        label->setStyleSheet(muted);
    m_loadFailure->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(t.danger)));
    for (QAbstractButton* segment : m_results->buttons())
        segment->setStyleSheet(
            QStringLiteral("QPushButton:checked { background: %1; border: 1px solid %2; font-weight: 700; }")
                .arg(css(t.accentSoft), css(t.accent)));
    // The dots in the object name are escaped, as a plain dot would start a class selector in a
    // style sheet. Naming the list keeps the border away from the widgets inside it.
    m_defectList->setStyleSheet(QStringLiteral("QScrollArea#acceptance\\.defects\\.list { border: 1px solid %1; "
                                               "border-radius: 6px; }")
                                    .arg(css(t.border)));
}

// Brings all state-dependent parts of the form into line with m_data, m_date, m_status, m_busy and
// m_loading. It must not write to these or to fields the user types in, since it runs on
// keystrokes too.
void AcceptanceProtocolDialog::refresh()
{
    const AcceptanceBasis basis = m_data.basis;
    const QString title = AcceptanceBasisText::documentTitle(basis);
    setWindowTitle(title);
    m_titleLabel->setText(title);
    refreshChip();
    {
        // Keeps this change by the program silent; the inner scope ends the blocking right after
        // it.
        const QSignalBlocker quiet(m_basis);
        m_basis->setCurrentIndex(int(basis));
    }
    {
        const QSignalBlocker quiet(m_kind);
        // Index 0 is full and index 1 partial, matching the cast from index to AcceptanceKind in
        // buildForm().
        m_kind->setItemText(0, AcceptanceKindText::label(AcceptanceKind::full, basis));
        m_kind->setItemText(1, AcceptanceKindText::label(AcceptanceKind::partial, basis));
        m_kind->setCurrentIndex(int(m_data.kind));
    }
    m_dateLabel->setText(QStringLiteral("Datum der ") + noun());
    m_scopeLabel->setText(QStringLiteral("Gegenstand der ") + noun());
    const QDate protocolDay = m_date.date();
    m_dateButton->show(protocolDay, protocolDay, false);
    for (QAbstractButton* segment : m_results->buttons()) {
        const auto result = AcceptanceResult(m_results->id(segment));
        QString text = AcceptanceResultText::shortLabel(result, basis);
        segment->setText(text);
        // An exclusive group ignores the unchecking of its checked button. The old segment is
        // released when the matching one is checked, so the order of the loop does not matter.
        segment->setChecked(result == m_data.result);
    }
    const bool refused = m_data.result == AcceptanceResult::refused;
    m_refusalBox->setVisible(refused);
    // The short heading is written in capitals already; the long one is converted, as section()
    // does for the others.
    m_deadlineSection->setText(refused ? QStringLiteral("FRISTEN")
                                       : QStringLiteral("Fristen, Einbehalt und Gewährleistung").toUpper());
    // Without a deadline the button shows "wählen", yet the picker opens at the protocol's day and
    // not at an arbitrary one.
    m_deadlineButton->show(m_data.defectDeadline ? std::optional(m_data.defectDeadline->date()) : std::nullopt,
                           m_data.defectDeadline ? m_data.defectDeadline->date() : protocolDay, true);
    m_currency->setText(m_data.currency);
    m_warrantyRow->setVisible(!refused);
    // Without a start of its own the warranty is shown from the protocol's day and follows it.
    // With a protocol of 12 March and no start the button shows 12 March; after picking 20 March
    // it shows that day, and "Leeren" leads back to the 12th.
    const QDate start = m_data.warrantyStart ? m_data.warrantyStart->date() : protocolDay;
    m_warrantyButton->show(start, start, m_data.warrantyStart.has_value());
    // Shows the usual duration for the basis as a hint without entering it, so changing the basis
    // cannot overwrite a typed number.
    m_years->setPlaceholderText(QString::number(AcceptanceBasisText::defaultWarrantyYears(basis)));
    m_yearsHint->setText(AcceptanceForm::warrantyHint(basis));
    m_until->setText(ZarnFormat::date(AcceptanceForm::warrantyEnd(m_data, m_date, m_years->text())));
    m_documentsLabel->setText(m_data.documentsHanded ? QStringLiteral("Welche Unterlagen")
                                                     : QStringLiteral("Ausstehende Unterlagen"));
    // m_loading turns false only when load() succeeds; after a failure page 0 stays in view with
    // the message.
    m_pages->setCurrentIndex(m_loading ? 0 : 1);
    const bool locked = m_busy;
    // Fields for input have to be listed here to be locked during a save. The read-only end date
    // is left out, and the defect ticks are handled by refreshDefects().
    for (QWidget* field : std::initializer_list<QWidget*>{
             m_title,           m_dateButton,     m_basis,    m_kind,           m_statusChoice,    m_company,
             m_trade,           m_scope,          m_location, m_participants,   m_refusal,         m_deadlineButton,
             m_retention,       m_warrantyButton, m_years,    m_reserveDefects, m_reservePenalty,  m_otherReservations,
             m_documentsHanded, m_documents,      m_remarks,  m_clientSigner,   m_contractorSigner})
        field->setEnabled(!locked);
    for (QAbstractButton* segment : m_results->buttons())
        segment->setEnabled(!locked);
    m_progress->setVisible(m_busy);
    m_cancel->setEnabled(!m_busy);
    // Saving before the links have arrived would store the form without them, so loading blocks
    // these buttons as well.
    m_save->setEnabled(!m_busy && !m_loading);
    m_savePdf->setEnabled(!m_busy && !m_loading);
    refreshDefects();
}

// Replaces the chip instead of changing it, since colour and text both depend on the result.
void AcceptanceProtocolDialog::refreshChip()
{
    QLayout* slot = m_chipSlot->layout();
    while (QLayoutItem* item = slot->takeAt(0)) {
        // Can be deleted at once, unlike the defect rows: no signal of the chip leads to this
        // redraw.
        delete item->widget();
        delete item;
    }
    // Accepted is success and accepted with defects a warning; the remaining case, a refusal, is
    // critical.
    const ZarnTone tone = m_data.result == AcceptanceResult::accepted              ? ZarnTone::success
                          : m_data.result == AcceptanceResult::acceptedWithDefects ? ZarnTone::warning
                                                                                   : ZarnTone::critical;
    auto* chip =
        new ZarnStatusChip(AcceptanceResultText::shortLabel(m_data.result, m_data.basis), tone, false, m_chipSlot);
    chip->setObjectName(QStringLiteral("acceptance.resultChip"));
    slot->addWidget(chip);
}

// copyWith() takes only the named change and keeps the other values. A duration already typed also
// stays; placeholder, hint and captions follow the new basis.
void AcceptanceProtocolDialog::setBasis(AcceptanceBasis basis)
{
    m_data = m_data.copyWith({.basis = basis});
    refresh();
}

void AcceptanceProtocolDialog::setResult(AcceptanceResult result)
{
    m_data = m_data.copyWith({.result = result});
    refresh();
}

// Also moves the shown start and end of the warranty as long as no start has been picked.
void AcceptanceProtocolDialog::setProtocolDate(const QDate& day)
{
    m_date = localDay(day);
    refresh();
}

// Shared path for the two optional days; the member pointers say which value and which clear flag
// are meant. A missing value in the changes means "leave as it is", so removing a day needs the
// flag: clearing the deadline passes no value and sets clearDefectDeadline to true.
void AcceptanceProtocolDialog::setDay(std::optional<ZarnDateTime> AcceptanceDataChanges::*value,
                                      bool AcceptanceDataChanges::*clear, const std::optional<QDate>& day)
{
    AcceptanceDataChanges changes;
    if (day)
        changes.*value = localDay(*day);
    changes.*clear = !day;
    m_data = m_data.copyWith(changes);
    refresh();
}

void AcceptanceProtocolDialog::setDefectDeadline(const std::optional<QDate>& day)
{
    setDay(&AcceptanceDataChanges::defectDeadline, &AcceptanceDataChanges::clearDefectDeadline, day);
}

void AcceptanceProtocolDialog::setWarrantyStart(const std::optional<QDate>& day)
{
    setDay(&AcceptanceDataChanges::warrantyStart, &AcceptanceDataChanges::clearWarrantyStart, day);
}

// Opens a calendar and waits for the answer in its own event loop. Returns the chosen day, or
// nothing when the picker is cancelled.
std::optional<QDate> AcceptanceProtocolDialog::pickDate(QWidget* parent, const QDate& initial)
{
    QDialog picker(parent);
    picker.setObjectName(QStringLiteral("acceptance.datePicker"));
    picker.setWindowTitle(QStringLiteral("Datum wählen"));
    auto* column = new QVBoxLayout(&picker);
    auto* calendar = new QCalendarWidget(&picker);
    calendar->setObjectName(QStringLiteral("acceptance.datePicker.calendar"));
    calendar->setDateRange(firstDay(), lastDay());
    // An invalid starting day is replaced by today, and the result is moved into the permitted
    // range, so the calendar always opens on a day that can be chosen.
    calendar->setSelectedDate(std::clamp(initial.isValid() ? initial : QDate::currentDate(), firstDay(), lastDay()));
    calendar->setGridVisible(false);
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Übernehmen"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    // A double click or Enter on a day confirms it without the button.
    QObject::connect(calendar, &QCalendarWidget::activated, &picker, &QDialog::accept);
    column->addWidget(buttons);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return calendar->selectedDate();
}

// Takes over a company name and completes what belongs to it. Trade and signer are filled only
// while blank, so nothing already typed is replaced.
void AcceptanceProtocolDialog::pickCompany(const QString& name)
{
    m_company->setText(name);
    const auto known = m_companies.constFind(name);
    // A name that is not in the loaded directory is kept as free text; only the completion is
    // skipped.
    if (known != m_companies.constEnd()) {
        if (m_trade->text().trimmed().isEmpty())
            m_trade->setText(known->trade);
        if (m_contractorSigner->text().trimmed().isEmpty())
            m_contractorSigner->setText(known->contact);
    }
    // Comes after the trade has been filled, because the proposal uses it. No proposal means that
    // the current title stays.
    if (const std::optional<QString> title =
            AcceptanceForm::proposedTitle(m_title->text(), m_trade->text(), name, m_data.basis))
        m_title->setText(*title);
    refresh();
}

// Fetches links, issues, companies and, for a new protocol, the client's signer in one go. The
// results enter the dialog together in the second callable, so the form does not appear half
// filled.
void AcceptanceProtocolDialog::load()
{
    struct Loaded {
        QStringList linked;
        QList<ProjectIssue> issues;
        QMap<QString, AcceptanceCompanyChoice> companies;
        QString signer;
    };
    const ProjectProtocol protocol = m_protocol;
    // Decided before the work starts, as the work itself reads no widgets. An existing protocol
    // keeps an empty signer.
    const bool askSigner = m_isNew && m_clientSigner->text().trimmed().isEmpty();
    ZarnAsync::run(
        this,
        [protocol, askSigner] {
            Loaded loaded;
            loaded.linked = AcceptanceProtocolRepository().issueIdsOf(protocol);
            for (const ProjectIssue& issue : ProjectIssueRepository().list(protocol.projectId))
                if (issue.kind != ProjectIssueKind::rfi)
                    loaded.issues << issue;
            QList<ProjectCompany> participants;
            // Only the directory may fail without consequence; an error from the links or the
            // issues ends the load and goes to the failure handler.
            try {
                participants = CompanyDirectoryRepository().projectCompanies(protocol.projectId);
            } catch (...) {
                // The directory is optional: the firms of the issues remain.
            }
            loaded.companies = AcceptanceForm::companies(participants, loaded.issues);
            if (askSigner) {
                loaded.signer = CompanyProfileRepository().load().signer();
                // If the company profile has no signer, the current user is proposed.
                if (loaded.signer.isEmpty())
                    loaded.signer = CurrentUser::load();
            }
            return loaded;
        },
        [this, askSigner](Loaded result) {
            m_issues = result.issues;
            m_selected = result.linked;
            m_companies = result.companies;
            // Checked a second time on arrival, so a name entered since the start is not
            // overwritten.
            if (askSigner && m_clientSigner->text().trimmed().isEmpty())
                m_clientSigner->setText(result.signer);
            // This is the model created in buildForm(); replacing its list is enough for the popup
            // to offer the loaded companies.
            auto* model = qobject_cast<QStringListModel*>(m_company->completer()->model());
            model->setStringList(AcceptanceForm::offeredCompanies(m_companies, {}));
            // Must come before refresh(), which switches to the form and enables saving according
            // to this flag.
            m_loading = false;
            refresh();
            emit loaded();
        },
        [this](std::exception_ptr error) {
            // Shown where the form would be; the save buttons stay disabled.
            const QString text = QStringLiteral("Abnahme konnte nicht geladen werden: ") + ZarnFailure::message(error);
            ErrorLog::error(text);
            m_loadFailure->setText(text);
            m_loadFailure->show();
            // Looks the spinner up by the object name given in buildUi(), so both places have to
            // keep the same name.
            findChild<QProgressBar*>(QStringLiteral("acceptance.loading"))->hide();
            // Emitted on failure too, so waiting code is released in both cases.
            emit loaded();
        });
}

// Copies the texts as typed, without trimming. Each field filled in the constructor has its
// counterpart here; a new text field needs both.
AcceptanceFormTexts AcceptanceProtocolDialog::texts() const
{
    AcceptanceFormTexts t;
    t.title = m_title->text();
    t.location = m_location->text();
    t.participants = m_participants->toPlainText();
    t.remarks = m_remarks->toPlainText();
    t.company = m_company->text();
    t.trade = m_trade->text();
    t.scope = m_scope->toPlainText();
    t.refusalReason = m_refusal->toPlainText();
    t.retention = m_retention->text();
    t.warrantyYears = m_years->text();
    t.otherReservations = m_otherReservations->text();
    t.documents = m_documents->text();
    t.clientSigner = m_clientSigner->text();
    t.contractorSigner = m_contractorSigner->text();
    return t;
}

// Joins the original protocol, the state and the field texts into what will be stored, without
// changing the dialog. It may throw, which save() catches.
AcceptanceProtocol AcceptanceProtocolDialog::collect() const
{
    return AcceptanceForm::collect(m_protocol, m_data, m_date, m_status, texts(), m_selected);
}

// Flag and redraw belong together: refresh() is what actually locks the fields and shows the
// progress bar.
void AcceptanceProtocolDialog::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

// Reached by the cancel button, by Escape and by closing the window. While a save is running all
// three are ignored, so its outcome still finds the dialog.
void AcceptanceProtocolDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void AcceptanceProtocolDialog::save(bool pdf)
{
    if (m_busy || m_loading)
        return;
    // Locks the form before anything else, so a second click cannot start another save.
    setBusy(true);
    AcceptanceProtocol acceptance;
    // Errors found while collecting take the same way as errors from storing: the form is unlocked
    // and the message shown.
    try {
        acceptance = collect();
    } catch (...) {
        failSave(std::current_exception());
        return;
    }
    const QList<ProjectIssue> issues = m_issues;
    ZarnAsync::run(
        this,
        [acceptance, issues] {
            // The protocol is stored first; if that fails, no issue is touched.
            AcceptanceProtocolRepository().save(acceptance);
            ProjectIssueRepository store;
            // One issue after the other; a failure stops the rest.
            for (const AcceptanceDeadlineUpdate& update :
                 AcceptanceForm::deadlineUpdates(issues, acceptance, CurrentUser::load(), ZarnClock::nowUtc()))
                store.save(update.issue, update.action, update.details);
        },
        [this, acceptance, pdf] {
            // The form stays locked while the PDF is made, and the dialog closes only when the
            // file is there. If making it fails, the protocol is already stored and the dialog
            // stays open.
            if (!pdf) {
                finishSave(acceptance, std::nullopt);
                return;
            }
            createAcceptancePdf(
                this, acceptance, m_project.location, m_project.name, m_project.number,
                [this, acceptance](ReportRunFile file) { finishSave(acceptance, file); },
                [this](std::exception_ptr error) { failSave(error); });
        },
        [this](std::exception_ptr error) { failSave(error); });
}

// Unlocks the form with its contents kept, so the user can correct and try again. The signal comes
// last, when the dialog is usable once more.
void AcceptanceProtocolDialog::failSave(std::exception_ptr error)
{
    setBusy(false);
    m_messages.show(QStringLiteral("Speichern nicht möglich: ") + ZarnFailure::message(error));
    emit saveEnded();
}

void AcceptanceProtocolDialog::finishSave(const AcceptanceProtocol& saved, const std::optional<ReportRunFile>& file)
{
    // Copied because accept() ends the life of a dialog set to delete itself on closing, and the
    // messages are still needed after it.
    const ReportMessages messages = m_messages;
    const QString title = AcceptanceBasisText::documentTitle(saved.acceptance.basis);
    // Set directly instead of through setBusy(), since a redraw would be wasted on a dialog that
    // closes in the next step.
    m_busy = false;
    // Runs the handlers of finished right here, so the caller's closed(true) comes before the
    // message below.
    accept();
    if (!file) {
        messages.show(title + QStringLiteral(" gespeichert."));
        return;
    }
    // The action may be used long after the dialog is gone, so it holds only the path.
    const QString path = file->path;
    messages.showAction(title + QStringLiteral(" im Projekt abgelegt: ") + file->fileName, 0, QStringLiteral("Öffnen"),
                        [path] { ReportFiles::open(path); });
}

// Opens the dialog and returns at once; the outcome arrives through closed. The returned pointer
// is valid only until the dialog deletes itself after closing.
AcceptanceProtocolDialog* showAcceptanceProtocolDialog(QWidget* parent, const AcceptanceDialogProject& project,
                                                       const ProjectProtocol& protocol, ReportMessages messages,
                                                       std::optional<AcceptanceData> templateData,
                                                       std::function<void(bool saved)> closed)
{
    auto* dialog =
        new AcceptanceProtocolDialog(project, protocol, std::move(templateData), std::move(messages), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished covers both ways out: closed receives true after a successful save and false after
    // cancelling. An empty function is allowed.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int result) {
        if (closed)
            closed(result == QDialog::Accepted);
    });
    dialog->adjustSize();
    dialog->open();
    return dialog;
}

// Makes the PDF for a given protocol without needing the dialog, then passes either the file to
// done or the error to failed.
void createAcceptancePdf(QObject* receiver, const AcceptanceProtocol& acceptance, const QString& location,
                         const QString& name, const QString& number, std::function<void(ReportRunFile)> done,
                         std::function<void(std::exception_ptr)> failed)
{
    ZarnTask::run(
        receiver,
        [acceptance, location, name, number] {
            // The repository is created inside the task and not handed in, so the task works only
            // with its own copies.
            ProjectIssueRepository issues;
            return AcceptanceForm::createPdf(acceptance, location, name, number, issues);
        },
        [done = std::move(done)](ReportRunFile file) { done(std::move(file)); },
        [failed = std::move(failed)](std::exception_ptr error) { failed(error); });
}

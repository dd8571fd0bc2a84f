/*
 * Runs the modal dialog that creates or changes a fee agreement. The edited values live in
 * m_state: text fields write into it as they are typed, and refresh reads the calculated amounts,
 * totals and validity back out into labels. Another method or preset changes which fields and
 * phase rows exist, so those paths rebuild before they refresh. Loading clients, taking the cost
 * base, saving and deleting go through ZarnAsync, and their callbacks check m_closed before
 * touching the widgets. The page opens the dialog through FeePageEdit::edit, which reloads the
 * page after an accepted end.
 */
#include "fees/fee_agreement_editor.h"

#include "core/data/site_records/company_directory_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCompleter>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <array>

namespace {

// Leads the object names of the dialog's widgets, except the dialog's own name.
const QString prefix = QStringLiteral("fee.edit.");

// Builds the object name of a widget, so key("phase.52") gives "fee.edit.phase.52". tick finds its
// check box by such a name, so both sides have to build it here.
QString key(const QString& name)
{
    return prefix + name;
}

// Order of the segments from left to right. The button ids are the enum values, not the positions,
// so this order can change without touching chooseMethod.
constexpr std::array<FeeMethod, 4> methodOrder{FeeMethod::costSia, FeeMethod::costPercent, FeeMethod::time,
                                               FeeMethod::lump};

// Fixed size of the scrolled form in pixels; a longer form scrolls vertically.
constexpr int contentWidth = 900;
constexpr int contentHeight = 640;
// Width of a number field with a short suffix; numberField widens it for longer ones.
constexpr int fieldWidth = 150;
// How long the snack bar shows a message, in milliseconds.
constexpr int costMessageMs = 4000;
constexpr int failureMs = 6000;
// The column heads of the phase table: "Phase", the quantity, the effort and "Betrag".
constexpr int headCells = 4;

// A line with its unit after it, as one field.
QWidget* withSuffix(QLineEdit* line, const QString& suffix, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // From here on the line belongs to the box, so deleting the box deletes the line too.
    // m_controllers still points to such lines, which is why rebuildPhases parks the boxes instead
    // of deleting them.
    line->setParent(box);
    row->addWidget(line, 1);
    // An empty suffix gives a box with the line alone, so callers need no case of their own for
    // fields without a unit.
    if (!suffix.isEmpty()) {
        auto* unit = new QLabel(suffix, box);
        unit->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        row->addWidget(unit);
    }
    return box;
}

QLabel* mutedHead(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(zarn().textMuted)));
    return label;
}

// The day a local midnight of the picked date stands for.
ZarnDateTime localDay(const QDate& day)
{
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

} // namespace

// m_state is built from m_setup, and members are initialised in the order of their declaration, so
// m_setup has to stay declared before m_state. With an agreement the state starts from its values,
// without one from the proposed VAT.
FeeAgreementEditor::FeeAgreementEditor(FeeEditorSetup setup, QWidget* parent)
    : QDialog(parent), m_setup(std::move(setup)),
      m_state(m_setup.agreement ? FeeEditorState::forAgreement(*m_setup.agreement, ZarnClock::nowLocal())
                                : FeeEditorState::forNew(m_setup.proposedVat, ZarnClock::nowLocal()))
{
    setObjectName(QStringLiteral("fee.edit"));
    setWindowTitle(m_state.dialogTitle());
    setModal(true);
    // The order matters: build makes the widgets, rebuildFields and rebuildPhases fit them to the
    // current method, and refresh writes into the rows that rebuildPhases has just made.
    build();
    rebuildFields();
    rebuildPhases();
    refresh();

    // The project's client companies for the completion; a dialog closed first ignores them.
    const QString projectId = m_setup.projectId;
    // The dialog is usable while this runs; until setClients fills the model, the client field
    // simply offers no completion.
    ZarnAsync::run(
        this, [projectId] { return CompanyDirectoryRepository().projectCompanies(projectId); },
        [this](const QList<ProjectCompany>& participants) {
            if (!m_closed)
                setClients(participants);
            // Emitted even after the dialog was closed, so a listener learns in either case that
            // the load has ended.
            emit settled();
        },
        [this](std::exception_ptr error) {
            // A failed load is only logged, because the client can still be typed by hand.
            ErrorLog::reportUncaught(error);
            emit settled();
        });
}

// Runs once, from the constructor. Fields get their start texts from m_state when they are made,
// and their change signals are connected afterwards, so filling the form does not write back into
// the state.
void FeeAgreementEditor::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    QLabel* heading = nullptr;
    // dialogHead hands the title label back through its last argument, so that it can be named and
    // styled here.
    column->addLayout(ZarnForm::dialogHead(
        ZarnIcons::pixmap(QStringLiteral("calculate"), 24, zarn().accent.toQColor(), devicePixelRatioF()),
        windowTitle(), this, &heading));
    heading->setObjectName(key(QStringLiteral("heading")));
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));

    auto* body = new QWidget(this);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 12, 0);
    content->setSpacing(12);
    // Hidden parent for phase fields that are not in the table. They stay alive here with their
    // texts while rebuildPhases clears the grid.
    m_keep = new QWidget(this);
    m_keep->hide();

    // 1. Service and client.
    m_title = ZarnForm::lineField(key(QStringLiteral("title")), m_state.title, {}, body);
    m_client = ZarnForm::lineField(key(QStringLiteral("client")), m_state.client, {}, body);
    content->addLayout(ZarnForm::formRow(
        {{ZarnForm::labelled(QStringLiteral("Leistung (z. B. Bauleitung, Gesamtleitung, Kostenkontrolle)"), m_title,
                             body),
          2},
         {ZarnForm::labelled(QStringLiteral("Auftraggeber"), m_client, body), 1}}));
    // Stays empty until setClients fills it. Each item carries its index in m_clients under
    // Qt::UserRole.
    m_clientModel = new QStandardItemModel(this);
    m_completer = new QCompleter(m_clientModel, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Finds the typed text anywhere in a name and in any case, so "bau" also offers "Muster Bau
    // AG".
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_client->setCompleter(m_completer);
    // The overload with the index is chosen because the text alone would not tell two companies of
    // the same name apart; the index leads to the entry in m_clients.
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { chooseClient(index.data(Qt::UserRole).toInt()); });

    // 2. The client's address.
    m_street = ZarnForm::lineField(key(QStringLiteral("street")), m_state.street, {}, body);
    m_zipCity = ZarnForm::lineField(key(QStringLiteral("zipCity")), m_state.zipCity, {}, body);
    m_country = ZarnForm::lineField(key(QStringLiteral("country")), m_state.country, {}, body);
    // The country keeps its 80 pixels with stretch 0, while street, town and e-mail share the
    // remaining width equally with stretch 3 each.
    m_country->setFixedWidth(80);
    m_email = ZarnForm::lineField(key(QStringLiteral("email")), m_state.email, {}, body);
    content->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Strasse Nr."), m_street, body), 3},
                                          {ZarnForm::labelled(QStringLiteral("PLZ Ort"), m_zipCity, body), 3},
                                          {ZarnForm::labelled(QStringLiteral("Land"), m_country, body), 0},
                                          {ZarnForm::labelled(QStringLiteral("E-Mail"), m_email, body), 3}}));

    // 3. The method as four segments, exactly one selected.
    auto* segments = new QWidget(body);
    segments->setObjectName(key(QStringLiteral("method")));
    segments->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 7px 16px;"
                       " border-radius: 0; }"
                       "QPushButton:checked { background: %4; color: %5; font-weight: 600; }")
            .arg(css(zarn().surface), css(zarn().text), css(zarn().borderStrong), css(zarn().accentSoft),
                 css(zarn().accent)));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_methods = new QButtonGroup(this);
    m_methods->setExclusive(true);
    for (FeeMethod method : methodOrder) {
        auto* segment = new QPushButton(FeeMethodLabel::editorLabel(method), segments);
        segment->setObjectName(key(QStringLiteral("method.") + FeeMethodLabel::name(method)));
        segment->setCheckable(true);
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a text
        // field could press a segment and switch the method.
        segment->setAutoDefault(false);
        segment->setChecked(method == m_state.method());
        // The id is the enum value; idClicked hands it back, and the cast to FeeMethod below
        // relies on that.
        m_methods->addButton(segment, int(method));
        segmentRow->addWidget(segment);
    }
    segmentRow->addStretch();
    // idClicked comes from clicks and not from setChecked, so chooseMethod can check a segment
    // without calling itself again.
    connect(m_methods, &QButtonGroup::idClicked, this, [this](int id) { chooseMethod(FeeMethod(id)); });
    content->addWidget(segments);

    // 4. The number fields of every method; those of the current one are shown.
    auto* fields = new QWidget(body);
    auto* flow = new ZarnFlowLayout(12, Qt::AlignLeft, fields);
    // The boxes for all methods are made once and later only shown or hidden by rebuildFields, so
    // a typed number is still there after switching the method back and forth.
    for (const FeeNumberField& field : FeeEditorState::allFields(m_setup.currency)) {
        m_fieldBoxes.insert(field.key, numberField(field.key, field.label, field.suffix, fields));
        flow->addWidget(m_fieldBoxes.value(field.key));
    }
    content->addWidget(fields);

    // 5. The SIA formula with this calculation's p.
    m_siaLine = new QLabel(body);
    m_siaLine->setObjectName(key(QStringLiteral("siaLine")));
    m_siaLine->setWordWrap(true);
    m_siaLine->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
    content->addWidget(m_siaLine);

    // 6. The phases with the two presets.
    auto* phaseHead = new QHBoxLayout;
    auto* phasesTitle = new QLabel(QStringLiteral("Leistungen"), body);
    phasesTitle->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    phaseHead->addWidget(phasesTitle);
    phaseHead->addStretch();
    QPushButton* site = ZarnForm::button(key(QStringLiteral("preset.site")), QStringLiteral("Nur Bauleitung (52/53)"),
                                         QStringLiteral("text"), {}, body);
    QPushButton* all = ZarnForm::button(key(QStringLiteral("preset.all")), QStringLiteral("SIA 102 alle Phasen"),
                                        QStringLiteral("text"), {}, body);
    phaseHead->addWidget(site);
    phaseHead->addWidget(all);
    connect(site, &QPushButton::clicked, this, [this] { applyPreset(FeePhasePreset::siteManagement); });
    connect(all, &QPushButton::clicked, this, [this] { applyPreset(FeePhasePreset::allPhases); });
    content->addLayout(phaseHead);

    // 7. The phase table.
    m_phaseTable = new QWidget(body);
    // Row 0 holds the heads and each phase takes one row below. The columns are check box, code,
    // name, quantity, effort and amount, from 0 to 5.
    m_phaseGrid = new QGridLayout(m_phaseTable);
    m_phaseGrid->setContentsMargins(0, 0, 0, 0);
    m_phaseGrid->setHorizontalSpacing(10);
    m_phaseGrid->setVerticalSpacing(4);
    // The phase name takes the spare width; the two minimum widths below keep room for effort and
    // amount when their labels are short or empty.
    m_phaseGrid->setColumnStretch(2, 1);
    m_phaseGrid->setColumnMinimumWidth(4, 80);
    m_phaseGrid->setColumnMinimumWidth(5, 120);
    // The heads must be the first items in the grid, and their number must equal headCells:
    // rebuildPhases removes whatever comes after that many items. A fifth head needs a higher
    // constant, or it is deleted on the first rebuild.
    m_phaseGrid->addWidget(mutedHead(QStringLiteral("Phase"), m_phaseTable), 0, 2);
    m_quantityHead = mutedHead(QString(), m_phaseTable);
    m_quantityHead->setObjectName(key(QStringLiteral("quantityHead")));
    m_phaseGrid->addWidget(m_quantityHead, 0, 3);
    m_effortHead = mutedHead(QString(), m_phaseTable);
    m_effortHead->setObjectName(key(QStringLiteral("effortHead")));
    m_phaseGrid->addWidget(m_effortHead, 0, 4, Qt::AlignRight);
    m_phaseGrid->addWidget(mutedHead(QStringLiteral("Betrag"), m_phaseTable), 0, 5, Qt::AlignRight);
    content->addWidget(m_phaseTable);

    // 8. A divider, then VAT, payment term, validity and the totals.
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().border)));
    content->addWidget(divider);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    // VAT and payment term have their own members and are not in m_controllers, so typeInto
    // handles their names separately.
    m_vat = ZarnForm::lineField(key(QStringLiteral("vat")), m_state.vat, {}, body);
    m_vat->setFixedWidth(80);
    m_days = ZarnForm::lineField(key(QStringLiteral("days")), m_state.days, {}, body);
    m_days->setFixedWidth(80);
    bottom->addWidget(ZarnForm::labelled(QStringLiteral("MWST"), withSuffix(m_vat, QStringLiteral("%"), body), body), 0,
                      Qt::AlignTop);
    bottom->addWidget(
        ZarnForm::labelled(QStringLiteral("Zahlungsfrist"), withSuffix(m_days, QStringLiteral("Tage"), body), body), 0,
        Qt::AlignTop);
    // Made without a text; refresh writes the validity date into it.
    m_validity = ZarnForm::button(key(QStringLiteral("validUntil")), QString(), QStringLiteral("outlined"),
                                  QStringLiteral("event"), body);
    bottom->addWidget(m_validity, 0, Qt::AlignBottom);
    connect(m_validity, &QPushButton::clicked, this, &FeeAgreementEditor::pickValidity);
    bottom->addStretch();
    auto* totals = new QVBoxLayout;
    totals->setSpacing(2);
    // Makes one right-aligned total below the previous one, so the order of the calls is the order
    // on screen. The texts come from refresh, which also hides the optional lines.
    const auto totalLine = [&](const QString& name, const QString& style) {
        auto* line = new QLabel(body);
        line->setObjectName(key(name));
        line->setAlignment(Qt::AlignRight);
        line->setStyleSheet(style);
        totals->addWidget(line);
        return line;
    };
    const QString muted = QStringLiteral("color: %1;").arg(css(zarn().textMuted));
    m_hoursLine = totalLine(QStringLiteral("hours"), muted);
    m_feeLine = totalLine(QStringLiteral("fee"), {});
    m_discountLine = totalLine(QStringLiteral("discount"), muted);
    m_expensesLine = totalLine(QStringLiteral("expenses"), muted);
    m_netLine = totalLine(QStringLiteral("net"), QStringLiteral("font-weight: 700;"));
    m_grossLine = totalLine(QStringLiteral("gross"), QStringLiteral("font-size: 17px; font-weight: 800;"));
    bottom->addLayout(totals);
    content->addLayout(bottom);
    content->addStretch();

    QScrollArea* scroll = ZarnForm::scrollingForm(body, this);
    scroll->setFixedSize(contentWidth, contentHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll);

    // Actions.
    auto* buttons = new QHBoxLayout;
    // A new agreement has nothing stored to delete, so the button is made only for an existing
    // one.
    if (!m_state.isNew()) {
        m_delete = ZarnForm::button(key(QStringLiteral("delete")), QStringLiteral("Löschen"), QStringLiteral("text"),
                                    {}, this);
        m_delete->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(zarn().danger)));
        connect(m_delete, &QPushButton::clicked, this, &FeeAgreementEditor::remove);
        buttons->addWidget(m_delete);
    }
    buttons->addStretch();
    QPushButton* cancel =
        ZarnForm::button(key(QStringLiteral("cancel")), QStringLiteral("Abbrechen"), QStringLiteral("text"), {}, this);
    m_save = ZarnForm::button(key(QStringLiteral("save")), QStringLiteral("Speichern"), QStringLiteral("filled"),
                              QStringLiteral("save"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &FeeAgreementEditor::save);

    // Text fields go into the state as typed; the VAT redraws the totals.
    const auto follow = [this](QLineEdit* line, QString FeeEditorState::*field, bool redraw) {
        // The connected lambda outlives this call, so it captures the member pointer and the flag
        // by value. The pointer names the text member of the state that this line feeds.
        connect(line, &QLineEdit::textChanged, this, [this, field, redraw](const QString& text) {
            m_state.*field = text;
            if (redraw)
                refresh();
        });
    };
    follow(m_title, &FeeEditorState::title, false);
    follow(m_client, &FeeEditorState::client, false);
    follow(m_street, &FeeEditorState::street, false);
    follow(m_zipCity, &FeeEditorState::zipCity, false);
    follow(m_country, &FeeEditorState::country, false);
    follow(m_email, &FeeEditorState::email, false);
    follow(m_vat, &FeeEditorState::vat, true);
    follow(m_days, &FeeEditorState::days, false);

    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(key(QStringLiteral("snack")));
}

// Returns the one line edit kept for a name such as "share.52", making it at the first request.
// Later calls ignore the parent, so moving the field is up to the caller.
QLineEdit* FeeAgreementEditor::controller(const QString& name, QWidget* parent)
{
    if (QLineEdit* existing = m_controllers.value(name))
        return existing;
    auto* line = ZarnForm::lineField(key(name), m_state.firstText(name), {}, parent);
    connect(line, &QLineEdit::textChanged, this, [this, name](const QString& text) {
        // refill writes texts that come from the state. Without this check they would be parsed
        // back in, possibly rounded, and each field would start its own refresh.
        if (m_filling)
            return;
        m_state.setText(name, text);
        refresh();
    });
    m_controllers.insert(name, line);
    return line;
}

// Builds the box of one number field, with its label, line and unit. Hiding the box hides
// everything in it, including the extra button of the cost base.
QWidget* FeeAgreementEditor::numberField(const QString& name, const QString& label, const QString& suffix,
                                         QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QWidget* field = ZarnForm::labelled(label, withSuffix(controller(name, box), suffix, box), box);
    // A suffix of up to three characters keeps the width of 150; from four characters on the field
    // gets 190, so that the unit does not squeeze the number.
    field->setFixedWidth(fieldWidth + (suffix.size() > 3 ? 40 : 0));
    row->addWidget(field);
    if (name == QLatin1String("costBase")) {
        m_fromControlling =
            ZarnForm::button(key(QStringLiteral("fromControlling")), QStringLiteral("Aus Kostencontrolling"),
                             QStringLiteral("text"), QStringLiteral("download"), box);
        connect(m_fromControlling, &QPushButton::clicked, this, &FeeAgreementEditor::takeFromControlling);
        row->addWidget(m_fromControlling, 0, Qt::AlignBottom);
    }
    return box;
}

// Shows the boxes whose keys belong to the current method and hides the others. Hidden fields keep
// their texts, and the state is not changed.
void FeeAgreementEditor::rebuildFields()
{
    QStringList shown;
    for (const FeeNumberField& field : FeeEditorState::fields(m_state.method(), m_setup.currency))
        shown << field.key;
    for (auto it = m_fieldBoxes.cbegin(); it != m_fieldBoxes.cend(); ++it)
        it.value()->setVisible(shown.contains(it.key()));
    m_siaLine->setVisible(m_state.method() == FeeMethod::costSia);
}

// Makes the phase rows anew from m_state. Check boxes and labels are thrown away, but the quantity
// fields are kept in m_phaseFields and moved back in. The new amount labels are empty, so refresh
// has to follow.
void FeeAgreementEditor::rebuildPhases()
{
    // The kept fields leave the table first, so clearing it spares them.
    for (QWidget* field : std::as_const(m_phaseFields))
        field->setParent(m_keep);
    // Takes from the end, so the heads at the front stay. With two phases the grid holds 4 heads
    // and 12 cells; parking the two fields takes their cells out, and the loop removes the other
    // 10.
    while (m_phaseGrid->count() > headCells) {
        QLayoutItem* item = m_phaseGrid->takeAt(m_phaseGrid->count() - 1);
        // takeAt gives up only the layout item; the widget still belongs to the table and would
        // stay visible there if it were not deleted as well.
        delete item->widget();
        delete item;
    }
    // The rows point to the labels just deleted, so they must be gone before the next refresh.
    m_rows.clear();

    const bool hours = m_state.method() == FeeMethod::time;
    m_quantityHead->setText(hours ? QStringLiteral("Stunden") : QStringLiteral("Anteil"));
    m_effortHead->setText(m_state.method() == FeeMethod::costSia ? QStringLiteral("Aufwand") : QString());
    int row = 1;
    for (const FeePhase& phase : m_state.phases()) {
        PhaseRow shown;
        shown.check = new QCheckBox(m_phaseTable);
        shown.check->setObjectName(key(QStringLiteral("phase.") + phase.code));
        // Set before toggled is connected, so building a row does not write into the state.
        shown.check->setChecked(phase.selected);
        // The handler runs long after this loop, so it keeps its own copy of the code and not a
        // reference to the phase.
        const QString code = phase.code;
        // Ticking only refreshes. A rebuild here would delete the check box while it is still
        // emitting its signal.
        connect(shown.check, &QCheckBox::toggled, this, [this, code](bool on) {
            m_state.setSelected(code, on);
            refresh();
        });
        m_phaseGrid->addWidget(shown.check, row, 0);
        auto* codeLabel = new QLabel(phase.code, m_phaseTable);
        codeLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
        m_phaseGrid->addWidget(codeLabel, row, 1);
        m_phaseGrid->addWidget(new ZarnElidedLabel(phase.name, m_phaseTable), row, 2);

        // Hours and shares are separate fields: phase 52 uses "hours.52" with the time method and
        // "share.52" with the others. Switching the method therefore never shows a percentage as
        // hours.
        const QString name = (hours ? QStringLiteral("hours.") : QStringLiteral("share.")) + phase.code;
        QWidget* field = m_phaseFields.value(name);
        if (!field) {
            field = withSuffix(controller(name, m_phaseTable), hours ? QStringLiteral("h") : QStringLiteral("%"),
                               m_phaseTable);
            field->setFixedWidth(110);
            m_phaseFields.insert(name, field);
        }
        // Changing the parent takes the field out of m_keep but also hides it, so the show below
        // is needed even for a field that was visible before.
        field->setParent(m_phaseTable);
        field->show();
        m_phaseGrid->addWidget(field, row, 3);
        shown.effort = new QLabel(m_phaseTable);
        shown.effort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        shown.effort->setObjectName(key(QStringLiteral("effort.") + phase.code));
        m_phaseGrid->addWidget(shown.effort, row, 4);
        shown.amount = new QLabel(m_phaseTable);
        shown.amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        shown.amount->setObjectName(key(QStringLiteral("amount.") + phase.code));
        m_phaseGrid->addWidget(shown.amount, row, 5);
        // Rows are added in the order of the state's phases; refresh matches them to the results
        // by position.
        m_rows.push_back(shown);
        ++row;
    }
}

// Recalculates everything from m_state and rewrites the labels and the validity button. It never
// sets a line edit, so it can run at every keystroke without moving the cursor.
void FeeAgreementEditor::refresh()
{
    const FeeResult result = m_state.result();
    // Row k shows result k. The loop stops at the shorter of the two lists, so a differing length
    // cannot read past either end.
    for (std::size_t k = 0; k < m_rows.size() && k < std::size_t(result.phases.size()); ++k) {
        const FeePhase& calculated = result.phases.at(qsizetype(k));
        m_rows[k].effort->setText(m_state.effortText(calculated));
        m_rows[k].amount->setText(FeeEditorState::amountText(calculated, m_setup.currency));
    }
    m_siaLine->setText(m_state.siaLine());
    const FeeEditorTotals totals = m_state.totals(m_setup.currency);
    // A total without a value does not apply, so its line is hidden instead of showing an empty
    // one.
    const auto show = [](QLabel* line, const std::optional<QString>& text) {
        line->setVisible(text.has_value());
        line->setText(text.value_or(QString()));
    };
    show(m_hoursLine, totals.hours);
    m_feeLine->setText(totals.fee);
    show(m_discountLine, totals.discount);
    show(m_expensesLine, totals.expenses);
    m_netLine->setText(totals.net);
    m_grossLine->setText(totals.gross);
    m_validity->setText(FeeEditorState::validityText(m_state.validUntil));
}

// Writes a value of the state into a kept field without sending it back. The caller has to refresh
// afterwards.
void FeeAgreementEditor::refill(const QString& name, const QString& text)
{
    QLineEdit* line = m_controllers.value(name);
    // A field not made yet is no error: the hours fields, for example, exist only once the time
    // method has been shown. When controller makes one later, it takes its text from the state.
    if (!line)
        return;
    // setText emits textChanged before it returns, so the flag has to enclose exactly this call.
    m_filling = true;
    line->setText(text);
    m_filling = false;
}

// Sets a field as if it were typed, so the state and the totals follow through the usual signals.
// It takes the names of the number and phase fields plus "vat" and "days".
bool FeeAgreementEditor::typeInto(const QString& name, const QString& text)
{
    QLineEdit* line = m_controllers.value(name);
    if (name == QLatin1String("vat"))
        line = m_vat;
    else if (name == QLatin1String("days"))
        line = m_days;
    // Refuses unknown names and fields the current method does not show, including those parked in
    // m_keep. isVisibleTo ignores whether the dialog itself is on screen yet.
    if (!line || !line->isVisibleTo(this))
        return false;
    line->setText(text);
    return true;
}

// Serves clicks and direct calls alike. The state has to change first, because both rebuilds and
// refresh read the method from it.
void FeeAgreementEditor::chooseMethod(FeeMethod method)
{
    m_state.setMethod(method);
    // After a click the segment is already checked; a direct call needs this to move the
    // selection.
    if (QAbstractButton* segment = m_methods->button(int(method)))
        segment->setChecked(true);
    rebuildFields();
    rebuildPhases();
    refresh();
}

void FeeAgreementEditor::applyPreset(FeePhasePreset preset)
{
    m_state.applyPreset(preset);
    // The kept share and hours fields show the preset's values, not the old ones.
    for (const FeePhase& phase : m_state.phases()) {
        // Shares and hours are both refilled whatever the method is, so the preset's values also
        // appear after a later switch.
        refill(QStringLiteral("share.") + phase.code, FeeEditorState::numberText(phase.share));
        refill(QStringLiteral("hours.") + phase.code, FeeEditorState::numberText(phase.hours));
    }
    // refill covers only the texts; the ticks follow the preset because the rebuild reads each
    // phase's selection from the state.
    rebuildPhases();
    refresh();
}

// Ticks a phase by its code, through the check box itself, so that toggled updates the state and
// the totals. It returns false for an unknown code, and true also when the box already had the
// wanted value.
bool FeeAgreementEditor::tick(const QString& code, bool ticked)
{
    auto* check = m_phaseTable->findChild<QCheckBox*>(key(QStringLiteral("phase.") + code));
    if (!check)
        return false;
    check->setChecked(ticked);
    return true;
}

// Replaces the offered clients. List and model must change together, because each item stores its
// position in m_clients.
void FeeAgreementEditor::setClients(const QList<ProjectCompany>& participants)
{
    m_clients = FeeEditorState::clientsOf(participants);
    m_clientModel->clear();
    for (qsizetype k = 0; k < m_clients.size(); ++k) {
        auto* item = new QStandardItem(m_clients.at(k).company.name);
        item->setData(int(k), Qt::UserRole);
        m_clientModel->appendRow(item);
    }
}

// Types a name and takes the company of exactly that name from the completion. Without a match it
// returns false, and the typed name stays as free text.
bool FeeAgreementEditor::pickClient(const QString& name)
{
    m_client->setText(name);
    m_completer->setCompletionPrefix(name);
    QAbstractItemModel* offered = m_completer->completionModel();
    for (int row = 0; row < offered->rowCount(); ++row) {
        const QModelIndex index = offered->index(row, 0);
        // The completion also offers names that merely contain the text: "Muster AG" would bring
        // up "Muster AG Bern" too. Only the equal name counts, and the first one if there are
        // several.
        if (index.data(Qt::DisplayRole).toString() == name) {
            chooseClient(index.data(Qt::UserRole).toInt());
            return true;
        }
    }
    return false;
}

void FeeAgreementEditor::chooseClient(int index)
{
    // An index outside the list changes nothing.
    if (index < 0 || index >= m_clients.size())
        return;
    m_state.chooseClient(m_clients.at(index));
    // The fields show the state; their change signals write the same texts back.
    m_client->setText(m_state.client);
    // Each change signal writes only its own member, so setting the client first does not disturb
    // the texts still to be shown.
    m_email->setText(m_state.email);
    m_street->setText(m_state.street);
    m_zipCity->setText(m_state.zipCity);
    m_country->setText(m_state.country);
}

void FeeAgreementEditor::takeFromControlling()
{
    // The work gets its own copies of the repository and the project id, so it does not reach into
    // the dialog.
    FeeRepository repository = m_setup.repository;
    const QString projectId = m_setup.projectId;
    ZarnAsync::run(
        this, [repository, projectId]() mutable { return repository.costBaseSuggestion(projectId); },
        [this](const FeeCostBase& suggestion) {
            if (m_closed)
                return;
            // The state decides whether the suggestion holds a usable figure. If so, it takes it
            // over and returns it; if not, the snack bar explains why the field stays as it was.
            if (const std::optional<double> taken = m_state.takeCostBase(suggestion)) {
                // Found whenever the button exists, because numberField makes both in the same
                // call.
                QLineEdit* line = m_controllers.value(QStringLiteral("costBase"));
                // Shown without decimals, so 1250000.4 appears as 1250000. refill keeps this
                // rounded text from going back into the state, and for the same reason the refresh
                // below has to be called here.
                refill(QStringLiteral("costBase"), QString::number(*taken, 'f', 0));
                line->deselect();
                refresh();
            } else {
                m_snack->showText(
                    QStringLiteral("Im Kostencontrolling ist noch kein Budget und keine Kalkulation erfasst."),
                    costMessageMs);
            }
            emit settled();
        },
        [this](std::exception_ptr error) {
            if (!m_closed)
                m_snack->showText(ZarnFailure::text(QStringLiteral("Kostenbasis laden"), error), failureMs);
            ErrorLog::reportUncaught(error);
            emit settled();
        });
}

void FeeAgreementEditor::pickValidity()
{
    const std::optional<QDate> picked =
        ZarnDatePickers::instance()->pickDate({.parent = this,
                                               .helpText = QStringLiteral("Angebot gültig bis"),
                                               .initial = m_state.validUntil.toLocal().date(),
                                               .first = QDate(2020, 1, 1),
                                               .last = QDate(2100, 1, 1),
                                               .name = key(QStringLiteral("validUntil.picker"))});
    // Cancelling the picker leaves the validity as it was.
    if (!picked)
        return;
    m_state.validUntil = localDay(*picked);
    refresh();
}

void FeeAgreementEditor::save()
{
    // The disabled button stops further clicks, but save can also be called directly; the flag
    // keeps a second save from starting while one is running.
    if (m_saving)
        return;
    m_saving = true;
    m_save->setEnabled(false);
    FeeRepository repository = m_setup.repository;
    // A snapshot of the form: what is typed while the save runs does not get into it.
    const FeeAgreement input = m_state.saveInput(m_setup.projectId, m_setup.currency);
    ZarnAsync::run(
        this, [repository, input]() mutable { return repository.saveAgreement(input); },
        [this](const QString& id) {
            m_saving = false;
            m_save->setEnabled(true);
            // Sent even if the dialog was closed meanwhile, since the agreement is stored either
            // way. Only accept depends on the dialog still being open.
            emit saved(id);
            if (!m_closed)
                accept();
        },
        [this](std::exception_ptr error) {
            // The dialog stays open with all its entries after a failure, so the button must work
            // again for another try.
            m_saving = false;
            m_save->setEnabled(true);
            ErrorLog::reportUncaught(error);
            if (!m_closed)
                m_snack->showText(ZarnFailure::text(QStringLiteral("Speichern"), error), failureMs);
            emit settled();
        });
}

// Deletes the stored agreement by its id and then accepts the dialog, which makes the page reload
// just as after a save. For a new agreement it does nothing.
void FeeAgreementEditor::remove()
{
    if (!m_setup.agreement)
        return;
    FeeRepository repository = m_setup.repository;
    const QString id = m_setup.agreement->id;
    ZarnAsync::run(
        this, [repository, id]() mutable { repository.deleteAgreement(id); },
        [this] {
            if (!m_closed)
                accept();
        },
        [this](std::exception_ptr error) {
            // The store's refusal is shown alone; any other failure says what failed.
            QString text;
            // Rethrowing sorts the error by type, and the clauses are tried from the top. Database
            // errors are caught before the general ZarnError, whose bare message is shown and not
            // logged.
            try {
                std::rethrow_exception(error);
            } catch (const ZarnSqlError&) {
                ErrorLog::reportUncaught(error);
                text = ZarnFailure::text(QStringLiteral("Löschen"), error);
            } catch (const ZarnError& refusal) {
                text = refusal.message();
            } catch (...) {
                ErrorLog::reportUncaught(error);
                text = ZarnFailure::text(QStringLiteral("Löschen"), error);
            }
            if (!m_closed)
                m_snack->showText(text, failureMs);
            emit settled();
        });
}

// accept and reject both end here, so this one place marks the dialog as closed for the callbacks
// still running. The flag is set before QDialog::done, which emits finished.
void FeeAgreementEditor::done(int result)
{
    m_closed = true;
    QDialog::done(result);
}

// Opens the editor for an agreement, or for a new one if none is given, and returns without
// waiting for it. The dialog deletes itself when closed, so the caller must not delete it or use
// the pointer after that.
FeeAgreementEditor* FeePageEdit::edit(FeeRepository repository, const std::optional<FeeAgreement>& agreement) const
{
    // An agreement keeps the currency it was made in, so the editor shows the card's money.
    auto* editor = new FeeAgreementEditor(
        {.repository = repository,
         .projectId = projectId,
         .currency = agreement && !agreement->currency.isEmpty() ? agreement->currency : currency,
         .proposedVat = FeeEditorState::proposedVat(countryProfile, companyCountry),
         .agreement = agreement},
        parent);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // reload is copied into the handler, because this object may be gone when the dialog ends. A
    // cancelled dialog changed nothing, so only an accepted one reloads, and only if a function
    // was given.
    QObject::connect(editor, &QDialog::finished, editor, [reload = reload](int result) {
        if (result == QDialog::Accepted && reload)
            reload();
    });
    editor->open();
    return editor;
}

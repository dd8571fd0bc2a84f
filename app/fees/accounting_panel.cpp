/*
 * Lets the user edit bookkeeping accounts, choose a period and kinds of bookings, and export the
 * resulting lines in one of five formats. Settings, period and selection live in m_session: the
 * controls write to it, and its changed signal makes rebuild() replace the content from its
 * current state. The line edits in m_fields outlive those rebuilds, parked in the hidden m_keep in
 * between. exportLines() writes the files first and records the export only after the writing has
 * succeeded, while m_exporting blocks a second run.
 */
#include "fees/accounting_panel.h"

#include "core/accounting/accounting_export_run.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/fees/fee_documents.h"
#include "core/fees/fee_repository.h"
#include "core/format/money_sums.h"
#include "core/format/zarn_format.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/util/zarn_task.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>

namespace {

constexpr int accFieldWidth = 170;
constexpr int accShownLines = 12;
// The order here is the order in the format box. A format left out cannot be picked, and if it
// were the stored one, findData in accountsCard would return -1 and the box would show no choice.
constexpr std::array<AccountingFormat, 5> accFormats{AccountingFormat::csv, AccountingFormat::datev,
                                                     AccountingFormat::bmd, AccountingFormat::banana,
                                                     AccountingFormat::abacus};

struct FieldDef {
    // Serves three purposes: it selects the member in settingText and changeOf, it is the key in
    // m_fields, and it ends the object name, as in "acc.debtor".
    const char* key;
    const char* label;
    bool datevOnly;
};

// The order decides the place in the grid of three columns: the first six fill two rows, and the
// DATEV entries add a third. The key "len" has no branch in settingText or changeOf but falls
// through to their last case. A new key therefore needs a branch in both, or it would be handled
// as the account length.
constexpr std::array<FieldDef, 9> accFieldDefs{{{"debtor", "Debitorenkonto", false},
                                                {"revenue", "Erlöskonto Honorar", false},
                                                {"taxOut", "Steuercode Ausgang", false},
                                                {"creditor", "Kreditorenkonto", false},
                                                {"expense", "Aufwandskonto Bau", false},
                                                {"taxIn", "Steuercode Eingang", false},
                                                {"advisor", "DATEV Beraternummer", true},
                                                {"client", "DATEV Mandantennummer", true},
                                                {"len", "Sachkontenlänge", true}}};

QString settingText(const AccountingSettings& s, const QString& key)
{
    if (key == u"debtor")
        return s.debtorAccount;
    if (key == u"revenue")
        return s.revenueAccount;
    if (key == u"taxOut")
        return s.taxCodeOut;
    if (key == u"creditor")
        return s.creditorAccount;
    if (key == u"expense")
        return s.expenseAccount;
    if (key == u"taxIn")
        return s.taxCodeIn;
    if (key == u"advisor")
        return s.datevAdvisor;
    if (key == u"client")
        return s.datevClient;
    return QString::number(s.datevAccountLength);
}

// The counterpart of settingText. It sets one member and leaves the others as constructed, so an
// edit in one field carries no values for the rest.
AccountingSettingsChanges changeOf(const QString& key, const QString& text)
{
    AccountingSettingsChanges c;
    if (key == u"debtor")
        c.debtorAccount = text;
    else if (key == u"revenue")
        c.revenueAccount = text;
    else if (key == u"taxOut")
        c.taxCodeOut = text;
    else if (key == u"creditor")
        c.creditorAccount = text;
    else if (key == u"expense")
        c.expenseAccount = text;
    else if (key == u"taxIn")
        c.taxCodeIn = text;
    else if (key == u"advisor")
        c.datevAdvisor = text;
    else if (key == u"client")
        c.datevClient = text;
    else {
        bool ok = false;
        const int length = text.toInt(&ok);
        // Text that is not a whole number, an empty field included, is stored as 4; "6" is stored
        // as 6. The field itself keeps showing what was typed, because field() does not write to
        // an existing line edit.
        c.datevAccountLength = ok ? length : 4;
    }
    return c;
}

// A card with its bold title and, when given, a control at the title's right.
QFrame* accCard(const QString& title, QWidget* parent, QVBoxLayout** column, QWidget* right = nullptr)
{
    auto* frame = new QFrame(parent);
    // The selector asks for this property because QLabel is itself a QFrame: a plain QFrame rule
    // would draw the card's border and background around each label inside it as well.
    frame->setProperty("accCard", true);
    frame->setStyleSheet(QStringLiteral("QFrame[accCard=\"true\"] { background: %1; border: 1px solid %2; "
                                        "border-radius: 12px; }")
                             .arg(css(zarn().surface), css(zarn().border)));
    *column = new QVBoxLayout(frame);
    (*column)->setContentsMargins(18, 14, 18, 14);
    (*column)->setSpacing(10);
    auto* heading = new QLabel(title, frame);
    heading->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 15px;"));
    auto* head = new QHBoxLayout;
    head->addWidget(heading, 1);
    if (right) {
        right->setParent(frame);
        head->addWidget(right);
    }
    (*column)->addLayout(head);
    return frame;
}

QString accDay(const ZarnDateTime& time)
{
    return FeeDocuments::date(time);
}

} // namespace

AccountingPanel::AccountingPanel(std::function<void()> reload, std::function<void(const QString&, bool)> snack,
                                 QWidget* parent)
    : QWidget(parent), m_session(AccountingRepository()), m_reload(std::move(reload)), m_snack(std::move(snack))
{
    setObjectName(QStringLiteral("acc.panel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // A hidden parent for the line edits while they are not on a card. It belongs to the panel, so
    // parked fields are still destroyed with it.
    m_keep = new QWidget(this);
    m_keep->hide();
    // The signals are connected before load(), so a result that arrives during the call is not
    // lost. The rebuild() ahead of load() puts up the progress bar for the time without settings.
    connect(&m_session, &AccountingPanelSession::changed, this, &AccountingPanel::rebuild);
    connect(&m_session, &AccountingPanelSession::failed, this, [this](const QString& message) {
        if (m_snack)
            m_snack(message, true);
    });
    rebuild();
    m_session.load();
}

// Replaces the whole content, so pointers to widgets on the cards must not be kept from one call
// to the next. The line edits are the exception, because they are moved out first.
void AccountingPanel::rebuild()
{
    // Has to come before the old content is given up. Otherwise the line edits would be deleted
    // along with their card, and m_fields would be left with dangling pointers.
    for (QLineEdit* line : std::as_const(m_fields))
        line->setParent(m_keep);
    if (m_content) {
        // A chip or the format box in the old content may still be emitting the signal that led
        // here, so the content is taken out and hidden at once, but its deletion waits for the
        // event loop.
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    if (!m_session.settings()) {
        m_content = new QWidget(this);
        auto* column = new QVBoxLayout(m_content);
        auto* progress = new QProgressBar(m_content);
        progress->setObjectName(QStringLiteral("acc.progress"));
        // Minimum and maximum both 0 turn the bar into a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setFixedWidth(160);
        column->addWidget(progress, 0, Qt::AlignCenter);
        m_column->addWidget(m_content, 1);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);
    // Must be set before the cards are built, since accountsCard() and exportCard() use m_content
    // as the first parent of their frames. Adding the cards to the column then moves them into the
    // body.
    m_content = scroll;
    column->addWidget(accountsCard());
    column->addWidget(exportCard());
    column->addStretch(1);
    scroll->setWidget(body);
    m_column->addWidget(m_content, 1);
}

// Creates the line edit for a key once and returns the same one from then on. The text argument
// counts just for the first call; later it is ignored, so that a rebuild caused by saving does not
// overwrite what the user is typing.
QLineEdit* AccountingPanel::field(const QString& key, const QString& text)
{
    if (QLineEdit* line = m_fields.value(key))
        return line;
    auto* line = new QLineEdit(text, m_keep);
    line->setObjectName(QStringLiteral("acc.") + key);
    line->setFixedWidth(accFieldWidth);
    // textEdited fires for user input and not for text set by code, so filling a field cannot
    // trigger a save.
    connect(line, &QLineEdit::textEdited, this, [this, key](const QString& typed) { saveField(key, typed); });
    m_fields.insert(key, line);
    return line;
}

// Runs on each edit. The stored value is trimmed while the field keeps its spaces: typing " 1100 "
// saves "1100". The change is applied to the session's current settings, so earlier edits in other
// fields are kept.
void AccountingPanel::saveField(const QString& key, const QString& text)
{
    if (m_session.settings())
        m_session.save(m_session.settings()->copyWith(changeOf(key, text.trimmed())));
}

QWidget* AccountingPanel::accountsCard()
{
    QVBoxLayout* column = nullptr;
    QFrame* frame = accCard(QStringLiteral("Buchhaltungsprogramm und Konten"), m_content, &column);
    const AccountingSettings& settings = *m_session.settings();
    auto* format = new QComboBox(frame);
    format->setObjectName(QStringLiteral("acc.format"));
    for (AccountingFormat f : accFormats)
        format->addItem(AccountingFormatInfo::label(f), AccountingFormatInfo::name(f));
    format->setCurrentIndex(format->findData(AccountingFormatInfo::name(settings.format)));
    // activated is sent for a choice by the user and not for setCurrentIndex above, so building
    // the card does not save anything. The handler reads the settings afresh, because they may
    // have changed since the card was built.
    connect(format, &QComboBox::activated, this, [this, format](int index) {
        AccountingSettingsChanges change;
        change.format = AccountingFormatInfo::parse(format->itemData(index).toString());
        m_session.save(m_session.settings()->copyWith(change));
    });
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(QStringLiteral("Format"), frame));
    formatRow->addWidget(format, 1);
    column->addLayout(formatRow);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    int slot = 0;
    for (const FieldDef& def : accFieldDefs) {
        // Skipped entries do not advance slot, so the grid has no holes. The line edit of a
        // skipped field, if it was created earlier, stays in m_keep with its text and returns when
        // DATEV is chosen again.
        if (def.datevOnly && settings.format != AccountingFormat::datev)
            continue;
        const QString key = QString::fromLatin1(def.key);
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        auto* caption = new QLabel(QString::fromUtf8(def.label), frame);
        caption->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        box->addWidget(caption);
        QLineEdit* line = field(key, settingText(settings, key));
        line->setParent(frame);
        // Changing a widget's parent hides it, so a line edit taken back from m_keep has to be
        // shown explicitly.
        line->show();
        box->addWidget(line);
        // Three fields to a row: slot 7, the second DATEV field, goes to row 2, column 1.
        grid->addLayout(box, slot / 3, slot % 3);
        ++slot;
    }
    column->addLayout(grid);
    auto* note = new QLabel(QStringLiteral("Kostenstelle ist immer die Projektnummer. Konten und Steuercodes bitte "
                                           "einmal mit dem Treuhänder bzw. Steuerberater abstimmen und den ersten "
                                           "Import gemeinsam prüfen."),
                            frame);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
    column->addWidget(note);
    return frame;
}

QWidget* AccountingPanel::exportCard()
{
    // Built before the card because accCard places it beside the title and makes the frame its
    // parent.
    auto* range = new QPushButton(accDay(m_session.from()) + QString::fromUtf8(" – ") + accDay(m_session.to()));
    range->setObjectName(QStringLiteral("acc.range"));
    range->setProperty("zarnKind", QStringLiteral("outlined"));
    connect(range, &QPushButton::clicked, this, [this] {
        ZarnRangeRequest request;
        request.parent = this;
        request.initial = {m_session.from().date(), m_session.to().date()};
        request.first = QDate(2020, 1, 1);
        request.last = QDate(2100, 1, 1);
        const std::optional<ZarnDateRange> picked = ZarnDatePickers::instance()->pickRange(request);
        // A cancelled picker returns no range and leaves the period as it was. The two ends are
        // passed on as calendar days in local time, without a time of day.
        if (picked)
            m_session.setPeriod(ZarnDateTime::local(picked->start.year(), picked->start.month(), picked->start.day()),
                                ZarnDateTime::local(picked->end.year(), picked->end.month(), picked->end.day()));
    });
    QVBoxLayout* column = nullptr;
    QFrame* frame = accCard(QStringLiteral("Export"), m_content, &column, range);

    auto* chipBox = new QWidget(frame);
    auto* chips = new ZarnFlowLayout(8, Qt::AlignLeft, chipBox);
    const AccountingSelection selection = m_session.selection();
    // Pairs each chip with the member of AccountingSelection it switches, so one loop and one
    // handler serve all three.
    const std::array<std::tuple<const char*, QString, bool AccountingSelection::*>, 3> switches{
        {{"acc.outgoing", QStringLiteral("Ausgangsrechnungen (Honorar)"), &AccountingSelection::outgoing},
         {"acc.incoming", QString::fromUtf8("Eingangsrechnungen (geprüft)"), &AccountingSelection::incoming},
         {"acc.onlyNew", QStringLiteral("Nur noch nicht exportierte"), &AccountingSelection::onlyNew}}};
    for (const auto& [name, text, member] : switches) {
        auto* chip = new QPushButton(text, chipBox);
        chip->setObjectName(QString::fromLatin1(name));
        chip->setCheckable(true);
        // Set before toggled is connected; otherwise a chip that starts out checked would write
        // the selection back while the card is being built.
        chip->setChecked(selection.*member);
        chip->setProperty("zarnKind", QStringLiteral("outlined"));
        chip->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; border: 1px solid %2; }")
                                .arg(css(zarn().accentSoft), css(zarn().accent)));
        // The member pointer is copied by an init capture because C++17 does not let a lambda
        // capture a structured binding by name.
        connect(chip, &QPushButton::toggled, this, [this, member = member](bool on) {
            // Starts from the session's selection at the time of the click, not from the copy read
            // when the card was built, so one chip does not undo another's change.
            AccountingSelection next = m_session.selection();
            next.*member = on;
            m_session.setSelection(next);
        });
        chips->addWidget(chip);
    }
    auto* refresh = new QPushButton(QStringLiteral("Aktualisieren"), chipBox);
    refresh->setObjectName(QStringLiteral("acc.refresh"));
    refresh->setFlat(true);
    connect(refresh, &QPushButton::clicked, this, [this] { m_session.refresh(); });
    chips->addWidget(refresh);
    column->addWidget(chipBox);

    const QList<CollectedBooking>& lines = m_session.lines();
    MoneySums outgoing;
    MoneySums incoming;
    // The totals take in all collected lines, not just the ones listed below, and are added by
    // currency. An incoming invoice of 1000 and a credit note of 200 in the same currency give
    // 800.
    for (const CollectedBooking& line : lines) {
        const AccountingBooking& b = line.booking;
        // A credit note takes back part of an incoming invoice.
        (b.outgoing ? outgoing : incoming).add(b.currency, b.creditNote ? -b.gross : b.gross);
    }
    auto* summary =
        new QLabel(QString::number(lines.size()) + QStringLiteral(" Buchungen · Ausgang ") + outgoing.text() +
                       QStringLiteral(" · Eingang ") + incoming.text() + QStringLiteral(" (brutto)"),
                   frame);
    summary->setObjectName(QStringLiteral("acc.summary"));
    summary->setStyleSheet(QStringLiteral("font-weight: 700;"));
    column->addWidget(summary);
    // Lists at most 12 lines. With 15 bookings the first 12 appear and the label after them reads
    // "… und 3 weitere".
    for (int k = 0; k < std::min<int>(accShownLines, int(lines.size())); ++k) {
        const AccountingBooking& b = lines[k].booking;
        auto* row = new QLabel(accDay(b.date) + QStringLiteral(" · ") + b.documentNo + QStringLiteral(" · ") +
                                   b.partner + QStringLiteral(" · ") + b.debitAccount + QStringLiteral(" an ") +
                                   b.creditAccount + QStringLiteral(" · ") + ZarnFormat::money(b.gross, b.currency),
                               frame);
        row->setObjectName(QStringLiteral("acc.line.%1").arg(k));
        row->setStyleSheet(QStringLiteral("font-size: 12px;"));
        column->addWidget(row);
    }
    if (lines.size() > accShownLines) {
        auto* more = new QLabel(QString::fromUtf8("… und ") + QString::number(lines.size() - accShownLines) +
                                    QStringLiteral(" weitere"),
                                frame);
        more->setObjectName(QStringLiteral("acc.more"));
        more->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
        column->addWidget(more);
    }
    auto* exportButton =
        new QPushButton(QStringLiteral("Als ") + AccountingFormatInfo::label(m_session.settings()->format) +
                            QStringLiteral(" exportieren"),
                        frame);
    exportButton->setObjectName(QStringLiteral("acc.export"));
    exportButton->setProperty("zarnKind", QStringLiteral("filled"));
    exportButton->setEnabled(!lines.isEmpty() && !m_exporting);
    connect(exportButton, &QPushButton::clicked, this, &AccountingPanel::exportLines);
    column->addWidget(exportButton, 0, Qt::AlignLeft);
    return frame;
}

// The conditions repeat those of the export button, because the button reflects the state at the
// last rebuild and a second click can arrive before the next one.
void AccountingPanel::exportLines()
{
    if (!m_session.settings() || m_session.lines().isEmpty() || m_exporting)
        return;
    m_exporting = true;
    // Copies of the lines and settings are taken so that a change of period, chip or account
    // during the export does not affect it. The same lines are used for writing and for recording.
    const QList<CollectedBooking> lines = m_session.lines();
    const AccountingSettings settings = *m_session.settings();
    // Shared by the writing and the recording step. It clears m_exporting so that the user can try
    // again, and emits exported as well, which makes that signal mark the end of a run and not its
    // success.
    auto failed = [this](std::exception_ptr error) {
        m_exporting = false;
        if (m_snack)
            m_snack(ZarnFailure::report(QStringLiteral("Export"), error), true);
        emit exported();
    };
    ZarnTask::run(
        this, [lines, settings] { return AccountingExportRun::write(lines, settings); },
        [this, lines, failed](const QList<AccountingExportRun::Written>& written) {
            // Starts once the files are written. If the writing fails this step is not reached,
            // and no booking is recorded for files that were not produced.
            ZarnAsync::run(
                this,
                [lines, written] {
                    // The repositories are created inside the job, so it does not touch the panel
                    // or its session.
                    AccountingRepository accounting;
                    FeeRepository fees;
                    AccountingExportRun::record(accounting, fees, lines, written);
                },
                [this, written] {
                    // Cleared before refresh() so that a rebuild following it can enable the
                    // export button again. The refresh collects the lines anew after the export
                    // has been recorded, which matters when just bookings not yet exported are
                    // selected.
                    m_exporting = false;
                    ReportFiles::open(AccountingExportRun::folder());
                    if (m_snack)
                        m_snack(AccountingExportRun::summary(written), false);
                    if (m_reload)
                        m_reload();
                    m_session.refresh();
                    emit exported();
                },
                failed);
        },
        failed);
}

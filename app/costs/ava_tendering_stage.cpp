/*
 * Shows one tender's procedure, deadlines and bidder list, and turns each user action into a
 * database job followed by a fresh load. Loading fills the tender row and the invitation rows
 * together, and the body is then rebuilt from them as a skeleton, an error page or the two panels.
 * Widgets hold copies of the rows they were built from, so a change becomes visible only through
 * the next load and rebuild. Database jobs capture copied values and create their repository
 * inside the job, while the callbacks that touch widgets capture the view.
 */
#include "costs/ava_tendering_stage.h"

#include "core/ava/ava_tendering_rules.h"
#include "core/data/ava/ava_tendering_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_table_view.h"
#include "core/util/zarn_clock.h"
#include "costs/ava_page_host.h"
#include "costs/ava_page_parts.h"
#include "costs/ava_page_state.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// The table model's row type: the invitation as loaded, with its id copied out so that the cell
// widgets can name and remove it without another look-up.
struct TenderingRow {
    QString id;
    ZarnRow row;
};

// Gives muted and warning their own theme colours; any other tone falls through to the accent
// colour. The theme is read at the call, so a badge keeps its colour until the next rebuild.
QColor tenderingToneColor(AvaTenderingRules::Tone tone)
{
    const ZarnThemeTokens& t = zarn();
    using AvaTenderingRules::Tone;
    return (tone == AvaTenderingRules::Tone::muted     ? t.textMuted
            : tone == AvaTenderingRules::Tone::warning ? t.warning
                                                       : t.accent)
        .toQColor();
}

// Carries both query results from the job to the callback as one value, so that the tender and its
// invitations are replaced in the same step.
struct TenderingLoad {
    ZarnRow tender;
    ZarnRows invitations;
};

} // namespace

// The header is optional and sits above the body, outside the part that rebuild() replaces, so it
// survives every reload. m_state is kept as a reference and must outlive the view.
AvaTenderingView::AvaTenderingView(AvaPageState& state, const QString& tenderId, QWidget* header,
                                   std::function<void()> toOffers, QWidget* parent)
    : QWidget(parent), m_state(state), m_tenderId(tenderId), m_toOffers(std::move(toOffers))
{
    setObjectName(QStringLiteral("tendering"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    if (header)
        m_column->addWidget(header);
    // m_loading starts as true, so this first rebuild puts up the skeleton before the load has
    // delivered anything.
    rebuild();
    load();
}

// Reads the tender and its invitations and rebuilds the body when they arrive. It leaves m_loading
// alone, so after an action the old content stays visible until the new rows are there; reload()
// is the variant that shows the skeleton meanwhile.
void AvaTenderingView::load()
{
    ZarnAsync::run(
        this,
        [tenderId = m_tenderId] {
            // The job works on its own copy of the tender id and makes its own repository; it must
            // not touch the view's members, which belong to the UI thread.
            AvaTenderingRepository repo(ZarnDatabase::instance());
            TenderingLoad loaded{repo.tender(tenderId), {}};
            loaded.invitations = repo.invitations(tenderId);
            return loaded;
        },
        [this](TenderingLoad loaded) {
            // All four members are set before rebuild(), which reads them to choose its branch.
            // Clearing m_error here is what takes the view off the error page after a successful
            // retry.
            m_tender = std::move(loaded.tender);
            m_rows = std::move(loaded.invitations);
            m_loading = false;
            m_error.reset();
            rebuild();
        },
        [this](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("Ausschreibung konnte nicht geladen werden: ") + ErrorLog::describe(error));
            // The rows loaded before stay in the state.
            m_loading = false;
            // Setting m_error alone would not show the error page: rebuild() tests m_loading
            // first, so that flag has to be false by now as well.
            m_error = QStringLiteral("Bitte ZARNOVA neu starten. Bleibt der Fehler, unter Hilfe ein Support-Paket "
                                     "senden.");
            rebuild();
        });
}

// Switches to the skeleton first, then loads. An earlier m_error may still be set at this point;
// it has no effect because the loading branch comes before the error branch.
void AvaTenderingView::reload()
{
    m_loading = true;
    rebuild();
    load();
}

// Throws the whole body away and builds it anew from the members, with loading taking precedence
// over an error and an error over the rows. There is no partial update, so anything a child widget
// holds, such as the table's scroll position, is lost with it.
void AvaTenderingView::rebuild()
{
    if (m_content) {
        m_column->removeWidget(m_content);
        // Removing a widget from a layout neither hides nor deletes it, so it is hidden at once to
        // keep old and new content from overlapping. Deletion is deferred because rebuild() can
        // run inside a signal of a child: the retry button's click reaches it through reload().
        m_content->hide();
        m_content->deleteLater();
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (m_loading) {
        // The Ignored policy keeps the skeleton's own width hint out of the layout, so the
        // placeholder cannot force the view wider than its surroundings.
        auto* skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
        skeleton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(skeleton);
        column->addStretch(1);
    } else if (m_error) {
        column->addStretch(1);
        QLabel* title =
            AvaPageParts::roleLabel(QStringLiteral("Die Ausschreibung konnte nicht geladen werden."), "error", 15, 700);
        title->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().danger)));
        title->setObjectName(QStringLiteral("tendering.error"));
        column->addWidget(title, 0, Qt::AlignHCenter);
        QLabel* text = AvaPageParts::roleLabel(*m_error, "muted", 12, 400);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text, 0, Qt::AlignHCenter);
        auto* retry = new QPushButton(QStringLiteral("Erneut laden"));
        retry->setObjectName(QStringLiteral("tendering.retry"));
        connect(retry, &QPushButton::clicked, this, &AvaTenderingView::reload);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        // Both builders read m_tender and m_rows, so they are called only in this branch, after a
        // load has succeeded. The bidder list takes the spare height.
        column->addWidget(schedule());
        column->addWidget(bidders(), 1);
    }
    m_content = content;
    m_column->addWidget(content, 1);
}

// Builds the upper panel from m_tender and m_rows: deadline badge, procedure, three date buttons
// and one counter for each status. The controls only start actions; their display is renewed when
// the action's reload rebuilds the panel.
QWidget* AvaTenderingView::schedule()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("tendering.schedule"));
    panel->setProperty("avaRole", QStringLiteral("box"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->addWidget(AvaPageParts::roleLabel(QStringLiteral("Verfahren und Fristen"), "title", 15, 700), 1);
    // The pill is added only if the rules give a badge for the stored deadline and today's date.
    // Today is read at build time, so the badge does not change by itself at midnight.
    if (const std::optional<AvaTenderingRules::Badge> badge =
            AvaTenderingRules::deadlineBadge(m_tender.text(QStringLiteral("offer_deadline")), ZarnClock::today())) {
        QLabel* pill = AvaPageParts::roleLabel(badge->text, "deadline", 12, 600);
        pill->setObjectName(QStringLiteral("tendering.badge"));
        pill->setProperty("tone", AvaTenderingRules::toneName(badge->tone));
        const QColor color = tenderingToneColor(badge->tone);
        QColor tint = color;
        tint.setAlphaF(0.12);
        // HexArgb writes the alpha value into the colour text. With the plain form the tint would
        // lose its 0.12 opacity and become the same solid colour as the text on it.
        pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 11px; padding: 3px 10px;")
                                .arg(color.name(QColor::HexArgb), tint.name(QColor::HexArgb)));
        top->addWidget(pill);
    }
    column->addLayout(top);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    auto* procedureBox = new QVBoxLayout;
    procedureBox->setSpacing(4);
    procedureBox->addWidget(AvaPageParts::roleLabel(QStringLiteral("Vergabeverfahren"), "muted", 11.5, 500));
    auto* procedure = new QComboBox;
    procedure->setObjectName(QStringLiteral("tendering.procedure"));
    procedure->addItem(QString());
    procedure->addItems(AvaTenderingRules::procedures());
    // In a box that is not editable, a text that matches no entry changes nothing, so the blank
    // first entry stays selected. That entry also lets the user go back to no procedure.
    procedure->setCurrentText(AvaTenderingRules::procedureChoice(m_tender.text(QStringLiteral("procedure"))));
    procedure->setMinimumWidth(300);
    // activated fires only on a choice by the user, not on the setCurrentText above, so building
    // the panel never writes to the database. Choosing the entry already shown does fire it and
    // saves again.
    connect(procedure, &QComboBox::activated, this, [this, procedure](int) { setProcedure(procedure->currentText()); });
    procedureBox->addWidget(procedure);
    fields->addLayout(procedureBox);

    const QColor muted = zarn().textMuted.toQColor();
    // The title is for the user, while the column is the database field: it selects the stored
    // value, names the button and is what pickDate() receives. The lambda takes locals by
    // reference and is usable only inside this method; the click handler copies what it needs
    // because it lives longer.
    const auto dateField = [&](const QString& title, const char* column, bool withTime) {
        const QString name = QString::fromLatin1(column);
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(AvaPageParts::roleLabel(title, "muted", 11.5, 500));
        const QString stored = m_tender.text(name);
        const QString shown = AvaTenderingRules::dateText(stored);
        auto* button = new QPushButton(shown.isEmpty() ? QStringLiteral("festlegen") : shown);
        button->setObjectName(QStringLiteral("tendering.date.") + name);
        button->setIcon(ZarnIcons::icon(QStringLiteral("calendar_today"), 16, muted));
        button->setCursor(Qt::PointingHandCursor);
        if (stored.isEmpty())
            button->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
        connect(button, &QPushButton::clicked, this, [this, name, withTime] { pickDate(name, withTime); });
        box->addWidget(button);
        fields->addLayout(box);
    };
    dateField(QStringLiteral("Angebotsfrist"), "offer_deadline", false);
    dateField(QStringLiteral("Angebotsöffnung"), "opening_at", true);
    dateField(QStringLiteral("Zuschlagsfrist (Bindung bis)"), "binding_until", false);
    fields->addStretch(1);
    column->addLayout(fields);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const QString& status : AvaTenderingRules::statuses()) {
        int count = 0;
        // The comparison adds 1 or 0 for each row: with three invitations, two of them in this
        // status, the chip shows 2. A status without invitations still gets its chip, with 0.
        for (const ZarnRow& row : m_rows)
            count += row.text(QStringLiteral("status")) == status;
        QLabel* chip = AvaPageParts::roleLabel(
            AvaTenderingRules::statusLabel(status) + QStringLiteral(": ") + QString::number(count), "badge", 12, 600);
        chip->setObjectName(QStringLiteral("tendering.chip.") + status);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    return panel;
}

// Builds the heading with its two buttons and, below it, either a hint or the table. The empty
// case returns early but keeps the heading, so the first bidder can be invited from there.
QWidget* AvaTenderingView::bidders()
{
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(AvaPageParts::roleLabel(QStringLiteral("Bieterliste"), "title", 15, 700), 1);
    auto* sendAll = new QPushButton(QStringLiteral("Alle als versendet markieren"));
    sendAll->setObjectName(QStringLiteral("tendering.sendAll"));
    bool anyInvited = false;
    // The button is enabled only while at least one invitation still has the status "invited". It
    // needs no later update, since each load builds it anew.
    for (const ZarnRow& row : m_rows)
        anyInvited = anyInvited || row.text(QStringLiteral("status")) == u"invited";
    sendAll->setEnabled(anyInvited);
    connect(sendAll, &QPushButton::clicked, this, &AvaTenderingView::markAllSent);
    head->addWidget(sendAll);
    auto* add = new QPushButton(QStringLiteral("Bieter einladen"));
    add->setObjectName(QStringLiteral("tendering.add"));
    add->setIcon(ZarnIcons::icon(QStringLiteral("person_add"), 16, zarn().accent.toQColor()));
    connect(add, &QPushButton::clicked, this, &AvaTenderingView::openInviteDialog);
    head->addWidget(add);
    column->addLayout(head);

    if (m_rows.isEmpty()) {
        QLabel* empty = AvaPageParts::roleLabel(
            QStringLiteral("Noch keine Bieter eingeladen. „Bieter einladen“ legt die Liste an."), "muted", 13, 400);
        empty->setObjectName(QStringLiteral("tendering.empty"));
        // One part of stretch above and two below place the hint about a third of the way down
        // instead of in the middle.
        column->addStretch(1);
        column->addWidget(empty, 0, Qt::AlignHCenter);
        column->addStretch(2);
        return list;
    }

    using Column = ZarnColumn<TenderingRow>;
    // The returned lambda keeps only the pointer to the key, not a copy of its text, so only
    // string literals or other text that outlives the model may be passed.
    const auto text = [](const char* key) {
        return [key](const TenderingRow& i) { return i.row.text(QLatin1String(key)); };
    };
    const auto day = [](const char* key) {
        return [key](const TenderingRow& i) { return AvaTenderingRules::dateText(i.row.text(QLatin1String(key))); };
    };
    // The third and the last column give empty text because widgets are laid over them further
    // down. Those widgets address their columns by the numbers 2 and 5, so inserting or moving a
    // column here means changing the numbers there too. The model belongs to the list widget and
    // goes with it on the next rebuild.
    auto* model = new ZarnListModel<TenderingRow>(
        {Column::ofStrong(QStringLiteral("Firma"), {3, false, {}}, text("bidder_name")),
         Column::ofText(QStringLiteral("E-Mail"), {3, false, {}}, text("email")),
         Column::ofText(QStringLiteral("Stand"), {{}, false, 230}, [](const TenderingRow&) { return QString(); }),
         Column::ofText(QStringLiteral("Versendet"), {{}, false, 110}, day("sent_at")),
         Column::ofText(QStringLiteral("Eingegangen"), {{}, false, 110}, day("received_at")),
         Column::ofText(QString(), {{}, false, 40}, [](const TenderingRow&) { return QString(); })},
        list);
    std::vector<TenderingRow> rows;
    for (const ZarnRow& row : m_rows)
        rows.push_back({row.text(QStringLiteral("id")), row});
    model->setRows(std::move(rows));
    auto* table = new ZarnTableView(model);
    table->setObjectName(QStringLiteral("tendering.list"));
    table->verticalHeader()->setDefaultSectionSize(42);
    table->setAlternatingRowColors(true);
    column->addWidget(table, 1);
    // Runs after setRows() because the widgets are attached to existing model indexes. Rows and
    // ids are taken from the model by value, since the click handlers outlive this loop and m_rows
    // may be replaced.
    for (int r = 0; r < model->rowCount(); ++r) {
        const ZarnRow row = model->at(r).row;
        const QString id = model->at(r).id;
        auto* status = new QComboBox;
        status->setObjectName(QStringLiteral("tendering.status.") + id);
        for (const QString& value : AvaTenderingRules::statuses())
            status->addItem(AvaTenderingRules::statusLabel(value), value);
        // A status that is not in the list gives -1, which leaves the box without a selection
        // instead of showing a wrong status.
        status->setCurrentIndex(int(AvaTenderingRules::statuses().indexOf(row.text(QStringLiteral("status")))));
        connect(status, &QComboBox::activated, this, [this, status, row](int index) {
            const QString chosen = status->itemData(index).toString();
            // Picking the status the row was loaded with does nothing, which saves a write and a
            // reload. For example, choosing "received" on a row already marked "received" ends
            // here.
            if (chosen != row.text(QStringLiteral("status")))
                setStatus(row, chosen);
        });
        table->setIndexWidget(model->index(r, 2), status);
        QToolButton* remove = ZarnTable::action(
            ZarnIcons::icon(QStringLiteral("close"), 16, zarn().textMuted.toQColor()),
            [this, id] { removeInvitation(id); }, QStringLiteral("Von der Liste nehmen"));
        remove->setObjectName(QStringLiteral("tendering.remove.") + id);
        table->setIndexWidget(model->index(r, 5), remove);
    }
    return list;
}

// Returns the success callback of an action. The reload is only started here, so `after` must not
// expect the new rows in m_rows; it suits messages that rest on captured values.
std::function<void()> AvaTenderingView::reloaded(std::function<void()> after)
{
    return [this, after = std::move(after)] {
        load();
        if (after)
            after();
    };
}

// Returns the error callback of an action. It reports the failure and leaves m_error and the body
// alone, so a failed action keeps the list on screen, unlike a failed load, which brings up the
// error page.
std::function<void(std::exception_ptr)> AvaTenderingView::failed(const QString& action)
{
    return [this, action](std::exception_ptr error) { m_state.reportFailure(action, error); };
}

void AvaTenderingView::invite(const QString& name, const QString& email, const QString& phone)
{
    ZarnAsync::run(
        this,
        [projectId = m_state.project().id, tenderId = m_tenderId, name, email, phone] {
            AvaTenderingRepository(ZarnDatabase::instance()).invite(projectId, tenderId, name, email, phone);
        },
        reloaded(), failed(QStringLiteral("Einladen")));
}

// Both rows and ids go into the job as copies. The project id is read while the job is being
// created, on the caller's thread, so the page state is not used inside the job.
void AvaTenderingView::setStatus(const ZarnRow& invitation, const QString& status)
{
    // Copied now because the message is shown after the job, when the caller's row behind the
    // reference may be gone.
    const QString bidder = invitation.text(QStringLiteral("bidder_name"));
    ZarnAsync::run(
        this,
        [projectId = m_state.project().id, invitation, status] {
            CostControllingRepository costs(ZarnDatabase::instance());
            AvaTenderingRepository(ZarnDatabase::instance()).setStatus(invitation, status, costs, projectId);
        },
        reloaded([this, status, bidder] {
            // Only a received offer gets a message, with an action that leads to the offers. The
            // host is optional and is tested before use.
            if (status == u"received" && m_state.host())
                m_state.host()->actionSnack(AvaTenderingRules::receivedSnack(bidder), QStringLiteral("Zu Angeboten"),
                                            m_toOffers);
        }),
        failed(QStringLiteral("Status ändern")));
}

// The job returns how many invitations it marked, and that number goes into the message.
void AvaTenderingView::markAllSent()
{
    ZarnAsync::run(
        this,
        [tenderId = m_tenderId] { return AvaTenderingRepository(ZarnDatabase::instance()).markAllSent(tenderId); },
        [this](int count) {
            // reloaded() makes a callback without parameters, while this job delivers a count. So
            // the callback is built here around the count and called at once by the trailing
            // parentheses.
            reloaded([this, count] {
                if (m_state.host())
                    m_state.host()->snack(AvaTenderingRules::sentAllSnack(count));
            })();
        },
        failed(QStringLiteral("Versand markieren")));
}

// Sets only the procedure and leaves the other fields of the schedule at their defaults. An empty
// text comes from the blank entry of the box.
void AvaTenderingView::setProcedure(const QString& procedure)
{
    AvaTenderingRepository::Schedule values;
    values.procedure = procedure;
    saveSchedule(values);
}

// Asks for a day and, if wanted, a time, then saves one schedule field. The column must be one of
// the three names used in schedule(), because the last branch below takes any other name for the
// binding date.
void AvaTenderingView::pickDate(const QString& column, bool withTime)
{
    const QString stored = m_tender.text(column);
    // The view can be destroyed while a picker is open, for instance by a page reload. Members may
    // be touched after a picker only once this pointer has been tested again.
    const QPointer<AvaTenderingView> self(this);
    const std::shared_ptr<ZarnDatePickers> pickers = ZarnDatePickers::instance();
    const std::optional<QDate> day =
        pickers->pickDate({this, QString(), AvaTenderingRules::initialDay(stored, ZarnClock::today()),
                           QDate(2020, 1, 1), QDate(2040, 1, 1)});
    if (!day || !self)
        return;
    std::optional<QTime> time;
    if (withTime) {
        // Cancelling the day ends the action, but cancelling the time does not: the empty time
        // goes to pickedValue() along with the chosen day, and the result is saved.
        time = pickers->pickTime({this, QString(), AvaTenderingRules::initialTime(stored)});
        if (!self)
            return;
    }
    const QString value = AvaTenderingRules::pickedValue(*day, withTime, time);
    AvaTenderingRepository::Schedule values;
    if (column == u"offer_deadline")
        values.offerDeadline = value;
    else if (column == u"opening_at")
        values.openingAt = value;
    else
        values.bindingUntil = value;
    saveSchedule(values);
}

void AvaTenderingView::saveSchedule(const AvaTenderingRepository::Schedule& values)
{
    ZarnAsync::run(
        this,
        [tenderId = m_tenderId, values] {
            AvaTenderingRepository(ZarnDatabase::instance()).setSchedule(tenderId, values);
        },
        reloaded(), failed(QStringLiteral("Frist speichern")));
}

void AvaTenderingView::removeInvitation(const QString& invitationId)
{
    ZarnAsync::run(
        this, [invitationId] { AvaTenderingRepository(ZarnDatabase::instance()).remove(invitationId); }, reloaded(),
        failed(QStringLiteral("Entfernen")));
}

// Fetches the project's known bidders first and opens the dialog when they arrive, so its
// suggestions are complete from the start. If the look-up fails, no dialog appears and the failure
// is reported under the same name as a failed invitation.
void AvaTenderingView::openInviteDialog()
{
    ZarnAsync::run(
        this,
        [projectId = m_state.project().id] {
            return AvaTenderingRepository(ZarnDatabase::instance()).projectBidders(projectId);
        },
        [this](ZarnRows known) {
            ZarnDialogFrame frame =
                ZarnDialogFrame::make(window(), QStringLiteral("tendering.dialog"), QStringLiteral("person_add"),
                                      zarn().accent.toQColor(), QStringLiteral("Bieter einladen"), 460);
            const auto field = [&](const QString& title, const QString& key) {
                frame.content->addWidget(AvaPageParts::roleLabel(title, "muted", 11.5, 500));
                auto* edit = new QLineEdit;
                if (!key.isEmpty())
                    edit->setObjectName(key);
                frame.content->addWidget(edit);
                return edit;
            };
            QLineEdit* name = field(QStringLiteral("Firma"), QStringLiteral("tendering.name"));
            QLineEdit* email = field(QStringLiteral("E-Mail"), QStringLiteral("tendering.email"));
            QLineEdit* phone = field(QStringLiteral("Telefon"), QString());
            QStringList names;
            for (const ZarnRow& row : known)
                names << row.text(QStringLiteral("name"));
            // Suggestions match anywhere in the name and ignore case, so "bau" also finds
            // "Hochbau". They are only a help: a name that is not in the list can be entered as
            // well.
            auto* completer = new QCompleter(names, name);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setFilterMode(Qt::MatchContains);
            completer->setCompletionMode(QCompleter::PopupCompletion);
            name->setCompleter(completer);
            connect(completer, qOverload<const QString&>(&QCompleter::activated), name,
                    [known, email, phone](const QString& picked) {
                        // Fills in e-mail and phone from the first bidder with exactly the picked
                        // name; if two share a name, the later one is not reached. Text already
                        // typed into the two fields is overwritten.
                        for (const ZarnRow& row : known)
                            if (row.text(QStringLiteral("name")) == picked) {
                                email->setText(row.text(QStringLiteral("email")));
                                phone->setText(row.text(QStringLiteral("phone")));
                                return;
                            }
                    });
            QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("tendering.add.cancel"),
                                                  QStringLiteral("text"));
            QPushButton* ok = frame.addButton(QStringLiteral("Einladen"), QStringLiteral("tendering.add.ok"),
                                              QStringLiteral("filled"));
            QDialog* dialog = frame.dialog;
            connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
            // The frame is captured as a copy because the local one ends with this callback, while
            // the button can be clicked long after.
            connect(ok, &QPushButton::clicked, dialog, [this, frame, dialog, name, email, phone] {
                // A name made of blanks counts as empty. The dialog then stays open with its
                // message, and the other entries are kept.
                if (name->text().trimmed().isEmpty()) {
                    frame.showError(QStringLiteral("Bitte einen Firmennamen eingeben."));
                    name->setFocus();
                    return;
                }
                // The invitation is only started here and the dialog closes without waiting for
                // it. A failure is therefore reported on the page, not in the dialog.
                invite(name->text(), email->text(), phone->text());
                dialog->accept();
            });
            frame.open();
            name->setFocus();
        },
        [this](std::exception_ptr error) { m_state.reportFailure(QStringLiteral("Einladen"), error); });
}

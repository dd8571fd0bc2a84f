/*
 * Builds the modal dialogs for firms, trades and project participants, and the progress window for
 * reading plan title blocks. The dialogs that return values share one pattern: the main button
 * writes the result into a shared `given` before accepting, every other way out leaves it empty,
 * and the answer gets it when the dialog finishes. Since that happens after the building function
 * has returned, handlers capture by value or through shared pointers. The selection of found firms
 * and the progress window work on a CompaniesPlanRun held jointly with the caller instead.
 */
#include "companies/companies_dialogs.h"

#include "core/companies/companies_rules.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/directory_suggest_field.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// The accent is read from the theme at each call, so a dialog takes the colour in force when it is
// built.
ZarnDialogFrame frameOf(QWidget* parent, const QString& name, const QString& icon, const QString& title, int width)
{
    return ZarnDialogFrame::make(parent, name, icon, zarn().accent.toQColor(), title, width);
}

// Notes of two to four visible lines.
QPlainTextEdit* notesField(const QString& name, const QString& text, QWidget* parent)
{
    auto* notes = new QPlainTextEdit(text, parent);
    notes->setObjectName(name);
    const int line = notes->fontMetrics().lineSpacing();
    // With a line spacing of 15 pixels the field is at least 2 × 15 + 16 = 46 and at most 4 × 15 +
    // 16 = 76 pixels high; longer text scrolls inside it.
    notes->setMinimumHeight(2 * line + 16);
    notes->setMaximumHeight(4 * line + 16);
    return notes;
}

// 860 × 560 where the screen has room, smaller where it has not.
class CandidatesBody : public QWidget {
public:
    using QWidget::QWidget;
    // These fixed hints replace the ones QWidget would take from the layout inside, so the number
    // of candidate rows has no say in the size of the dialog. The minimum height that
    // chooseCandidates sets explicitly takes precedence over the 240 below; the width of 320 stays
    // the lower bound.
    QSize sizeHint() const override { return {860, 560}; }
    QSize minimumSizeHint() const override { return {320, 240}; }
};

// `given` is shared with the click handler of the main button. That handler has to fill it before
// it closes the dialog, as it is evaluated at the finish.
template <class T>
void answerOnce(QDialog* dialog, std::shared_ptr<std::optional<T>> given, std::function<void(std::optional<T>)> answer)
{
    zarnAnswerWhenFinished<T>(dialog, std::move(given), std::move(answer));
}

} // namespace

namespace CompaniesDialogs {

void askName(QWidget* parent, const QString& title, const QString& label, const QString& initial,
             std::function<void(std::optional<QString>)> answer)
{
    const ZarnDialogFrame frame = frameOf(parent, QStringLiteral("companies.name"), QStringLiteral("edit"), title, 460);
    QLineEdit* field = ZarnForm::lineField(QStringLiteral("companies.name.field"), initial, QString(), frame.dialog);
    field->setFixedWidth(400);
    frame.content->addWidget(ZarnForm::labelled(label, field, frame.dialog));
    // Two layers with two jobs: the shared pointer keeps the slot alive after this function has
    // returned, and the optional inside tells a confirmed value from any other way of closing. The
    // other dialogs with an answer use the same pair.
    auto given = std::make_shared<std::optional<QString>>();
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("companies.name.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("OK"), QStringLiteral("companies.name.ok"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The OK button and the Enter key share this handler. Text of blanks only still closes the
    // dialog but leaves `given` empty, so the caller sees the same as after a cancel; "  Dach "
    // arrives as "Dach".
    const auto accept = [dialog, field, given] {
        const QString text = field->text().trimmed();
        if (!text.isEmpty())
            *given = text;
        dialog->accept();
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, accept);
    answerOnce<QString>(dialog, given, std::move(answer));
    // Focus is set before the window opens, so typing can begin without a click into the field.
    field->setFocus();
    frame.open();
}

// Fields start with the values of `company`, and the result is made from that same record with the
// field texts laid over it. Nothing is written back here: the caller decides what to do with the
// returned copy.
void editCompany(QWidget* parent, const Company& company, std::function<void(std::optional<Company>)> answer)
{
    const ZarnDialogFrame frame = frameOf(parent, QStringLiteral("companies.company"), QStringLiteral("business"),
                                          QStringLiteral("Firma bearbeiten"), 520);
    QWidget* d = frame.dialog;
    QLineEdit* name = ZarnForm::lineField(QStringLiteral("company.name"), company.name, QString(), d);
    QLineEdit* shortName = ZarnForm::lineField(QStringLiteral("company.short"), company.shortName, QString(), d);
    QLineEdit* phone = ZarnForm::lineField(QStringLiteral("company.phone"), company.phone, QString(), d);
    QLineEdit* email = ZarnForm::lineField(QStringLiteral("company.email"), company.email, QString(), d);
    QLineEdit* address = ZarnForm::lineField(QStringLiteral("company.address"), company.address, QString(), d);
    QLineEdit* country = ZarnForm::lineField(QStringLiteral("company.country"), company.countryCode,
                                             QStringLiteral("AT, DE, CH, LI"), d);
    QPlainTextEdit* notes = notesField(QStringLiteral("company.notes"), company.notes, d);
    frame.content->setSpacing(12);
    frame.content->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Firmenname *"), name, d), 3},
                                                {ZarnForm::labelled(QStringLiteral("Kurzname"), shortName, d), 1}}));
    frame.content->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Telefon"), phone, d), 1},
                                                {ZarnForm::labelled(QStringLiteral("E-Mail"), email, d), 1}}));
    frame.content->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Adresse"), address, d), 4},
                                                {ZarnForm::labelled(QStringLiteral("Land"), country, d), 1}}));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Notizen"), notes, d));

    auto given = std::make_shared<std::optional<Company>>();
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("companies.company.cancel"),
                                          QStringLiteral("text"));
    QPushButton* save = frame.addButton(QStringLiteral("Speichern"), QStringLiteral("companies.company.save"),
                                        QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The capture by value copies the whole company although the parameter is a reference. The
    // handler therefore still has its record when the caller's list has been reloaded while the
    // dialog was open.
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        *given = company.copyWith(name->text(), shortName->text(), email->text(), phone->text(), address->text(),
                                  country->text(), notes->toPlainText());
        dialog->accept();
    });
    answerOnce<Company>(dialog, given, std::move(answer));
    name->setFocus();
    frame.open();
}

QComboBox* roleDropdown(ProjectCompanyRole current, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("companies.role"));
    for (const ProjectCompanyRole role : CompaniesRules::roles()) {
        // The number of the enum travels as item data. The save handlers cast it back to
        // ProjectCompanyRole, so neither the label nor the position in the list matters to them.
        combo->addItem(label(role), int(role));
        // If no listed role matches, the first entry stays selected, because a QComboBox selects
        // the first item it receives.
        if (role == current)
            combo->setCurrentIndex(combo->count() - 1);
    }
    return combo;
}

QComboBox* tradeDropdown(const QList<Trade>& trades, const std::optional<QString>& current, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("companies.trade"));
    // By default the longest trade name would dictate the width of the box. With this policy it
    // asks for about eight characters only and leaves any further width to the layout.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    // The empty string as item data stands for "no trade". tradeIdOf relies on it, so no real
    // trade may have an empty id.
    combo->addItem(QStringLiteral("– kein Gewerk –"), QString());
    for (const Trade& trade : trades) {
        combo->addItem(CompaniesRules::tradeText(trade), trade.id);
        // Runs only for a given id; without one the first entry, no trade, remains selected.
        if (current && *current == trade.id)
            combo->setCurrentIndex(combo->count() - 1);
    }
    return combo;
}

// Expects a box made by tradeDropdown; one from roleDropdown would yield its role number as if it
// were an id. A box with nothing selected gives none as well, since its data converts to an empty
// string.
std::optional<QString> tradeIdOf(const QComboBox* dropdown)
{
    const QString id = dropdown->currentData().toString();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// The firm itself cannot be changed here, its name only serves as the title. What comes back are
// plain values without the participant's id, so the caller has to remember whom they belong to.
void editParticipant(QWidget* parent, const ProjectCompany& participant, const QList<Trade>& trades,
                     std::function<void(std::optional<ParticipantValues>)> answer)
{
    const ZarnDialogFrame frame = frameOf(parent, QStringLiteral("companies.participant"), QStringLiteral("groups"),
                                          participant.company.name, 480);
    QWidget* d = frame.dialog;
    QComboBox* role = roleDropdown(participant.role, d);
    // A hidden trade is no longer listed: the dialog then starts without one.
    QComboBox* trade =
        tradeDropdown(trades, participant.trade ? std::optional(participant.trade->id) : std::nullopt, d);
    QLineEdit* contact =
        ZarnForm::lineField(QStringLiteral("participant.contact"), participant.contactName, QString(), d);
    QLineEdit* phone = ZarnForm::lineField(QStringLiteral("participant.phone"), participant.contactPhone, QString(), d);
    QLineEdit* email = ZarnForm::lineField(QStringLiteral("participant.email"), participant.contactEmail, QString(), d);
    QPlainTextEdit* notes = notesField(QStringLiteral("participant.notes"), participant.notes, d);
    frame.content->setSpacing(12);
    QHBoxLayout* drops = ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Rolle"), role, d), 1},
                                            {ZarnForm::labelled(QStringLiteral("Gewerk"), trade, d), 1}});
    drops->setSpacing(12);
    frame.content->addLayout(drops);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Ansprechpartner im Projekt"), contact, d));
    frame.content->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Telefon"), phone, d), 1},
                                                {ZarnForm::labelled(QStringLiteral("E-Mail"), email, d), 1}}));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Notizen"), notes, d));

    auto given = std::make_shared<std::optional<ParticipantValues>>();
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("companies.participant.cancel"),
                                          QStringLiteral("text"));
    QPushButton* save = frame.addButton(QStringLiteral("Speichern"), QStringLiteral("companies.participant.save"),
                                        QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        // The fields are read at the click and not while typing, so a cancelled dialog has
        // collected nothing.
        ParticipantValues values;
        values.role = ProjectCompanyRole(role->currentData().toInt());
        // None if the entry without a trade is selected, also when the dialog started there
        // because the participant's trade is not in the list. The caller receives it like a
        // deliberate choice.
        values.tradeId = tradeIdOf(trade);
        // Unlike in askName, the texts go out exactly as typed, with leading and trailing blanks.
        values.contactName = contact->text();
        values.contactPhone = phone->text();
        values.contactEmail = email->text();
        values.notes = notes->toPlainText();
        *given = values;
        dialog->accept();
    });
    answerOnce<ParticipantValues>(dialog, given, std::move(answer));
    frame.open();
}

// Returns the name of the firm as text, not an id, whether it was picked from `companyNames` or
// typed anew. Finding or creating the matching company is left to the receiver.
void addParticipant(QWidget* parent, const QStringList& companyNames, const QList<Trade>& trades,
                    std::function<void(std::optional<NewParticipant>)> answer)
{
    const ZarnDialogFrame frame =
        frameOf(parent, QStringLiteral("companies.addParticipant"), QStringLiteral("group_add"),
                QStringLiteral("Firma zum Projekt hinzufügen"), 460);
    QWidget* d = frame.dialog;
    auto* firm = new DirectorySuggestField(QStringLiteral("Firma *"), companyNames, QString(), d);
    firm->setObjectName(QStringLiteral("participant-company"));
    firm->lineEdit()->setObjectName(QStringLiteral("participant-company.field"));
    // The function in CompaniesRules decides which of the names are offered for the typed text, so
    // a change to the suggestions belongs there.
    firm->setSuggester(&CompaniesRules::addSuggestions);
    QLabel* hint = ZarnForm::fieldLabel(QStringLiteral("Aus dem Adressbuch wählen oder neuen Namen eingeben"), d);
    QComboBox* role = roleDropdown(ProjectCompanyRole::contractor, d);
    QComboBox* trade = tradeDropdown(trades, std::nullopt, d);
    frame.content->setSpacing(12);
    // A column of its own keeps the hint 4 pixels below the field it explains; directly in the
    // content it would sit 12 pixels away like a separate field.
    auto* firmColumn = new QVBoxLayout;
    firmColumn->setSpacing(4);
    firmColumn->addWidget(firm);
    firmColumn->addWidget(hint);
    frame.content->addLayout(firmColumn);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Rolle"), role, d));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Gewerk"), trade, d));

    auto given = std::make_shared<std::optional<NewParticipant>>();
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"),
                                          QStringLiteral("companies.addParticipant.cancel"), QStringLiteral("text"));
    QPushButton* add = frame.addButton(QStringLiteral("Hinzufügen"), QStringLiteral("companies.addParticipant.add"),
                                       QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The name is passed on as the field gives it, with no check for a blank one at this point.
    QObject::connect(add, &QPushButton::clicked, dialog, [=] {
        *given = NewParticipant{firm->text(), ProjectCompanyRole(role->currentData().toInt()), tradeIdOf(trade)};
        dialog->accept();
    });
    answerOnce<NewParticipant>(dialog, given, std::move(answer));
    firm->setFocus();
    frame.open();
}

// Works on `run` itself: each tick and each role choice is stored there at once. Cancelling
// therefore does not undo them, it only keeps `apply` from being called. While the dialog is open,
// nobody may reorder or shorten run->candidates, because the role handlers address their candidate
// by its index.
void chooseCandidates(QWidget* parent, std::shared_ptr<CompaniesPlanRun> run, std::function<void()> apply)
{
    const ZarnDialogFrame frame =
        frameOf(parent, QStringLiteral("companies.fromPlans.dialog"), QStringLiteral("document_scanner"),
                QString::number(run->candidates.size()) + QStringLiteral(" Firmen in den Planköpfen"), 860 + 48);
    QDialog* dialog = frame.dialog;
    auto* body = new CandidatesBody(dialog);
    body->setObjectName(QStringLiteral("companies.fromPlans.body"));
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // 560 high where the screen leaves room for the head and the buttons.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() - 200 : 560;
    // With 768 pixels available, room is 568 and the body gets 560; with 700 it gets 500; with 400
    // only 200 would be left, which is raised to 240. Without a screen it is 560.
    body->setMinimumHeight(std::clamp(room, 240, 560));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* explanation = new QLabel(
        QStringLiteral("Gefunden über die Rechtsform (AG, GmbH, Est. …) und Wörter wie „Stabsstelle“ oder „Amt für“, "
                       "in mindestens zwei Plänen eines Ordners. Personennamen werden nicht übernommen. Bitte prüfen: "
                       "Produkt- und Herstellerangaben können dabei sein."),
        body);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("companies.fromPlans.cancel"),
                                          QStringLiteral("text"));
    // Created without a label, because the text carries the number of ticked firms. relabel() sets
    // it once before the dialog opens and again after each tick.
    QPushButton* applyButton =
        frame.addButton(QString(), QStringLiteral("companies.fromPlans.apply"), QStringLiteral("filled"));
    // Three ticked firms give "Übernehmen (3)". With none the button is disabled, so `apply`
    // cannot be started from here with an empty selection. The lambda holds only a shared pointer
    // and a plain pointer, so each tick handler can carry its own copy.
    const auto relabel = [run, applyButton] {
        applyButton->setText(QStringLiteral("Übernehmen (%1)").arg(run->selection.size()));
        applyButton->setEnabled(!run->selection.isEmpty());
    };

    // Needs no parent here: setWidget() further down hands the list to the scroll area, which then
    // owns it.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(2);
    for (qsizetype i = 0; i < run->candidates.size(); ++i) {
        // A reference into the list, meant for building this row only. The handlers capture the
        // key or the index instead of it.
        const ParticipantCandidate& candidate = run->candidates[i];
        // The folded name identifies a firm in run->selection. Rows can be ticked independently
        // only if their names fold to different keys.
        const QString key = ParticipantFinder::fold(candidate.name);
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(10);
        auto* tick = new QCheckBox(row);
        tick->setObjectName(QStringLiteral("companies.fromPlans.") + key);
        // Set before the handler is connected, so restoring a tick does not count as a change by
        // the user.
        tick->setChecked(run->selection.contains(key));
        QObject::connect(tick, &QCheckBox::toggled, dialog, [run, key, relabel](bool on) {
            if (on)
                run->selection.insert(key);
            else
                run->selection.remove(key);
            // Has to follow the insert or remove, as it reads the size of the selection.
            relabel();
        });
        line->addWidget(tick, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = new QLabel(candidate.name, row);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        auto* subtitle = new QLabel(CompaniesRules::candidateSubtitle(candidate, run->inProject(candidate)), row);
        subtitle->setObjectName(QStringLiteral("companies.fromPlans.subtitle"));
        subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto* role = new QComboBox(row);
        role->setObjectName(QStringLiteral("companies.fromPlans.role"));
        for (const ParticipantRole choice : CompaniesRules::candidateRoles()) {
            role->addItem(ParticipantFinder::roleLabel(choice), int(choice));
            // A role missing from the list leaves the first entry showing, while the stored role
            // stays as it is until the user picks one.
            if (choice == candidate.role)
                role->setCurrentIndex(role->count() - 1);
        }
        // Connected after the starting role has been selected; otherwise filling the box would
        // already write into the candidate.
        QObject::connect(role, &QComboBox::currentIndexChanged, dialog, [run, i, role](int) {
            run->candidates[i].role = ParticipantRole(role->currentData().toInt());
        });
        line->addWidget(role, 0, Qt::AlignVCenter);
        rows->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay together at the top instead of spreading over
    // the whole area.
    rows->addStretch(1);
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("companies.fromPlans.list"));
    // Makes the list follow the width of the scroll area. Without a horizontal scroll bar, a list
    // with a width of its own could not be moved into view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    frame.content->addWidget(body);
    // The ticks were set before their handlers existed, so the button still has neither label nor
    // state.
    relabel();

    // Set by the apply button alone. Cancel, Escape and closing the window also end in finished(),
    // but find it false.
    auto applied = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(applyButton, &QPushButton::clicked, dialog, [dialog, applied] {
        *applied = true;
        dialog->accept();
    });
    // The callback is moved out of its holder before it is called. A second finished() would find
    // an empty function, and whatever the callback has captured is released once the call is over.
    auto once = std::make_shared<std::function<void()>>(std::move(apply));
    QObject::connect(dialog, &QDialog::finished, dialog, [applied, once](int) {
        if (*applied && *once)
            std::exchange(*once, {})();
    });
    frame.open();
}

} // namespace CompaniesDialogs

// Shows the progress of `run` and reports its own end back to it. The empty reject() makes Escape
// and the window's close button ineffective, so the owner has to end it through done().
CompaniesReadProgress::CompaniesReadProgress(QWidget* parent, std::shared_ptr<CompaniesPlanRun> run)
    : QDialog(parent), m_run(std::move(run))
{
    setObjectName(QStringLiteral("companies.fromPlans.progress"));
    setWindowTitle(QStringLiteral("Planköpfe lesen"));
    setModal(true);
    // The object is gone soon after closing. Whoever keeps a pointer to it must be able to notice
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Planköpfe lesen"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    column->addWidget(title);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("companies.fromPlans.progress.text"));
    column->addWidget(m_text);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    column->addWidget(m_bar);
    // Starts from the counts already in the run, so the window is right even if reading began
    // before it opened.
    progressed(m_run->done, m_run->total);
    // The handler keeps its own share of the run, so the flag can be set however long the page
    // holds on to its copy.
    connect(this, &QDialog::finished, this, [run = m_run](int) { run->progressClosed = true; });
}

// A total of 0 means the number of plans is not known: a range of 0 to 0 turns the bar into a busy
// indicator. Otherwise the range has to be set before the value, because QProgressBar ignores a
// value outside its range. 12 of 10 is shown as a full bar, while the text gets the numbers
// unchanged.
void CompaniesReadProgress::progressed(int done, int total)
{
    m_text->setText(CompaniesRules::progressText(done, total));
    if (total <= 0) {
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, total);
    m_bar->setValue(std::clamp(done, 0, total));
}

QString CompaniesReadProgress::text() const
{
    return m_text->text();
}

/*
 * Shows the account and team page as a column of cards that is thrown away and built anew from the
 * current state whenever something changes. The six input fields outlive this: they belong to the
 * page and are lent to the cards, so typed text survives. Buttons start their work through
 * m_runner, whose `changed` signal leads back to `rebuild`. A run stays open until its callbacks
 * report ok or failed, so each path through them has to end it. Replies may come after the page
 * was closed, which is why many callbacks hold it through a QPointer.
 */
#include "cloud/cloud_account_page.h"

#include "cloud/cloud_blocks.h"
#include "cloud/cloud_page_runner.h"
#include "core/profile/profile_directory.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/my_avatar.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int contentWidth = 820;

const QString introText = QStringLiteral(
    "Mit einem Konto arbeiten mehrere Personen am selben Projekt. Gearbeitet wird weiter lokal – Änderungen werden im "
    "Hintergrund abgeglichen (EU-Rechenzentrum Frankfurt).");

// Hidden at first, because the field is a child of the page without a place in any layout and
// would otherwise show in the page's corner. `rebuild` shows it once a card has taken it in.
QLineEdit* persistentField(const QString& name, const QString& hint, QWidget* owner)
{
    QLineEdit* field = ZarnForm::lineField(name, {}, hint, owner);
    field->hide();
    return field;
}

// A null entry becomes a stretch. That lets callers pass an optional button straight in: {save,
// cancel, nullptr} without a cancel button just ends in two stretches, and the row stays on the
// left. The layout makes the row the parent of the widgets.
QWidget* line(const QList<QWidget*>& items, int spacing = 10)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) {
        // Widgets that want to expand share the spare width; the others keep the size they ask
        // for.
        if (item)
            layout->addWidget(item, item->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0);
        else
            layout->addStretch(1);
    }
    return row;
}

// The placeholder member of an open invitation: its e-mail and role, nothing else.
CloudMember invitedMember(const CloudInvitation& invitation)
{
    CloudMember member;
    member.email = invitation.email;
    member.role = invitation.role;
    return member;
}

} // namespace

// The fields have to exist before the first `rebuild`, as `keepFields` walks through all six. What
// is known already is shown at once, and `refresh` follows only with a session.
CloudAccountPage::CloudAccountPage(CloudAccountPageInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_cloud(CloudService::instance()),
      m_runner(new CloudPageRunner(this))
{
    setObjectName(QStringLiteral("cloud.page"));
    m_url = persistentField(QStringLiteral("cloud.url"), QStringLiteral("https://cloud.example.de"), this);
    m_key = persistentField(QStringLiteral("cloud.key"), {}, this);
    m_email = persistentField(QStringLiteral("cloud.email"), {}, this);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password = persistentField(QStringLiteral("cloud.password"), {}, this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    // Keeps on-screen keyboards from learning or suggesting the password and from capitalising its
    // first letter.
    m_password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_name = persistentField(QStringLiteral("cloud.name"), {}, this);
    m_companyName = persistentField(QStringLiteral("cloud.company"), {}, this);
    // Done once here and not in `rebuild`, which would overwrite what is being typed.
    if (const std::optional<CloudConfig> config = m_cloud.config()) {
        m_url->setText(config->url);
        m_key->setText(config->anonKey);
    }

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 20, 24, 24);
    m_column->setSpacing(0);
    // Connected before the first `refresh`, so the busy state of that run already reaches the
    // page.
    connect(m_runner, &CloudPageRunner::changed, this, &CloudAccountPage::rebuild);
    rebuild();
    if (m_cloud.signedIn())
        refresh();
}

CloudAccountPage::~CloudAccountPage() = default;

// Takes the fields back from the cards. It must run before the old content is deleted, since a
// widget destroys its children and the fields would go with it.
void CloudAccountPage::keepFields()
{
    for (QLineEdit* field : {m_url, m_key, m_email, m_password, m_name, m_companyName}) {
        field->hide();
        field->setParent(this);
    }
}

// Safe to call from a card's own buttons, and done so in several places. The steps depend on their
// order: rescue the fields, retire the old content, build the new cards, then show the fields that
// found a place in one.
void CloudAccountPage::rebuild()
{
    keepFields();
    if (m_content) {
        // Hidden at once so that old and new cards are not seen together, but deleted later: the
        // call often comes from a signal of a button inside this content, which must not be
        // destroyed while it is still emitting.
        m_content->hide();
        m_content->deleteLater();
    }
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("cloud.content"));
    content->setMaximumWidth(contentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(header());
    column->addWidget(CloudBlocks::note(introText, 13, QStringLiteral("cloud.intro")));
    if (const std::optional<QString>& message = m_runner->message()) {
        QWidget* banner = CloudBlocks::banner(*message, m_runner->messageIsError());
        column->addWidget(banner);
    }
    QList<QWidget*> sections;
    // Without a configuration only the connection card appears. With one, m_editConfig still
    // brings that card back; otherwise the session decides between the signed-in cards and the
    // sign-in form.
    if (m_cloud.isConfigured() && !m_editConfig) {
        if (m_cloud.signedIn())
            sections = signedIn();
        else
            sections = {signInCard()};
    } else {
        sections = {configCard()};
    }
    for (QWidget* section : sections)
        column->addWidget(section);
    column->addStretch(1);
    // The old content may still sit in this layout. Being hidden it takes no room, and it leaves
    // the layout when it is deleted.
    m_column->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    // A field shows where a card took it in; a reparented widget stays hidden until shown.
    for (QLineEdit* field : {m_url, m_key, m_email, m_password, m_name, m_companyName})
        if (field->parentWidget() != this)
            field->show();
    // At once, not at the layout's next turn: what was pressed next is found in it.
    content->show();
    m_content = content;
}

QWidget* CloudAccountPage::header() const
{
    const ZarnThemeTokens& t = zarn();
    auto* icon = new QLabel;
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("cloud"), 24, t.accent.toQColor(), devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Konto & Team"));
    title->setObjectName(QStringLiteral("cloud.title"));
    title->setFont(zarnFont(20, 800));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    // Stays null while nothing runs, which `line` turns into a second stretch. The circle comes
    // and goes with the rebuilds that the runner sets off.
    QWidget* busy = nullptr;
    if (m_runner->busy())
        busy = new CloudBusyCircle;
    return line({icon, title, nullptr, busy});
}

// ---- connection

QWidget* CloudAccountPage::configCard()
{
    auto* save = ZarnForm::button(QStringLiteral("cloud.saveConfig"), QStringLiteral("Speichern"),
                                  QStringLiteral("filled"), {}, nullptr);
    // The state is fixed when the card is built; the button comes back to life through the rebuild
    // after the run, not by a signal of its own.
    save->setEnabled(!m_runner->busy());
    connect(save, &QPushButton::clicked, this, &CloudAccountPage::saveConfig);
    // Offered only when an existing connection is being changed. During the first set-up there is
    // no other card to go back to.
    QPushButton* cancel = nullptr;
    if (m_editConfig) {
        cancel = ZarnForm::button(QStringLiteral("cloud.cancelConfig"), QStringLiteral("Abbrechen"),
                                  QStringLiteral("text"), {}, nullptr);
        connect(cancel, &QPushButton::clicked, this, [this] {
            m_editConfig = false;
            rebuild();
        });
    }
    return CloudBlocks::card(
        QStringLiteral("Verbindung zur Cloud"),
        {CloudBlocks::note(QStringLiteral("Vom Betreiber des Cloud-Servers: „Project URL“ und „anon public“-Schlüssel. "
                                          "Den geheimen Schlüssel nie hier eintragen."),
                           12.5, QStringLiteral("cloud.configNote")),
         ZarnForm::labelled(QStringLiteral("Project URL"), m_url, nullptr),
         ZarnForm::labelled(QStringLiteral("anon public key"), m_key, nullptr), line({save, cancel, nullptr})});
}

void CloudAccountPage::saveConfig()
{
    // Read before the run starts, so the values are those at the moment of the click whatever
    // happens to the fields afterwards.
    const QString url = m_url->text();
    const QString key = m_key->text();
    QPointer<CloudAccountPage> page(this);
    m_runner->run(
        [this, page, url, key](const CloudRunEnd& end) {
            if (!url.trimmed().startsWith(QLatin1String("https://")))
                throw CloudException(QStringLiteral("Die Project URL beginnt mit https://"), 0);
            m_cloud.saveConfig(
                url, key,
                [page, end] {
                    // Cleared before the run ends, so that a rebuild set off by the end no longer
                    // chooses the connection card.
                    if (page)
                        page->m_editConfig = false;
                    end.ok();
                },
                end.failed());
        },
        QStringLiteral("Verbindung gespeichert."));
}

// ---- sign-in

QWidget* CloudAccountPage::signInCard()
{
    auto* change = ZarnForm::button(QStringLiteral("cloud.editConfig"), QStringLiteral("Verbindung ändern"),
                                    QStringLiteral("text"), {}, nullptr);
    connect(change, &QPushButton::clicked, this, [this] {
        m_editConfig = true;
        rebuild();
    });
    auto* mode = new CloudSegments(QStringLiteral("cloud.mode"),
                                   {{QStringLiteral("signIn"), QStringLiteral("Anmelden")},
                                    {QStringLiteral("signUp"), QStringLiteral("Konto anlegen")}},
                                   m_signUp ? QStringLiteral("signUp") : QStringLiteral("signIn"));
    // Switching the mode builds the card anew. E-mail and password keep their text, because the
    // same fields move into the new card.
    connect(mode, &CloudSegments::chosen, this, [this](const QString& value) {
        m_signUp = value == QLatin1String("signUp");
        rebuild();
    });
    QList<QWidget*> children{mode};
    // When signing in, the name field is not placed anywhere; it remains a hidden child of the
    // page and keeps its content for the next switch.
    if (m_signUp) {
        children.append(ZarnForm::labelled(QStringLiteral("Name (wird im Team angezeigt)"), m_name, nullptr));
    }
    children.append(ZarnForm::labelled(QStringLiteral("E-Mail"), m_email, nullptr));
    children.append(ZarnForm::labelled(QStringLiteral("Passwort (mind. 8 Zeichen)"), m_password, nullptr));
    auto* submit = ZarnForm::button(QStringLiteral("cloud.signIn"),
                                    m_signUp ? QStringLiteral("Konto anlegen") : QStringLiteral("Anmelden"),
                                    QStringLiteral("filled"), {}, nullptr);
    submit->setEnabled(!m_runner->busy());
    connect(submit, &QPushButton::clicked, this, &CloudAccountPage::signInOrUp);
    QPushButton* forgot = nullptr;
    if (!m_signUp) {
        forgot = ZarnForm::button(QStringLiteral("cloud.resetPassword"), QStringLiteral("Passwort vergessen"),
                                  QStringLiteral("text"), {}, nullptr);
        // Holds the button weakly and reads the state of the runner at each call. An address of
        // blanks alone counts as empty.
        auto follow = [this, forgot = QPointer<QPushButton>(forgot)] {
            if (forgot)
                forgot->setEnabled(!m_runner->busy() && !m_email->text().trimmed().isEmpty());
        };
        // Called once by hand, as textChanged fires only on a later edit and the field may already
        // be filled.
        follow();
        // The button is the context of this connection. m_email lives as long as the page, so
        // without it each rebuild would leave another connection behind; this way it ends with the
        // button.
        connect(m_email, &QLineEdit::textChanged, forgot, follow);
        connect(forgot, &QPushButton::clicked, this, &CloudAccountPage::resetPassword);
    }
    children.append(line({submit, forgot, nullptr}));
    return CloudBlocks::card(m_signUp ? QStringLiteral("Konto anlegen") : QStringLiteral("Anmelden"), children, change);
}

// Takes a copy of the fields and of the mode, so switching between signing in and signing up
// during the request does not alter it. The run gets no fixed success text, because signing up can
// end in two ways.
void CloudAccountPage::signInOrUp()
{
    const QString email = m_email->text();
    const QString password = m_password->text();
    const QString name = m_name->text();
    const bool signUp = m_signUp;
    QPointer<CloudAccountPage> page(this);
    m_runner->run([this, page, email, password, name, signUp](const CloudRunEnd& end) {
        if (signUp) {
            m_cloud.signUp(
                email, password, name,
                [page, end](std::optional<CloudSession> session) {
                    // Even without the page the run has to be closed.
                    if (!page) {
                        end.ok();
                        return;
                    }
                    // No session means the account exists but its address is not confirmed yet.
                    // The page goes back to signing in, where the e-mail and password just typed
                    // are still in place.
                    if (!session) {
                        // The address is confirmed first: the password stays for the sign-in.
                        page->m_signUp = false;
                        // Set before the run ends, so that the message is there for the rebuild
                        // that follows.
                        page->m_runner->setMessage(QStringLiteral("Konto angelegt. Bitte den Link in der "
                                                                  "Bestätigungs-Mail öffnen und dann hier anmelden."),
                                                   false);
                        end.ok();
                        return;
                    }
                    page->afterSignIn(end);
                },
                end.failed());
            return;
        }
        m_cloud.signIn(
            email, password,
            [page, end](const CloudSession&) {
                if (page)
                    page->afterSignIn(end);
                else
                    end.ok();
            },
            end.failed());
    });
}

// The password is no longer needed once a session exists. The run of the sign-in stays open
// through the sync and the loading after it, and is closed last by `refreshThenEnd`.
void CloudAccountPage::afterSignIn(const CloudRunEnd& end)
{
    m_password->clear();
    sync(refreshThenEnd(end));
}

// With a handler the duty to call `then` passes to it: a handler that drops the function would
// leave the run of the sign-in open. Without one the next step follows directly.
void CloudAccountPage::sync(std::function<void()> then)
{
    if (m_inputs.onSync)
        m_inputs.onSync(std::move(then));
    else if (then)
        then();
}

void CloudAccountPage::resetPassword()
{
    // Passed on as typed. The button leading here is off while the field is blank, so there is no
    // check of its own.
    const QString email = m_email->text();
    m_runner->run([this, email](const CloudRunEnd& end) { m_cloud.resetPassword(email, end.done(), end.failed()); },
                  QStringLiteral("Mail zum Zurücksetzen des Passworts verschickt."));
}

// ---- signed in

QList<QWidget*> CloudAccountPage::signedIn()
{
    QList<QWidget*> sections;
    const std::optional<CloudSession> session = m_cloud.session();
    // The session is fetched anew and may be missing, in which case the account card is left out.
    // The company card depends on the company alone: its details if there is one, else the form to
    // create it.
    if (session)
        sections.append(accountCard(*session));
    const std::optional<CloudCompany> company = m_cloud.company();
    sections.append(company ? companyCard(*company) : companyCreationCard());
    return sections;
}

QWidget* CloudAccountPage::accountCard(const CloudSession& session)
{
    const ZarnThemeTokens& t = zarn();
    auto* signOut = ZarnForm::button(QStringLiteral("cloud.signOut"), QStringLiteral("Abmelden"),
                                     QStringLiteral("text"), QStringLiteral("logout"), nullptr);
    signOut->setEnabled(!m_runner->busy());
    connect(signOut, &QPushButton::clicked, this, &CloudAccountPage::signOut);
    // An account without a display name is shown by its e-mail, in the avatar as well as in the
    // label, which then leaves out the separator.
    const QString shown = session.displayName.isEmpty() ? session.email : session.displayName;
    auto* avatar = new MyAvatar(shown, QString(), 40, QStringLiteral("cloud.avatar"));
    auto* user = new QLabel(
        session.displayName.isEmpty() ? session.email : session.displayName + QStringLiteral(" · ") + session.email);
    user->setObjectName(QStringLiteral("cloud.user"));
    user->setFont(zarnFont(14, 700));
    user->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    // Makes `line` give the label all spare width, which pushes the profile button to the right
    // edge.
    user->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* profile = ZarnForm::button(QStringLiteral("cloud.openProfile"), QStringLiteral("Mein Profil"),
                                     QStringLiteral("outlined"), QStringLiteral("account_circle"), nullptr);
    QPointer<CloudAccountPage> page(this);
    // The page may be closed while the profile is open, so it is checked again before it is
    // touched. The rebuild brings a changed name or picture into the card.
    connect(profile, &QPushButton::clicked, this, [this, page] {
        if (m_inputs.onOpenProfile)
            m_inputs.onOpenProfile();
        if (page)
            rebuild();
    });
    return CloudBlocks::card(QStringLiteral("Angemeldet"), {line({avatar, user, profile}, 12)}, signOut);
}

void CloudAccountPage::signOut()
{
    m_runner->run(
        [this](const CloudRunEnd& end) {
            // The profiles are cleared only after a successful sign-out and before the run ends,
            // so a rebuild after it no longer finds them. When signing out fails, they stay.
            m_cloud.signOut(
                [end] {
                    // Nobody's cloud profiles stay behind for the next person.
                    ProfileDirectory::instance().clearCloud();
                    end.ok();
                },
                end.failed());
        },
        QStringLiteral("Abgemeldet. Lokal wird weitergearbeitet."));
}

// ---- own company

QWidget* CloudAccountPage::companyCreationCard()
{
    auto* create = ZarnForm::button(QStringLiteral("cloud.createCompany"), QStringLiteral("Firma anlegen"),
                                    QStringLiteral("filled"), {}, nullptr);
    create->setEnabled(!m_runner->busy());
    connect(create, &QPushButton::clicked, this, &CloudAccountPage::createCompany);
    // Expanding across the card, together with the stretch of 1 below, so the name gets the width
    // that the button leaves free.
    m_companyName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QWidget* field = ZarnForm::labelled(QStringLiteral("Firmenname"), m_companyName, nullptr);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Built by hand instead of with `line`, because the button has to be aligned to the bottom:
    // the field carries its label on top, and a centred button would sit too high beside the
    // input.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(field, 1);
    layout->addWidget(create, 0, Qt::AlignBottom);
    return CloudBlocks::card(
        QStringLiteral("Firma"),
        {CloudBlocks::note(QStringLiteral("Lege deine Firma an – darin werden Projekte geteilt und Mitarbeiter "
                                          "eingeladen. Bist du von jemand anderem eingeladen, erscheint die Firma nach "
                                          "dem Abgleich automatisch."),
                           12.5),
         row});
}

void CloudAccountPage::createCompany()
{
    const QString name = m_companyName->text();
    m_runner->run(
        [this, name](const CloudRunEnd& end) {
            // Checked inside the run, so that the error takes the same way as one from the server.
            // A name made of blanks alone is refused before any request is sent.
            if (name.trimmed().isEmpty())
                throw CloudException(QStringLiteral("Bitte einen Firmennamen eingeben."), 0);
            // The reload comes before the end of the run, so that `signedIn` finds the new company
            // and shows its card instead of this form.
            m_cloud.createCompany(name, refreshThenEnd(end), end.failed());
        },
        QStringLiteral("Firma angelegt."));
}

QWidget* CloudAccountPage::companyCard(const CloudCompany& company)
{
    QPushButton* invite = nullptr;
    // Without the right to manage, the card has no invite button. `refresh` follows the same rule
    // and asks for open invitations only on behalf of those who may manage.
    if (company.canManage()) {
        invite = ZarnForm::button(QStringLiteral("cloud.inviteCompany"), QStringLiteral("In die Firma einladen"),
                                  QStringLiteral("text"), QStringLiteral("person_add"), nullptr);
        connect(invite, &QPushButton::clicked, this, &CloudAccountPage::inviteIntoCompany);
    }
    QList<QWidget*> children{
        CloudBlocks::note(QStringLiteral("Deine Rolle: ") + cloudRoleLabel(company.role) +
                              QStringLiteral(". Firmenmitglieder sehen Adressbuch und Gewerke und können Projekte "
                                             "teilen."),
                          12.5, QStringLiteral("cloud.companyRole"))};
    // Both lists are what the last `refresh` stored. Until its first reply they are empty, and the
    // card shows just the role.
    for (const CloudMember& member : m_companyMembers)
        children.append(CloudBlocks::memberRow(member));
    for (const CloudInvitation& invitation : m_companyInvites)
        children.append(invitationRow(invitation));
    return CloudBlocks::card(QStringLiteral("Firma · ") + company.name, children, invite);
}

// An invitation looks like a member whose place is not taken yet: it uses the same row, with a
// note and a button to withdraw it at the end.
QWidget* CloudAccountPage::invitationRow(const CloudInvitation& invitation)
{
    auto* trailing = new QWidget;
    auto* layout = new QHBoxLayout(trailing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("eingeladen"));
    label->setFont(zarnFont(12));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    layout->addWidget(label);
    // The e-mail goes into the object name so that the buttons of several invitations can be told
    // apart.
    QToolButton* withdraw = zarnIconButton(ZarnIcons::icon(QStringLiteral("close"), 16, zarn().textMuted.toQColor()),
                                           16, QStringLiteral("Einladung zurückziehen"),
                                           QStringLiteral("cloud.cancelInvite.") + invitation.email);
    // Copies the id, as `invitation` refers to an entry of a list that the next `refresh`
    // replaces.
    connect(withdraw, &QToolButton::clicked, this, [this, id = invitation.id] { cancelInvitation(id); });
    layout->addWidget(withdraw);
    return CloudBlocks::memberRow(invitedMember(invitation), trailing);
}

// The dialog belongs to the window and may give its answer after the page is gone. Its callback
// therefore captures only the weak pointer, not `this`, and starts no run without a page.
void CloudAccountPage::inviteIntoCompany()
{
    QPointer<CloudAccountPage> page(this);
    CloudBlocks::inviteDialog(window(), std::nullopt, [page](const CloudInviteAnswer& answer) {
        if (!page)
            return;
        // The answer is copied into the run, since the reference is only good during the dialog's
        // callback.
        page->m_runner->run(
            [page, answer](const CloudRunEnd& end) {
                // Into the company: no firm, no functions.
                page->m_cloud.invite(answer.email, answer.role, std::nullopt, QString(), {}, page->refreshThenEnd(end),
                                     end.failed());
            },
            CloudBlocks::invitedText(answer.email));
    });
}

void CloudAccountPage::cancelInvitation(const QString& invitationId)
{
    // Nothing is taken out of the local list. The row disappears because the reload after the
    // request brings the invitations as the server has them, so a failed request leaves it in
    // place.
    m_runner->run([this, invitationId](const CloudRunEnd& end) {
        m_cloud.cancelInvitation(invitationId, refreshThenEnd(end), end.failed());
    });
}

// ---- loading

std::function<void()> CloudAccountPage::refreshThenEnd(const CloudRunEnd& end)
{
    // Joins two runs: the function returned starts a `refresh`, which opens a run of its own, and
    // closes the outer one only when that has finished. The page thus stays busy until the new
    // data is there. If the page is gone, there is nothing to load and the outer run ends
    // directly.
    QPointer<CloudAccountPage> page(this);
    return [page, end] {
        if (page)
            page->refresh([end] { end.ok(); });
        else
            end.ok();
    };
}

// Loads in three steps, each started by the reply to the one before: the context, the members of
// the company, its open invitations. Each way out calls `end` exactly once, be it for a closed
// page, a missing company, a missing right, a failure or the regular finish. A new branch has to
// keep to that, or the run stays open or is ended twice.
void CloudAccountPage::refresh(std::function<void()> then)
{
    QPointer<CloudAccountPage> page(this);
    // Runs without a success text, as loading is not something the user asked for by name; `then`
    // is handed to the runner.
    m_runner->run(
        [this, page](const CloudRunEnd& end) {
            m_cloud.loadContext(
                [page, end] {
                    if (!page) {
                        end.ok();
                        return;
                    }
                    // Asked for only now, because the company comes with the context just loaded.
                    // The later callbacks keep their own copy, so they work on the same company
                    // even if the service's state moves on.
                    const std::optional<CloudCompany> company = page->m_cloud.company();
                    if (!company) {
                        end.ok();
                        return;
                    }
                    page->m_cloud.companyMembers(
                        company->id,
                        [page, end, company](QList<CloudMember> members) {
                            // Checked again at each reply, since the page can be closed between
                            // any two of them.
                            if (!page) {
                                end.ok();
                                return;
                            }
                            // Stored before the invitations are requested: if that request fails,
                            // the members are up to date all the same.
                            page->m_companyMembers = std::move(members);
                            // Emptied rather than left alone, so that someone who has lost the
                            // right to manage no longer sees invitations from an earlier load.
                            if (!company->canManage()) {
                                page->m_companyInvites = {};
                                end.ok();
                                return;
                            }
                            page->m_cloud.openInvitations(
                                company->id, std::nullopt,
                                [page, end](QList<CloudInvitation> invitations) {
                                    if (page)
                                        page->m_companyInvites = std::move(invitations);
                                    end.ok();
                                },
                                end.failed());
                        },
                        end.failed());
                },
                end.failed());
        },
        std::nullopt, std::move(then));
}

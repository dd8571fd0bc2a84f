/*
 * Builds two mail dialogs: one picks a link target from a searchable list, the other edits the
 * access data of an IMAP account. Neither stores anything itself. The first leaves the chosen id
 * for its opener to read, the second hands a JSON object of changes to a callback and waits for
 * the answer. Both end with accept() on success and reject() on cancel, so the opener only has to
 * listen to the accepted signal of QDialog.
 */
#include "mail/mail_dialogs.h"

#include "core/mail/mail_page_texts.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Keeps the candidates unchanged in m_candidates, so each call of filter() starts from the full
// list and deleting a letter can bring hits back.
MailLinkDialog::MailLinkDialog(const QString& kind, QList<ProjectMailRepository::Candidate> candidates, QWidget* parent)
    : QDialog(parent), m_candidates(std::move(candidates))
{
    const ZarnThemeTokens& t = zarn();
    setObjectName(QStringLiteral("mail.linkDialog"));
    setWindowTitle(ProjectMailTexts::linkDialogTitle(kind));
    setFixedSize(dialogWidth, dialogHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addLayout(
        ZarnForm::dialogHead(ZarnIcons::pixmap(QStringLiteral("link"), 22, t.accent.toQColor(), devicePixelRatioF()),
                             ProjectMailTexts::linkDialogTitle(kind), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("mail.link.search"));
    m_search->setPlaceholderText(QStringLiteral("Suchen"));
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    layout->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("mail.link.list"));
    layout->addWidget(m_list, 1);
    m_nothing = new QLabel(QStringLiteral("Nichts gefunden."), this);
    m_nothing->setObjectName(QStringLiteral("mail.link.nothing"));
    m_nothing->setAlignment(Qt::AlignCenter);
    m_nothing->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    // Has the same stretch as the list. filter() shows exactly one of the two, so the text takes
    // the room of the hidden list.
    layout->addWidget(m_nothing, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = ZarnForm::button(QStringLiteral("mail.link.cancel"), QStringLiteral("Abbrechen"),
                                           QStringLiteral("text"), {}, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(m_search, &QLineEdit::textChanged, this, &MailLinkDialog::filter);
    // The items carry labels only, so the row number is the index into m_shown. The id is stored
    // before accept(), because the opener reads chosen() while the accepted signal runs.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row < 0 || row >= m_shown.size())
            return;
        m_chosen = m_shown[row].id;
        accept();
    });
    // Needs m_list and m_nothing, so it comes after both are made; it also settles which of them
    // is visible at the start.
    filter({});
    m_search->setFocus();
}

void MailLinkDialog::filter(const QString& text)
{
    // m_shown and the list items must change together and in the same order: with three hits, a
    // click on the last gives row 2 and so the id of m_shown[2].
    m_shown = ProjectMailTexts::filterCandidates(m_candidates, text);
    m_list->clear();
    for (const ProjectMailRepository::Candidate& candidate : m_shown)
        m_list->addItem(candidate.label);
    m_list->setVisible(!m_shown.isEmpty());
    m_nothing->setVisible(m_shown.isEmpty());
}

MailAccountDialog::MailAccountDialog(const MailAccount& account, Save save, QWidget* parent)
    : QDialog(parent), m_save(std::move(save))
{
    const ZarnThemeTokens& t = zarn();
    setObjectName(QStringLiteral("mail.accountDialog"));
    setWindowTitle(QStringLiteral("E-Mail-Postfach verbinden"));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addLayout(
        ZarnForm::dialogHead(ZarnIcons::pixmap(QStringLiteral("mail"), 22, t.accent.toQColor(), devicePixelRatioF()),
                             QStringLiteral("E-Mail-Postfach verbinden"), this));
    // Appends a labelled field to the layout, so the order of the calls is the order on screen.
    const auto field = [this, layout](const QString& name, const QString& label, const QString& text) {
        QLineEdit* edit = ZarnForm::lineField(name, text, {}, this);
        layout->addWidget(ZarnForm::labelled(label, edit, this));
        return edit;
    };
    m_host = field(QStringLiteral("mail.account.host"), QStringLiteral("IMAP-Server"), account.host);
    m_port = field(QStringLiteral("mail.account.port"), QStringLiteral("Port"), QString::number(account.port));
    // A stored value other than "starttls" shows as SSL/TLS, even "none"; m_keepSecurity remembers
    // that case.
    m_security = ZarnForm::choiceField(QStringLiteral("mail.account.security"),
                                       {QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")},
                                       account.security == QLatin1String("starttls") ? 1 : 0, this);
    layout->addWidget(ZarnForm::labelled(QStringLiteral("Verschlüsselung"), m_security, this));
    m_keepSecurity = account.security == QLatin1String("none");
    // Connected after the first index is set, so only a later change of the choice clears the
    // flag. From "none", choosing STARTTLS and then SSL/TLS again sends "ssl".
    connect(m_security, &QComboBox::currentIndexChanged, this, [this] { m_keepSecurity = false; });
    m_user = field(QStringLiteral("mail.account.user"), QStringLiteral("Benutzer"), account.user);
    m_address = field(QStringLiteral("mail.account.address"), QStringLiteral("Eigene E-Mail-Adresse"), account.address);
    m_password = field(QStringLiteral("mail.account.password"), QStringLiteral("Passwort"), {});
    m_password->setEchoMode(QLineEdit::Password);
    // The stored password is never put into the field; the placeholder tells the user that leaving
    // it empty keeps it.
    if (account.hasPassword())
        m_password->setPlaceholderText(QStringLiteral("gespeichert – leer lassen, um es zu behalten"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("mail.account.error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.danger)));
    m_error->hide();
    layout->addWidget(m_error);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = ZarnForm::button(QStringLiteral("mail.account.cancel"), QStringLiteral("Abbrechen"),
                                           QStringLiteral("text"), {}, this);
    QPushButton* store = ZarnForm::button(QStringLiteral("mail.account.save"), QStringLiteral("Speichern"),
                                          QStringLiteral("filled"), {}, this);
    // Enter in one of the line fields saves.
    store->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(store, &QPushButton::clicked, this, &MailAccountDialog::submit);
    row->addWidget(cancel);
    row->addWidget(store);
    layout->addLayout(row);
}

// Collects the entries as they stand, without validating them. Host and address are trimmed; user
// and password go out exactly as typed, since blanks may belong to them.
ordered_json MailAccountDialog::changes() const
{
    ordered_json changes = {{"host", m_host->text().trimmed().toStdString()},
                            {"user", m_user->text().toStdString()},
                            {"address", m_address->text().trimmed().toStdString()}};
    // Without the key, the stored "none" is not overwritten by the SSL/TLS that the field merely
    // displays.
    if (!m_keepSecurity)
        changes["security"] = m_security->currentIndex() == 1 ? "starttls" : "ssl";
    bool ok = false;
    const int port = m_port->text().trimmed().toInt(&ok);
    // " 993 " becomes the number 993, while "abc" or an empty field is passed on as text, so the
    // receiver sees what was typed instead of a silent 0.
    changes["port"] = ok ? ordered_json(port) : ordered_json(m_port->text().trimmed().toStdString());
    if (!m_password->text().isEmpty())
        changes["password"] = m_password->text().toStdString();
    return changes;
}

void MailAccountDialog::submit()
{
    m_error->hide();
    // The answer may come after the dialog was closed and deleted; the QPointer is null then and
    // the answer is dropped. A failure keeps the dialog open with its entries for another try.
    QPointer<MailAccountDialog> self(this);
    m_save(changes(), [self](std::optional<QString> failure) {
        if (!self)
            return;
        if (failure) {
            self->m_error->setText(*failure);
            self->m_error->show();
            return;
        }
        self->accept();
    });
}

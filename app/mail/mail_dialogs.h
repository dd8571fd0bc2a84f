#pragma once

#include "core/data/site_records/project_mail_repository.h"
#include "core/format/zarn_json.h"
#include "core/mail/mail_account.h"
#include "core/ui/app_export.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;

// Picks one link target of a kind: a search field over the candidates' labels.
class ZARN_APP_EXPORT MailLinkDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 520;
    static constexpr int dialogHeight = 420;

    MailLinkDialog(const QString& kind, QList<ProjectMailRepository::Candidate> candidates, QWidget* parent);

    // The chosen candidate's id once a candidate was tapped.
    const std::optional<QString>& chosen() const { return m_chosen; }
    void filter(const QString& text);

private:
    QList<ProjectMailRepository::Candidate> m_candidates;
    QList<ProjectMailRepository::Candidate> m_shown;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_nothing;
    std::optional<QString> m_chosen;
};

// "E-Mail-Postfach verbinden": the IMAP account behind the mail page. `save` gets the changed
// keys ("password" only when one was typed) and answers with the failure's text or nothing.
class ZARN_APP_EXPORT MailAccountDialog : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<void(const ordered_json& changes, std::function<void(std::optional<QString>)> done)>;

    MailAccountDialog(const MailAccount& account, Save save, QWidget* parent);

    ordered_json changes() const;
    void submit();

private:
    Save m_save;
    QLineEdit* m_host;
    QLineEdit* m_port;
    class QComboBox* m_security;
    QLineEdit* m_user;
    QLineEdit* m_address;
    QLineEdit* m_password;
    QLabel* m_error;
    // A plain connection to a server on this computer stays until another choice is made.
    bool m_keepSecurity = false;
};

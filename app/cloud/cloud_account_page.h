#pragma once

#include "core/cloud/cloud_service.h"
#include "core/ui/app_export.h"
#include "shell/services/admin_navigation.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class CloudPageRunner;
class CloudRunEnd;
class QLineEdit;
class QVBoxLayout;

// "Konto & Team": the connection to the cloud, signing in or creating an account, and while
// signed in the account, the own company with its members and invitations. Every action goes
// through the page's runner; the page changes cloud data only through CloudService.
class ZARN_APP_EXPORT CloudAccountPage : public QWidget {
    Q_OBJECT
public:
    explicit CloudAccountPage(CloudAccountPageInputs inputs, QWidget* parent = nullptr);
    ~CloudAccountPage() override;

    CloudPageRunner& runner() const { return *m_runner; }
    const QList<CloudMember>& companyMembers() const { return m_companyMembers; }
    const QList<CloudInvitation>& companyInvites() const { return m_companyInvites; }
    // Reloads the context and the page's lists (a run without success text); `then` afterwards.
    void refresh(std::function<void()> then = {});

private:
    void rebuild();
    QWidget* header() const;
    QWidget* configCard();
    QWidget* signInCard();
    QList<QWidget*> signedIn();
    QWidget* accountCard(const CloudSession& session);
    QWidget* companyCreationCard();
    QWidget* companyCard(const CloudCompany& company);
    QWidget* invitationRow(const CloudInvitation& invitation);

    void saveConfig();
    void signInOrUp();
    void afterSignIn(const CloudRunEnd& end);
    void resetPassword();
    void signOut();
    void createCompany();
    void inviteIntoCompany();
    void cancelInvitation(const QString& invitationId);
    void sync(std::function<void()> then);
    // The answer of a change: the page reloads, then the run ends.
    std::function<void()> refreshThenEnd(const CloudRunEnd& end);
    // Takes the persistent fields out of the content before it goes.
    void keepFields();

    CloudAccountPageInputs m_inputs;
    CloudService& m_cloud;
    CloudPageRunner* m_runner = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_key = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_companyName = nullptr;
    bool m_signUp = false;
    bool m_editConfig = false;
    QList<CloudMember> m_companyMembers;
    QList<CloudInvitation> m_companyInvites;
    std::optional<QString> m_openProjectId;
    QList<CloudMember> m_projectMembers;
    QList<CloudInvitation> m_projectInvites;

    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_content;
};

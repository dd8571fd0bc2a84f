/*
 * Widget side of the project mail screen: a page that shows what a ProjectMailPageState holds, and
 * a painted view of planned folder lines. The page implements ProjectMailPageHost, so control runs
 * both ways: it reaches the state through a reference, and the state calls back with changed(),
 * chooseLink() and connectAccount(). Mail data, filter and busy flags stay in the state, which is
 * why a page can be torn down and built again without losing them.
 */
#pragma once

#include "core/mail/mail_page_texts.h"
#include "core/ui/app_export.h"
#include "mail/mail_page_state.h"

#include <QMap>
#include <QWidget>

class MailDetailPanel;
class MailListView;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The set-up view's tree of planned folders, painted.
class ZARN_APP_EXPORT MailPreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int lineHeight = 22;
    explicit MailPreviewView(QWidget* parent = nullptr);
    void setLines(QList<ProjectMailTexts::PreviewLine> lines);
    const QList<ProjectMailTexts::PreviewLine>& lines() const { return m_lines; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ProjectMailTexts::PreviewLine> m_lines;
};

// Module 20, "Schriftverkehr": the project's mail over the state kept by the module.
class ZARN_APP_EXPORT ProjectMailPage : public QWidget, public ProjectMailPageHost {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 230;

    // The state is kept by reference and not owned, so it has to outlive the page.
    ProjectMailPage(ProjectMailPageState& state, const MailPageProject& project, QWidget* parent = nullptr);
    ~ProjectMailPage() override;

    ProjectMailPageState& state() const { return m_state; }
    MailListView* list() const { return m_list; }

    // ProjectMailPageHost
    bool shown() const override { return true; }
    // Called from the state's notify(), several times within one fetch, so it must cope with
    // repeated calls in which little has changed.
    void changed() override;
    // Running `chosen` stores the link through the state's storeLink() and then reloads the list.
    void chooseLink(const QString& kind, const QList<ProjectMailRepository::Candidate>& candidates,
                    std::function<void(const QString& id)> chosen) override;
    // `saved` starts the state's ensure() again, which checks for the account afresh before it
    // creates folders.
    void connectAccount(std::function<void()> saved) override;

private:
    QWidget* buildHeader();
    QWidget* buildBanner();
    QWidget* buildSetup();
    QWidget* buildColumns();
    void buildSetupOnce();
    void render();

    ProjectMailPageState& m_state;
    QLabel* m_status = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_account = nullptr;
    QPushButton* m_ensure = nullptr;
    QPushButton* m_fetch = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_columnsView = nullptr;
    // Built the first time the page shows it: most projects have their folders.
    QWidget* m_setupView = nullptr;
    MailPreviewView* m_preview = nullptr;
    QPushButton* m_setup = nullptr;
    QLineEdit* m_search = nullptr;
    QMap<QString, QPushButton*> m_categories;
    QStackedWidget* m_listStack = nullptr;
    QLabel* m_empty = nullptr;
    MailListView* m_list = nullptr;
    QWidget* m_detailLine = nullptr;
    MailDetailPanel* m_detail = nullptr;
    // A copy rather than a pointer into the state's list, because each finished load or reload
    // replaces that list.
    std::optional<ProjectMail> m_detailShows;
};

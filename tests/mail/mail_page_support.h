#pragma once

#include "mail/mail_page_state.h"
#include "support/database_fixture.h"
#include "support/mail_filing.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <atomic>
#include <functional>

// The page's host in a test: counts what the page would show and answers the dialogs by script.
class MailScriptHost : public ProjectMailPageHost {
public:
    // Only a reference is kept and the destructor calls detach() on it, so the state must outlive
    // the host: declare the state first.
    explicit MailScriptHost(ProjectMailPageState& state) : m_state(state) { state.attach(this); }
    ~MailScriptHost() override { m_state.detach(this); }

    bool shown() const override { return true; }
    void changed() override
    {
        // Appends at every change while a banner is up, so one text can stand in the list several
        // times.
        if (m_state.banner())
            banners.append(m_state.banner()->text);
    }
    void chooseLink(const QString& kind, const QList<ProjectMailRepository::Candidate>& candidates,
                    std::function<void(const QString&)> chosen) override
    {
        linkKinds.append(kind);
        lastCandidates = candidates;
        // An unset pick never calls back, like a dialog that was dismissed. A set one answers at
        // once, inside this call, even if the string is empty.
        if (pick)
            chosen(*pick);
    }
    void connectAccount(std::function<void()> saved) override
    {
        ++accountAsks;
        if (accountSaved)
            saved();
    }

    QStringList banners;
    QStringList linkKinds;
    QList<ProjectMailRepository::Candidate> lastCandidates;
    std::optional<QString> pick;
    int accountAsks = 0;
    bool accountSaved = false;

private:
    ProjectMailPageState& m_state;
};

// Runs the event loop until `done` holds; never waits on the workers, so a held bridge call
// does not hold the test.
inline bool mailSettle(const std::function<bool()>& done, int timeoutMs = 20'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // Asked after done(), so a condition that already holds returns true without running any
        // event, even with a timeout of 0.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class MailPageFixture : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
        db().execute(QStringLiteral("UPDATE projects SET number = 'P-12', name = 'Schule' WHERE id = 'p1'"));
        const QDir dir(ZarnTestEnv::freshDir(QStringLiteral("mailpage")));
        m_archive = dir.filePath(QStringLiteral("Schriftverkehr"));
        m_openDir = dir.filePath(QStringLiteral("tools/open"));
    }

    MailPageServices services()
    {
        MailPageServices s;
        // m_makeBridge is copied here, so set it before calling services(); a later assignment
        // does not reach the state. The mailbox is captured as a pointer, so mails delivered later
        // are in the same box.
        s.bridge = [box = m_box,
                    make = m_makeBridge](WorkspaceRepository&) -> std::shared_ptr<const PowerShellOutlookBridge> {
            if (make)
                return make();
            return std::make_shared<ZarnMailboxStandIn>(box);
        };
        s.hasAccount = [has = m_hasAccount](WorkspaceRepository&) { return has->load(); };
        s.archiveDirectory = m_archive;
        s.openDirectory = m_openDir;
        // Answers false for every path and does so before returning; the test sees only which
        // paths were asked for.
        s.ensureLocal = [asked = m_ensureAsked](const QString& path, std::function<void(bool)> done) {
            asked->append(path);
            done(false);
        };
        s.open = [opened = m_opened](const QString& path) { opened->append(path); };
        return s;
    }

    // Waits for the state's counter to pass `before`.
    static void waitFor(const std::function<int()>& counter, int before)
    {
        // A failed ASSERT leaves only this helper. The test counts as failed, but the caller runs
        // on.
        ASSERT_TRUE(mailSettle([&] { return counter() > before; }));
        ASSERT_TRUE(mailSettle([] { return true; }));
    }

    void openProject(ProjectMailPageState& state, const MailPageProject& project = {"p1", "P-12", "Schule"})
    {
        // Read before open(), so that a load ending inside that call still counts as new.
        const int loads = state.loadsEnded();
        state.open(project);
        waitFor([&] { return state.loadsEnded(); }, loads);
    }
    void settleAll()
    {
        // Handling posted events can start new work, and finished work can post new events, so
        // waiting and event rounds alternate.
        ZarnAsync::waitForIdle();
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
    void deliver(const OutlookMail& mail)
    {
        std::lock_guard guard(m_box->lock);
        m_box->mails.push_back(mail);
    }
    // Runs until the fetch and what follows it have ended.
    void fetchNow(ProjectMailPageState& state, bool quiet)
    {
        const int fetches = state.fetchesEnded();
        state.fetch(quiet);
        waitFor([&] { return state.fetchesEnded(); }, fetches);
        settleAll();
    }
    void ensureNow(ProjectMailPageState& state)
    {
        const int loads = state.loadsEnded();
        // The wait is for the end of a load, so call this only where ensure() leads to one;
        // otherwise it fails after 20 seconds.
        state.ensure();
        waitFor([&] { return state.loadsEnded(); }, loads);
        settleAll();
    }

    std::shared_ptr<ZarnMailboxStandIn::Mailbox> m_box = std::make_shared<ZarnMailboxStandIn::Mailbox>();
    std::function<std::shared_ptr<const PowerShellOutlookBridge>()> m_makeBridge;
    std::shared_ptr<std::atomic<bool>> m_hasAccount = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<QStringList> m_ensureAsked = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> m_opened = std::make_shared<QStringList>();
    QString m_archive;
    QString m_openDir;
    const ZarnDateTime m_received = ZarnDateTime::local(2025, 3, 7, 9, 5);
};

/*
 * Checks two displays of cloud data: the row with the synchronisation status and the change
 * history. CloudSyncRow::text turns a status into one line, and a live row is then checked against
 * the statuses its service announces. History entries are first checked as CloudHistoryRow values
 * and then in the dialog that lists them. No server is needed, since StatusCloud reports whatever
 * status a test sets.
 */
#include "cloud/cloud_history.h"
#include "cloud/cloud_sync_row.h"
#include "core/cloud/cloud_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A signed-out service whose status the test sets.
class StatusCloud : public SignedOutCloudService {
public:
    CloudStatus status() const override { return m_status; }
    void set(const CloudStatus& status)
    {
        // Stored before it is announced, so a listener that asks status() during the announcement
        // already gets the new value.
        m_status = status;
        announceStatus(m_status);
    }

private:
    CloudStatus m_status;
};

QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 11, 3), QTime(hour, minute));
}

} // namespace

TEST(CloudSyncRow, TheLineSaysWhatTheStatusSays)
{
    struct Case {
        const char* name;
        CloudStatus status;
        QString text;
    };
    const QString offline =
        QStringLiteral("Keine Verbindung zur Cloud – Internet prüfen. Es wird lokal weitergearbeitet.");
    // The status values are, in order: running, last time, number waiting, error, summary. Running
    // outranks an error, and an error outranks the last time: "running" carries an error and still
    // reads "Abgleich läuft …". A count of 0 drops the last part, while an empty summary leaves
    // its separator standing.
    const QList<Case> cases{
        {"never synced", {}, QStringLiteral("Noch nicht abgeglichen")},
        {"three waiting",
         {false, at(9, 5), 3, {}, QStringLiteral("alles aktuell")},
         QStringLiteral("Zuletzt abgeglichen 09:05 · alles aktuell · 3 warten")},
        {"nothing waiting",
         {false, at(9, 5), 0, {}, QStringLiteral("alles aktuell")},
         QStringLiteral("Zuletzt abgeglichen 09:05 · alles aktuell")},
        {"empty summary", {false, at(17, 30), 0, {}, {}}, QStringLiteral("Zuletzt abgeglichen 17:30 · ")},
        {"running", {true, at(9, 5), 2, offline, {}}, QStringLiteral("Abgleich läuft …")},
        {"failed",
         {false, at(9, 5), 2, offline, QStringLiteral("alles aktuell")},
         QStringLiteral("Abgleich fehlgeschlagen: ") + offline},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudSyncRow::text(c.status), c.text) << c.name;
}

TEST(CloudSyncRow, ItFollowsTheServiceAndItsIconTheErrorAlone)
{
    StatusCloud cloud;
    CloudSyncRow row(cloud);
    auto* text = row.findChild<QLabel*>(QStringLiteral("cloud.syncStatus"));
    auto* icon = row.findChild<QLabel*>(QStringLiteral("cloud.syncIcon"));
    auto* button = row.findChild<QAbstractButton*>(QStringLiteral("cloud.syncNow"));
    QSignalSpy pressed(&row, &CloudSyncRow::syncRequested);
    // The row shows the service's status from its construction on, before anything has been
    // announced.
    EXPECT_EQ(text->text(), QStringLiteral("Noch nicht abgeglichen"));
    EXPECT_FALSE(icon->property("failed").toBool());
    button->click();
    EXPECT_EQ(pressed.size(), 1);

    struct Step {
        CloudStatus status;
        bool failedIcon;
        bool buttonOn;
    };
    const QString offline = QStringLiteral("Keine Verbindung zur Cloud – Internet prüfen.");
    // The steps build on one row. The icon follows the error alone: in the third step a new run is
    // going but the old error is still set, so the icon stays failed. The button follows the
    // running flag alone, so it is off in that same step and on in the second.
    for (const Step& step : QList<Step>{{{true, {}, 0, {}, {}}, false, false},
                                        {{false, at(8, 0), 1, offline, {}}, true, true},
                                        {{true, at(8, 0), 1, offline, {}}, true, false},
                                        {{true, at(8, 0), 1, {}, {}}, false, false}}) {
        cloud.set(step.status);
        EXPECT_EQ(text->text(), CloudSyncRow::text(step.status));
        EXPECT_EQ(icon->property("failed").toBool(), step.failedIcon) << text->text().toStdString();
        EXPECT_EQ(button->isEnabled(), step.buttonOn) << text->text().toStdString();
    }
}

TEST(CloudHistory, EntriesReadAsCompactRowsAndNoneAsTheEmptyText)
{
    struct Case {
        CloudChange change;
        QString title;
        QString who;
        QString time;
    };
    // The flag chooses "geändert" or "gelöscht". A firm stands before the person's name, and
    // without one the name stands alone with no separator. A table without a title of its own
    // appears under its key.
    const QList<Case> cases{
        {{QStringLiteral("project_issues"), false, QStringLiteral("Petra"), QStringLiteral("Planer GmbH"), at(7, 5)},
         QStringLiteral("Mangel / Aufgabe geändert"),
         QStringLiteral("Planer GmbH · Petra"),
         QStringLiteral("03.11. 07:05")},
        {{QStringLiteral("project_issue_comments"), true, QStringLiteral("Max"), {}, at(23, 59)},
         QStringLiteral("Kommentar gelöscht"),
         QStringLiteral("Max"),
         QStringLiteral("03.11. 23:59")},
        {{QStringLiteral("eine_tabelle"), false, QStringLiteral("Max"), {}, QDateTime(QDate(2026, 1, 2), QTime(0, 0))},
         QStringLiteral("eine_tabelle geändert"),
         QStringLiteral("Max"),
         QStringLiteral("02.01. 00:00")},
    };
    for (const Case& c : cases) {
        const CloudHistoryRow row = CloudHistoryRow::of(0, c.change);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.who, c.who);
        EXPECT_EQ(row.time, c.time);
    }

    // Without entries the dialog holds the empty text and no list at all.
    QWidget parent;
    CloudHistory::show(&parent, QStringLiteral("24-001"), {});
    auto* dialog = parent.findChild<QDialog*>(QStringLiteral("cloud.history"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("cloud.history.empty"))->text(),
              QStringLiteral("Noch keine Änderungen in der Cloud."));
    EXPECT_FALSE(dialog->findChild<CloudHistoryList*>());
    dialog->reject();

    CloudHistory::show(&parent, QStringLiteral("24-001"), {cases[0].change, cases[1].change, cases[2].change});
    QDialog* shown = nullptr;
    // The first dialog may still be a child of parent after reject(), and findChild by name could
    // return it. Visibility picks out the new one.
    for (QDialog* d : parent.findChildren<QDialog*>(QStringLiteral("cloud.history")))
        if (d->isVisible())
            shown = d;
    ASSERT_TRUE(shown);
    auto* list = shown->findChild<CloudHistoryList*>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->historyModel()->rowCount(), 3);
    // Rows keep the order of the changes handed in, so index 2 is the third change.
    EXPECT_EQ(list->historyModel()->at(2).title, QStringLiteral("eine_tabelle geändert"));
    shown->reject();
}

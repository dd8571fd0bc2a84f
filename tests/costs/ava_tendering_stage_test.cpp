/*
 * Works the tendering stage through its buttons, boxes and dialog inside a complete AvaPage, and
 * checks what it shows, stores and reports. open() builds the page, chooses lv01, goes to stage 2
 * and waits for the load, so anything the first load should find must be written before it. Later
 * clicks finish through the event loop; tests wait for a visible effect with settle() or rows()
 * and then look widgets up again, since a reload may have replaced them. Messages arrive in the
 * shared host log, and an offered action is kept so that the test can run it.
 */
#include "costs/ava_tendering_stage.h"

#include "core/data/ava/ava_tendering_repository.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/util/zarn_task.h"
#include "costs/ava_page.h"
#include "costs/ava_test_support.h"
#include "support/ava_fixture.h"
#include "support/database_fixture.h"
#include "support/widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

// Keeps the action of the last snack with an action.
class ActionHost : public ScriptedAvaHost {
public:
    using ScriptedAvaHost::ScriptedAvaHost;
    void actionSnack(const QString& text, const QString& label, std::function<void()> onAction) override
    {
        // Passing the text on puts it in the same log as plain snacks. The action is only stored;
        // a test calls it in place of the user's click.
        snack(text);
        actionLabel = label;
        action = std::move(onAction);
    }
    QString actionLabel;
    std::function<void()> action;
};

// A picked day and a cancelled time.
class DayPickers : public ZarnDatePickers {
public:
    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        asked.append(request);
        return QDate(2026, 4, 1);
    }
    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest&) override { return std::nullopt; }
    std::optional<QTime> pickTime(const ZarnTimeRequest&) override { return std::nullopt; }
    QList<ZarnDateRequest> asked;
};

class AvaTenderingStageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        seed = AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv);
    }
    // The page goes first, while the fixture's database still stands. The picker instance is
    // static, so it is reset here, or a scripted one would reach the next test.
    void TearDown() override
    {
        shown.reset();
        ZarnDatePickers::setInstance(nullptr);
        ZarnDatabaseFixture::TearDown();
    }
    void open()
    {
        state = std::make_shared<AvaPageState>(AvaProject{QStringLiteral("p1"), {}, {}});
        auto owned = std::make_unique<ActionHost>(log);
        // Taken before the move. The page owns the host from then on, so this pointer is good only
        // as long as the page lives.
        host = owned.get();
        shown = std::make_unique<AvaPage>(state, std::move(owned));
        shown->resize(1280, 800);
        shown->show();
        // Chosen before the stage opens; otherwise it would start on the newest tender, LV02.
        state->chooseStageTender(seed.lv01);
        shown->findChild<QAbstractButton*>("ava.nav.2")->click();
        // Loading also ends when the read fails, so open() passes then as well and the test looks
        // at error() itself. A failed ASSERT leaves only open(), not the calling test.
        ASSERT_TRUE(settle([&] { return view() && !view()->loading(); }));
    }
    AvaTenderingView* view() const
    {
        // More than one view can exist while a replaced one waits for deletion; null means that
        // the stage shows none.
        for (AvaTenderingView* v : shown->findChildren<AvaTenderingView*>())
            if (v->isVisibleTo(shown.get()))
                return v;
        return nullptr;
    }
    // Waits until the view shows `count` invitations after an action.
    bool rows(int count)
    {
        // Passes at once when the count already fits, so it is a real wait only after an action
        // that changes the number of invitations.
        return settle([&] { return view() && !view()->loading() && view()->invitations().size() == count; });
    }
    // The newest of that name: a replaced body lingers until it is deleted.
    template <class W> W* child(const QString& name) const
    {
        // Later children come last in the list. view() must not be null here.
        const QList<W*> found = view()->findChildren<W*>(name);
        return found.isEmpty() ? nullptr : found.last();
    }

    AvaFixture::Seed seed;
    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    ActionHost* host = nullptr;
    std::shared_ptr<AvaPageState> state;
    std::unique_ptr<AvaPage> shown;
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 10, 9, 0)};
};

QDialog* inviteDialog()
{
    // A dialog is a window of its own and is searched among the top-level widgets. Checking
    // visibility skips one that is closed but not yet deleted.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top);
            dialog && dialog->isVisible() && dialog->objectName() == "tendering.dialog")
            return dialog;
    return nullptr;
}

} // namespace

TEST_F(AvaTenderingStageTest, InviteDialogAndStatusesWithTheOfferSnack)
{
    open();
    // Widgets put into a shown layout are shown from the event loop.
    EXPECT_TRUE(settle([&] {
        return shownLabelTexts(view()).contains("Noch keine Bieter eingeladen. „Bieter einladen“ legt die Liste an.");
    }));
    // With nobody invited there is nothing to mark as sent.
    EXPECT_FALSE(child<QPushButton>("tendering.sendAll")->isEnabled());

    child<QPushButton>("tendering.add")->click();
    ASSERT_TRUE(settle([] { return inviteDialog() != nullptr; }));
    QDialog* dialog = inviteDialog();
    // Confirms with the name still empty: the error has to appear within the click, as nothing
    // waits for it.
    dialog->findChild<QPushButton*>("tendering.add.ok")->click();
    EXPECT_TRUE(dialog->isVisible()) << "an empty name keeps the dialog open";
    EXPECT_EQ(dialog->findChild<QLabel*>("tendering.dialog.error")->text(), "Bitte einen Firmennamen eingeben.");
    dialog->findChild<QLineEdit*>("tendering.name")->setText("Muster Bau AG");
    dialog->findChild<QLineEdit*>("tendering.email")->setText("info@muster.at");
    dialog->findChild<QPushButton*>("tendering.add.ok")->click();
    // Waits for the write and the reload behind it; the id of the new row is known only then.
    ASSERT_TRUE(rows(1));
    EXPECT_TRUE(child<QPushButton>("tendering.sendAll")->isEnabled());
    const QString id = view()->invitations().front().text("id");
    EXPECT_EQ(child<QLabel>("tendering.chip.invited")->text(), "Vorgesehen: 1");

    auto* status = child<QComboBox>("tendering.status." + id);
    ASSERT_NE(status, nullptr);
    status->setCurrentIndex(3);
    // Qt emits activated() only for a user's choice, not for setCurrentIndex(), so the test sends
    // it itself. Entry 3 is the received status: it creates the offer and sets the receipt day.
    emit status->activated(3);
    // Works as a wait because the log is still empty up to here.
    ASSERT_TRUE(settle([&] { return !log->snacks.isEmpty(); }));
    EXPECT_EQ(log->snacks.last(),
              "Angebot von Muster Bau AG angelegt. Preise unter „Angebote“ erfassen oder einlesen.");
    EXPECT_EQ(host->actionLabel, "Zu Angeboten");
    // The snack can come before the view has read the row again, so the offer's id needs a wait of
    // its own.
    ASSERT_TRUE(settle([&] { return !view()->invitations().front().value("offer_id").isNull(); }));
    EXPECT_EQ(view()->invitations().front().text("received_at"), "2026-03-10");
    host->action();
    EXPECT_EQ(state->stage(), 3) << "the action opens the offers";
}

TEST_F(AvaTenderingStageTest, TheInviteDialogSuggestsTheProjectsBiddersAndFillsTheirContacts)
{
    // Both are invited to LV02 while the dialog opens for LV01: suggestions come from the whole
    // project, not from the chosen tender.
    AvaTenderingRepository(service()).invite("p1", seed.lv02, "Muster Bau AG", "info@muster.at", "+43 1");
    AvaTenderingRepository(service()).invite("p1", seed.lv02, "Nord Bau GmbH", "", "");
    open();
    child<QPushButton>("tendering.add")->click();
    ASSERT_TRUE(settle([] { return inviteDialog() != nullptr; }));
    auto* name = inviteDialog()->findChild<QLineEdit*>("tendering.name");
    QCompleter* completer = name->completer();
    ASSERT_NE(completer, nullptr);
    // Sets the prefix directly, with no typing or popup. "BAU" is found in the middle of both
    // names, "muster" in only one.
    completer->setCompletionPrefix("BAU");
    EXPECT_EQ(completer->completionCount(), 2) << "a part of the name in any case";
    completer->setCompletionPrefix("muster");
    ASSERT_EQ(completer->completionCount(), 1);
    // Stands for picking the suggestion in the popup, which is what fills in the contact fields.
    emit completer->activated(QStringLiteral("Muster Bau AG"));
    EXPECT_EQ(inviteDialog()->findChild<QLineEdit*>("tendering.email")->text(), "info@muster.at");
    // Closes the dialog without inviting, so that no later search finds it open.
    inviteDialog()->reject();
}

TEST_F(AvaTenderingStageTest, MarkAllSentAndTheOpeningPickedWithoutTime)
{
    AvaTenderingRepository repo(service());
    repo.invite("p1", seed.lv01, "Anna Bau", "", "");
    repo.invite("p1", seed.lv01, "Berta Bau", "", "");
    // Written before open(), so the first load already meets a procedure that the box doesn't list
    // and a deadline one day after the fixed clock's 10 March.
    repo.setSchedule(seed.lv01, {QStringLiteral("Eigenes Verfahren"), QStringLiteral("2026-03-11"), {}, {}});
    auto pickers = std::make_shared<DayPickers>();
    ZarnDatePickers::setInstance(pickers);
    open();
    EXPECT_EQ(child<QComboBox>("tendering.procedure")->currentText(), "") << "a procedure outside the six";
    auto* badge = child<QLabel>("tendering.badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "Noch 1 Tage bis zur Angebotsfrist");
    EXPECT_EQ(badge->property("tone").toString(), "warning");
    EXPECT_EQ(child<QPushButton>("tendering.date.opening_at")->text(), "festlegen");

    child<QPushButton>("tendering.sendAll")->click();
    ASSERT_TRUE(settle([&] { return !log->snacks.isEmpty(); }));
    EXPECT_EQ(log->snacks.last(), "2 Bieter als versendet markiert.");
    // The button goes dark once the reload finds no invited row left.
    ASSERT_TRUE(settle([&] { return !child<QPushButton>("tendering.sendAll")->isEnabled(); }));

    child<QPushButton>("tendering.date.opening_at")->click();
    // Checked without a wait: the picker is asked within the click itself.
    ASSERT_EQ(pickers->asked.size(), 1);
    EXPECT_EQ(pickers->asked.first().first, QDate(2020, 1, 1));
    EXPECT_EQ(pickers->asked.first().last, QDate(2040, 1, 1));
    // DayPickers gives 1 April and cancels the time, and the stage then stores 10:00.
    ASSERT_TRUE(settle([&] { return view()->tender().text("opening_at") == "2026-04-01T10:00"; }));
    EXPECT_EQ(child<QPushButton>("tendering.date.opening_at")->text(), "01.04.2026, 10:00 Uhr");
    // The box shows a blank for this procedure, yet saving the opening must not write that blank
    // back.
    EXPECT_EQ(view()->tender().text("procedure"), "Eigenes Verfahren") << "the odd procedure stays";
}

TEST_F(AvaTenderingStageTest, AFailedLoadShowsTheMessageAndRetries)
{
    // With the table renamed the read of the invitations fails, and renaming it back below lets
    // the retry succeed.
    db().execute(QStringLiteral("ALTER TABLE ava_tender_invitations RENAME TO invitations_away"));
    open();
    ASSERT_TRUE(view()->error());
    EXPECT_TRUE(settle([&] {
        const QStringList texts = shownLabelTexts(view());
        return texts.contains("Die Ausschreibung konnte nicht geladen werden.") &&
               texts.contains("Bitte ZARNOVA neu starten. Bleibt der Fehler, unter Hilfe ein Support-Paket senden.");
    }));
    db().execute(QStringLiteral("ALTER TABLE invitations_away RENAME TO ava_tender_invitations"));
    child<QPushButton>("tendering.retry")->click();
    ASSERT_TRUE(settle([&] { return view() && !view()->loading() && !view()->error(); }));
}

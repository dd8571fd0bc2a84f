/*
 * Checks the mail page through its real widgets, looked up by object name, and the link dialog by
 * itself. The first test is one long walk: set up the folders, fetch a mail, select it, close the
 * detail; each step needs what the step before left behind. Clicks start work that ends later, so
 * the test runs the event loop until a sign of the result appears and then lets the rest settle
 * before it reads texts. The dialog is built directly and never executed, so its answer is read
 * straight after the tap.
 */
#include "mail_page_support.h"

#include "mail/mail_detail.h"
#include "mail/mail_dialogs.h"
#include "mail/mail_list.h"
#include "mail/mail_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using ZarnMailFiling::listedMail;

class MailPageTest : public MailPageFixture {
protected:
    // Gives the first child of that name that would be visible if root were, or nullptr. A widget
    // that exists but is hidden therefore counts as absent, which the EXPECT_FALSE checks below
    // rely on.
    template <class T = QWidget> T* shown(QWidget* root, const QString& name)
    {
        for (T* child : root->findChildren<T*>(name))
            if (child->isVisibleTo(root))
                return child;
        return nullptr;
    }
};

TEST_F(MailPageTest, TheSetUpTurnsIntoThreeColumnsAndTheDetailShowsTheMail)
{
    ZarnMailFiling::addFirm(QStringLiteral("p1"), QStringLiteral("Meier Elektro GmbH"), QStringLiteral("Meier"),
                            QStringLiteral("info@meier-elektro.de"), ProjectCompanyRole::contractor,
                            QStringLiteral("Elektro"));
    ProjectMailPageState state(services());
    // Nothing in this test calls open(): the page starts the load itself, so the counter is read
    // before the page exists.
    const int loads = state.loadsEnded();
    ProjectMailPage page(state, {"p1", "P-12", "Schule"});
    page.resize(1600, 1000);
    page.show();
    waitFor([&] { return state.loadsEnded(); }, loads);

    ASSERT_TRUE(shown<QPushButton>(&page, "mail.setup"));
    auto* preview = shown<MailPreviewView>(&page, "mail.preview");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->lines().size(), 9);
    EXPECT_FALSE(shown(&page, "mail.fetch"));
    EXPECT_EQ(shown<QLabel>(&page, "mail.status")->text(), "P-12 · Mails aus dem Projektordner im E-Mail-Postfach");

    QTest::mouseClick(shown<QPushButton>(&page, "mail.setup"), Qt::LeftButton);
    ASSERT_TRUE(mailSettle([&] { return shown(&page, "mail.columns") != nullptr; }));
    // The columns can appear before all the work behind the click has ended, and the message is
    // read next.
    settleAll();
    EXPECT_EQ(shown<QLabel>(&page, "mail.message")->text(),
              "8 Ordner im E-Mail-Postfach angelegt: Projekte/P-12 Schule");
    EXPECT_TRUE(shown(&page, "mail.sidebar"));
    EXPECT_EQ(shown(&page, "mail.sidebar")->width(), ProjectMailPage::sidebarWidth);
    EXPECT_FALSE(shown(&page, "mail.detail"));
    EXPECT_TRUE(shown<QLabel>(&page, "mail.empty")->text().contains("„P-12 Schule“"));

    OutlookMail mail =
        listedMail(QStringLiteral("e1"), QStringLiteral("<a@x>"), QString(), QString(), m_received, QString());
    // At this length the detail panel is expected to end the text with " …".
    mail.preview = QString(600, QLatin1Char('x'));
    deliver(mail);
    QTest::mouseClick(shown<QPushButton>(&page, "mail.fetch"), Qt::LeftButton);
    ASSERT_TRUE(mailSettle([&] { return page.list()->mailModel()->rowCount() == 1; }));
    settleAll();
    EXPECT_EQ(shown<QLabel>(&page, "mail.message")->text(), "Abgeholt: 1 neu");
    // The count follows the name after three spaces, but a category without mails shows its name
    // alone, as the next check has it.
    EXPECT_EQ(shown<QPushButton>(&page, "mail.cat.alle")->text(), "Alle Mails   1");
    EXPECT_EQ(shown<QPushButton>(&page, "mail.cat.bauherr")->text(), "02 Bauherr");

    // The detail follows the selection within this call, so no wait is needed before looking for
    // the panel.
    state.select(state.mails().first().id);
    auto* detail = shown<MailDetailPanel>(&page, "mail.detail");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->width(), MailDetailPanel::panelWidth);
    EXPECT_EQ(shown<QLabel>(detail, "mail.detail.subject")->text(), "(ohne Betreff)");
    EXPECT_EQ(shown<QLabel>(detail, "mail.detail.from")->text(), "Von: Meier");
    EXPECT_TRUE(shown<QLabel>(detail, "mail.detail.folder")->text().endsWith("· Ordner (Projektordner)"));
    EXPECT_TRUE(shown<QLabel>(detail, "mail.detail.preview")->text().endsWith(" …"));
    auto* firm = shown<QComboBox>(detail, "mail.company." + state.mails().first().id);
    ASSERT_TRUE(firm);
    EXPECT_EQ(firm->currentText(), "– keine –");
    // The entry for no firm plus the one firm added at the start.
    EXPECT_EQ(firm->count(), 2);
    EXPECT_TRUE(shown(detail, "mail.archived"));
    EXPECT_TRUE(shown<QLabel>(detail, "mail.links.none"));

    QTest::mouseClick(shown<QWidget>(detail, "mail.detail.close"), Qt::LeftButton);
    EXPECT_FALSE(state.selected());
    EXPECT_FALSE(shown(&page, "mail.detail"));
}

TEST_F(MailPageTest, TheLinkDialogFiltersAndAnswersTheTappedCandidate)
{
    MailLinkDialog dialog(QStringLiteral("change"), {{"c1", "N-001 · Mehrkosten Dach"}, {"c2", "N-002 · Fenster"}},
                          nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Mit Nachtrag verknüpfen");
    EXPECT_EQ(dialog.size(), QSize(520, 420));
    auto* search = dialog.findChild<QLineEdit*>("mail.link.search");
    auto* list = dialog.findChild<QListWidget*>("mail.link.list");
    EXPECT_EQ(search->placeholderText(), "Suchen");
    // Upper case must still find "Mehrkosten Dach": the filter ignores case.
    search->setText(QStringLiteral("DACH"));
    ASSERT_EQ(list->count(), 1);
    search->setText(QStringLiteral("keller"));
    EXPECT_TRUE(dialog.findChild<QLabel*>("mail.link.nothing")->isVisibleTo(&dialog));
    // Clearing the search brings both candidates back; only then is row 1 the second one, c2.
    search->setText({});
    // Raises the list's signal directly in place of a tap, as the dialog is never shown.
    emit list->itemClicked(list->item(1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen(), "c2");
}

} // namespace

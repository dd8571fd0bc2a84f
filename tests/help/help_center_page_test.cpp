/*
 * Opens the help page over a plain window and works it as a user would: article links, history,
 * search, videos and problem reports. Widgets are looked up by object name and counted if visible
 * within the page, then compared with the page's state or with the built-in library. Events are
 * processed after each simulated click or typed text, because the page rebuilds its content in
 * between. Desktop calls are caught by an override, so no browser or mail program starts.
 */
#include "help/help_center_page.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/help/help_videos.h"
#include "core/platform/file_opener.h"
#include "core/ui/zarn_snack_bar.h"
#include "help/help_markdown.h"
#include "help/report_problem_dialog.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class HelpCenterPageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The log is placed in the database's data directory, so the base fixture has to be set up
        // first.
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    }
    void TearDown() override
    {
        // The window is a member and outlives TearDown, so the page is deleted by hand while the
        // database is still there. The pointer is null if no page was opened or it is already
        // gone.
        if (page)
            delete page.data();
        ZarnDatabaseFixture::TearDown();
    }

    // Shows the window before the page opens, since the page takes its size from it. Events are
    // then processed so that layout and focus are settled when the test looks.
    HelpCenterPage* open(const QString& articleId, const QString& label = QStringLiteral("Firmen & Gewerke"))
    {
        window.resize(1024, 700);
        window.show();
        page = HelpCenterPage::open(&window, articleId, label);
        QCoreApplication::processEvents();
        return page;
    }
    // Gives the first widget of this name and type that is visible within the page, or null.
    // Hidden ones are passed over, so a null result also proves that something is not shown.
    template <class T = QWidget> T* find(const QString& name) const
    {
        for (T* widget : page->findChildren<T*>(name))
            if (widget->isVisibleTo(page))
                return widget;
        return nullptr;
    }
    QString text(const QString& name) const
    {
        auto* label = find<QLabel>(name);
        // A missing label gives a text with its name in it, so a failed comparison says which
        // label was absent.
        return label ? label->text() : QStringLiteral("<fehlt: %1>").arg(name);
    }
    void click(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        // The assertion leaves just this helper; the calling test goes on after a missing button.
        ASSERT_TRUE(button) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QCoreApplication::processEvents();
    }
    void type(const QString& query)
    {
        // Sets the whole text at once, so a query is searched as one change and not letter by
        // letter.
        find<QLineEdit>(QStringLiteral("help.search"))->setText(query);
        QCoreApplication::processEvents();
    }
    // Collects the ids behind a name prefix, so "help.article.maengel" gives "maengel" for
    // "help.article.". The order is that of the widget tree, which lets callers compare the order
    // of entries too.
    QStringList entries(const QString& prefix) const
    {
        QStringList ids;
        for (QAbstractButton* entry : page->findChildren<QAbstractButton*>())
            if (entry->objectName().startsWith(prefix) && entry->isVisibleTo(page))
                ids << entry->objectName().mid(prefix.size());
        return ids;
    }
    static QString logText()
    {
        QFile file(ErrorLog::current()->todayFile());
        // Empty when today's log file cannot be opened, for instance because nothing has been
        // written yet.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QWidget window;
    // Becomes null by itself when the page is deleted, which keeps the check in TearDown valid
    // after a test deletes the page.
    QPointer<HelpCenterPage> page;
};

TEST_F(HelpCenterPageTest, OpensAtTheArticleWithItsChapterVideoMoreArticlesAndFooter)
{
    open(QStringLiteral("firmen-gewerke"));
    EXPECT_EQ(page->size(), window.size());
    EXPECT_TRUE(page->isModal());
    // It stays as large as the window below.
    window.resize(900, 640);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->size(), QSize(900, 640));
    EXPECT_EQ(QApplication::focusWidget(), find(QStringLiteral("help.search")));
    EXPECT_EQ(text(QStringLiteral("help.title")), "Firmen und Gewerke");
    EXPECT_EQ(text(QStringLiteral("help.chapter")), "Projekte");
    EXPECT_EQ(text(QStringLiteral("help.footer")), "ZARNOVA V22.2.0 · 46 Anleitungen");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("help.news"))->text(), "Neu in V22.2.0");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("help.video.02"))->text(), "Schulungsvideo 02 ansehen");
    EXPECT_TRUE(find(QStringLiteral("help.body.firmen-gewerke")));
    // The back button depends on the history, which is empty right after opening.
    EXPECT_FALSE(find(QStringLiteral("help.back")));
    EXPECT_LE(find(QStringLiteral("help.article"))->width(), 780);
    EXPECT_EQ(find(QStringLiteral("help.sidebar"))->width(), 310);

    // Every article once in the chapter list, in the library's chapters.
    QStringList all;
    for (const HelpArticle& article : HelpLibrary::builtIn().articles)
        all << article.id;
    QStringList listed = entries(QStringLiteral("help.article."));
    // Both lists are sorted because the chapter list groups the articles differently from the
    // library's flat list. Equality still catches a missing or a doubled article.
    listed.sort();
    all.sort();
    EXPECT_EQ(listed, all);

    // The other articles of the chapter as chips, the one shown left out.
    QStringList more = entries(QStringLiteral("help.more."));
    QStringList chapter;
    for (const HelpArticle& article : HelpLibrary::builtIn().ofChapter(QStringLiteral("Projekte")))
        if (article.id != "firmen-gewerke")
            chapter << article.id;
    EXPECT_EQ(text(QStringLiteral("help.more")), "Weitere Anleitungen: Projekte");
    // Not sorted: the chips have to follow the library's order within the chapter.
    EXPECT_EQ(more, chapter);
    click(QStringLiteral("help.more.") + chapter.first());
    EXPECT_EQ(page->state().article().id, chapter.first());

    // An article without a video shows no video button; an unknown id opens the first steps.
    delete page.data();
    // The old page is deleted before the next one opens, so the lookups cannot reach widgets of
    // the earlier article.
    open(QStringLiteral("dwg-dxf"));
    EXPECT_TRUE(entries(QStringLiteral("help.video.")).isEmpty());
    delete page.data();
    open(QStringLiteral("gibt-es-nicht"));
    EXPECT_EQ(text(QStringLiteral("help.title")), "Erste Schritte mit ZARNOVA");
}

TEST_F(HelpCenterPageTest, LinksAndEntriesBuildTheHistoryAndBackWalksIt)
{
    open(QStringLiteral("erste-schritte"));
    // A link of the body, clicked: the article it names.
    QLabel* withLink = nullptr;
    for (QLabel* label : find(QStringLiteral("help.body.erste-schritte"))->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("href=\"help:maengel\"")))
            withLink = label;
    ASSERT_TRUE(withLink);
    // The signal is emitted directly, as the position of the link inside the wrapped text is not
    // known here.
    emit withLink->linkActivated(QStringLiteral("help:maengel"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->state().article().id, "maengel");
    EXPECT_TRUE(find(QStringLiteral("help.back")));

    // A link to the article shown, or to none, adds nothing.
    page->followLink(QStringLiteral("help:maengel"));
    // An id without an article is dropped without leaving the current one, unlike open(), which
    // falls back to the first steps.
    page->followLink(QStringLiteral("help:gibt-es-nicht"));
    click(QStringLiteral("help.article.maengel"));
    // The history holds the articles left behind, not the one shown. From erste-schritte to
    // maengel it has one entry, and after termine it has two.
    EXPECT_EQ(page->state().history(), QStringList{"erste-schritte"});

    click(QStringLiteral("help.article.termine"));
    EXPECT_EQ(page->state().history(), QStringList({"erste-schritte", "maengel"}));
    EXPECT_EQ(text(QStringLiteral("help.title")), HelpLibrary::builtIn().byId("termine")->title);
    // Going back takes the last entry off and does not record the article left, so two steps
    // return to the start with an empty history.
    click(QStringLiteral("help.back"));
    EXPECT_EQ(page->state().article().id, "maengel");
    click(QStringLiteral("help.back"));
    EXPECT_EQ(page->state().article().id, "erste-schritte");
    EXPECT_TRUE(page->state().history().isEmpty());
    EXPECT_FALSE(find(QStringLiteral("help.back")));

    click(QStringLiteral("help.news"));
    EXPECT_EQ(page->state().article().id, "neu-in-version");
    EXPECT_EQ(text(QStringLiteral("help.title")), HelpLibrary::builtIn().byId("neu-in-version")->title);
}

TEST_F(HelpCenterPageTest, SearchShowsHitsWithSnippetsOrSaysNothingWasFound)
{
    open(QStringLiteral("erste-schritte"));
    // The full chapter list is the measure for queries that must not filter.
    const int chapterEntries = int(entries(QStringLiteral("help.article.")).size());
    auto* clear = page->findChild<QAction*>(QStringLiteral("help.search.clear"));
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->isVisible());
    // Less than two characters remain once the outer spaces are gone, so no search runs. The clear
    // action still appears, because it follows the raw text in the field.
    for (const char* short_ : {"a", "   ", " p "}) {
        type(QString::fromUtf8(short_));
        EXPECT_EQ(entries(QStringLiteral("help.article.")).size(), chapterEntries) << short_;
        EXPECT_FALSE(find(QStringLiteral("help.hits"))) << short_;
    }
    EXPECT_TRUE(clear->isVisible());

    // Long enough to search but without a hit, which replaces the chapter list with the message
    // and a report button.
    type(QStringLiteral("a b"));
    EXPECT_EQ(text(QStringLiteral("help.noHits")), "Keine Anleitung gefunden.");
    EXPECT_EQ(text(QStringLiteral("help.noHits.hint")),
              "Andere Begriffe versuchen – oder melden Sie uns, was Sie suchen.");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("help.report.search"))->text(), "Problem melden");
    EXPECT_TRUE(entries(QStringLiteral("help.article.")).isEmpty());

    type(QStringLiteral("ab"));
    // The same search is asked of the library directly, so the number, the ids and their order are
    // compared without fixed values.
    const QList<HelpHit> hits = HelpLibrary::builtIn().search(QStringLiteral("ab"));
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(text(QStringLiteral("help.hits")), QString::number(hits.size()) + " Treffer");
    QStringList expected;
    for (const HelpHit& hit : hits)
        expected << hit.article.id;
    EXPECT_EQ(entries(QStringLiteral("help.hit.")), expected);
    // Clearing empties both the field and the state's query; the chapter list returns at its full
    // length.
    clear->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("help.search"))->text(), "");
    EXPECT_TRUE(page->state().query().isEmpty());
    EXPECT_EQ(entries(QStringLiteral("help.article.")).size(), chapterEntries);
    EXPECT_FALSE(clear->isVisible());

    // A hit entry is taller than a chapter entry: the snippet sits under the title.
    type(QStringLiteral("ab"));
    // Measured while the hits are still shown. The chapter entry of the same article exists again
    // after the query is emptied, so the two heights cannot be read together.
    const int hitHeight = find(QStringLiteral("help.hit.") + expected.first())->height();
    click(QStringLiteral("help.hit.") + expected.first());
    EXPECT_EQ(page->state().article().id, expected.first());
    type(QString());
    EXPECT_GT(hitHeight, find(QStringLiteral("help.article.") + expected.first())->height());
}

TEST_F(HelpCenterPageTest, WebAndMailLinksGoToTheDesktopOtherTargetsAreIgnored)
{
    QStringList opened;
    // Returning true reports the target as opened. The override lasts until the end of the test.
    const FileOpener::Override opener([&opened](const QString& target, QString*) {
        opened << target;
        return true;
    });
    open(QStringLiteral("erste-schritte"));
    // Three of the seven targets carry a scheme that is passed on: https, http and mailto. A bare
    // host name, a relative path, a script and a file URL are dropped.
    for (const char* target : {"https://www.example.org/a", "http://example.org", "mailto:support@example.org",
                               "www.example.org", "bilder/plaene.png", "javascript:alert(1)", "file:///etc/passwd"})
        page->followLink(QString::fromUtf8(target));
    EXPECT_EQ(opened, QStringList({"https://www.example.org/a", "http://example.org", "mailto:support@example.org"}));
    // Links that go to the desktop do not count as navigation, so article and history stay as they
    // were.
    EXPECT_EQ(page->state().article().id, "erste-schritte");
    EXPECT_TRUE(page->state().history().isEmpty());
}

TEST_F(HelpCenterPageTest, VideosOpenTheTrainingPageAtTheirAnchorOrSayThatNoAddressIsSet)
{
    QStringList opened;
    const FileOpener::Override opener([&opened](const QString& target, QString*) {
        opened << target;
        return true;
    });
    open(QStringLiteral("firmen-gewerke"));
    QStringList snacks;
    QObject::connect(page->snackBar(), &ZarnSnackBar::shown, [&snacks](const QString& text) { snacks << text; });
    click(QStringLiteral("help.videos"));
    // The message does not have to be there when click() returns, hence the wait.
    ASSERT_TRUE(ZarnSettle::until([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks, QStringList{"Für die Schulungsvideos ist keine Adresse eingestellt."});
    EXPECT_TRUE(logText().contains("Für die Schulungsvideos ist keine Adresse eingestellt."));
    EXPECT_TRUE(opened.isEmpty());

    // The setting is written while the page is open, so the next click has to pick up the new
    // value without reopening.
    WorkspaceRepository(ZarnDatabase::instance()).writeAppSetting("help.website", "https://hilfe.example.org");
    click(QStringLiteral("help.videos"));
    click(QStringLiteral("help.video.02"));
    ASSERT_TRUE(ZarnSettle::until([&] { return opened.size() == 2; }));
    // The general button opens the training page, and the article's button adds the anchor: video
    // 02 becomes "#video-02". The setting has no slash at its end; the page's path brings its own.
    EXPECT_EQ(opened,
              QStringList({"https://hilfe.example.org/schulung/", "https://hilfe.example.org/schulung/#video-02"}));
    // Still the one message from before the address was set.
    EXPECT_EQ(snacks.size(), 1);
}

TEST_F(HelpCenterPageTest, EveryReportButtonOpensTheProblemReportWithThePagesLabel)
{
    open(QStringLiteral("erste-schritte"), QStringLiteral("Mängel"));
    // The third report button belongs to the empty search result, so a query without hits has to
    // stand before the loop.
    type(QStringLiteral("a b"));
    for (const char* button : {"help.report", "help.report.bottom", "help.report.search"}) {
        QString label;
        // The report dialog is modal and would hold up click() until it closes. The timer is
        // therefore queued first and fires in the dialog's own event loop, where it reads the
        // label and rejects the dialog. If no dialog opens, the label stays empty and the check
        // fails.
        QTimer::singleShot(0, [&label] {
            if (auto* dialog = dynamic_cast<ReportProblemDialog*>(QApplication::activeModalWidget())) {
                label = dialog->page();
                dialog->reject();
            }
        });
        click(QString::fromUtf8(button));
        EXPECT_EQ(label, "Mängel") << button;
    }
}

} // namespace

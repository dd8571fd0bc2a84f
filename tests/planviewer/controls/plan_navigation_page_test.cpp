/*
 * Exercises moving about in an opened plan: zooming, stepping through pages, the thumbnail strip
 * and the text search. Most tests load a PDF into a page, act through the session's navigation, a
 * key press or a click, and then read the state, the widgets and the controller. Drawing,
 * scrolling and scanning go on in the event loop, so their results are awaited with
 * QTest::qWaitFor, while values that must change at once are checked directly. The search tests
 * set a text, wait until the searcher has settled, and then read its matches and the bar's status.
 */
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/controls/plan_page_navigation.h"
#include "planviewer/controls/plan_text_search_bar.h"
#include "planviewer/controls/plan_zoom_control.h"
#include "planviewer/interaction/pdf_text_searcher.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/interaction/plan_thumbnail_cache.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/page/plan_input_router.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/viewer_page_env.h"
#include "support/floor_plan_fixture.h"
#include "support/pdf_fixture.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ViewerPageEnv;

namespace {

QString fixture(const char* name)
{
    // Initialised once per run, so the tests share one folder and a plan is written by the first
    // test that asks for it. The files must therefore stay unchanged.
    static const QString dir = ZarnTestEnv::freshDir(QStringLiteral("navigation-plans"));
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(name);
    return QFileInfo::exists(path) ? path : ZarnFloorPlanFixture::write(dir, QString::fromLatin1(name));
}

// Hands the event straight to the session's key handling, so window focus does not matter, and
// returns whether the key was handled.
bool pressKey(PlanViewerSession& session, int key, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return session.input().handleKeyEvent(&event);
}

PlanPageNavigation* navigation(PlanViewerPage& page)
{
    return qobject_cast<PlanPageNavigation*>(page.pdfArea()->layer(PdfArea::Layer::pageNavigation));
}

// Null means the page has no bar. A test that closes and reopens the search has to ask again
// instead of keeping the old pointer.
PlanTextSearchBar* searchBar(PlanViewerPage& page)
{
    return page.pdfArea()->findChild<PlanTextSearchBar*>();
}

QString indicatorText(PlanViewerPage& page)
{
    auto* label = page.findChild<QLabel*>(QStringLiteral("pv.pageIndicator.text"));
    return label ? label->text() : QString();
}

bool searchSettled(PlanViewerSession& session)
{
    // During the typing delay isSearching() is already true and the page count still 0; the count
    // also rules out a searcher that was never started. A scan without a match counts as settled
    // too, so tests that need matches check for them as well.
    const PdfTextSearcher* searcher = session.navigation().textSearcher();
    return searcher && !searcher->isSearching() && searcher->pageCount() > 0;
}

} // namespace

TEST(PlanZoomControlTest, ShowsOneHundredWhileLoadingAndStaysAtTheLastStop)
{
    {
        // No plan is loaded here, so there is no page zoom to show and the text is 100 %.
        LoadedSession loaded(QStringLiteral("p-zoom"));
        EXPECT_EQ(PlanZoomControl::zoomText(loaded.session->pdfController()), "100 %");
    }
    Env env;
    auto page = loadedPage(fixture("grundriss_eg.pdf"));
    PdfViewerController& controller = page->session().pdfController();
    auto* zoom = page->findChild<PlanZoomControl*>();
    ASSERT_NE(zoom, nullptr);
    controller.setZoom(8.0, 0);
    EXPECT_EQ(zoom->text(), "800 %");
    // 8.0 is the last stop, so zooming in must leave it. Waiting for the animation keeps the check
    // from reading a value on its way.
    page->session().navigation().zoomPlanIn();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->pdfArea()->viewer()->animating(); }, 10000));
    EXPECT_DOUBLE_EQ(controller.zoom(), 8.0);
    EXPECT_EQ(zoom->text(), "800 %");

    controller.setZoom(controller.minZoom(), 0);
    page->session().navigation().zoomPlanOut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->pdfArea()->viewer()->animating(); }, 10000));
    EXPECT_DOUBLE_EQ(controller.zoom(), controller.minZoom());

    // Fit takes the whole page into view again.
    page->session().navigation().fitPlanToView();
    // The exact fit depends on the size of the view, so the test asks just for a clear rise above
    // the minimum.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.zoom() > controller.minZoom() * 1.5; }, 2000));
    EXPECT_EQ(zoom->text(), PlanZoomControl::zoomText(page->session().pdfController()));
}

TEST(PlanPageNavigationTest, IndicatorStepsThroughThreePagesAndMakesRoomForTheStrip)
{
    Env env;
    auto page = loadedPage(fixture("mehrseitig.pdf"), QSize(1200, 900));
    PlanViewerSession& session = page->session();
    PlanPageNavigation* layer = navigation(*page);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(indicatorText(*page), "Seite 1 / 3");
    auto* up = page->findChild<QToolButton*>(QStringLiteral("pv.pageIndicator.previous"));
    auto* down = page->findChild<QToolButton*>(QStringLiteral("pv.pageIndicator.next"));
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());

    // Zoomed so that one page fills the view: the current page is the one shown.
    session.pdfController().setZoom(2.0, 0);
    EXPECT_TRUE(pressKey(session, Qt::Key_PageDown));
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicatorText(*page) == "Seite 2 / 3"; }, 2000));
    EXPECT_TRUE(up->isEnabled());
    // Page numbers count from 1 and are limited to the plan: 99 ends on page 3, and 0 below ends
    // on page 1.
    session.navigation().goToPlanPage(99);
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicatorText(*page) == "Seite 3 / 3"; }, 2000));
    EXPECT_FALSE(down->isEnabled());
    session.navigation().goToPlanPage(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicatorText(*page) == "Seite 1 / 3"; }, 2000));

    // The strip along the left edge pushes the indicator beside it.
    PlanPageIndicator* indicator = layer->indicator();
    EXPECT_EQ(indicator->x(), PlanPageNavigation::margin);
    // QRect::bottom() is the last row inside the widget, so one more is taken off to get the free
    // space below it.
    EXPECT_EQ(layer->height() - indicator->geometry().bottom() - 1, PlanPageNavigation::margin);
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("pv.pageIndicator.strip")), Qt::LeftButton);
    EXPECT_TRUE(session.state().pageStripOpen);
    EXPECT_TRUE(layer->strip()->isVisible());
    EXPECT_EQ(indicator->x(), PlanPageNavigation::besideStrip);
    EXPECT_EQ(layer->strip()->itemCount(), 3);
    EXPECT_EQ(page->findChild<QToolButton*>(QStringLiteral("pv.pageIndicator.strip"))->toolTip(),
              "Seitenleiste schließen");
    PlanThumbnailCache& thumbnails = session.navigation().thumbnailCache();
    const QString path = fixture("mehrseitig.pdf");
    // The cache is asked by path, and its page indexes count from 0, while the object names in the
    // strip below count from 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails.drawnCount(path) == 3 && !thumbnails.drawing(path); }, 10000));
    EXPECT_EQ(thumbnails.thumbnail(path, 0).height(), PlanThumbnailCache::thumbnailHeight);

    // A page of the strip is a jump; its close button closes it.
    QWidget* third = page->findChild<QWidget*>(QStringLiteral("pv.pageStrip.page.3"));
    ASSERT_NE(third, nullptr);
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicatorText(*page) == "Seite 3 / 3"; }, 2000));
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("pv.pageStrip.close")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.state().pageStripOpen; }, 1000));
    EXPECT_EQ(indicator->x(), PlanPageNavigation::margin);
}

// A plan set of two A3 pages and a shorter A4 page last, zoomed out until about two pages show:
// Page Down reaches the A4 page once the view is at the end, and Page Up from there moves up even
// when the second page's top can no longer be scrolled to the top of the view.
TEST(PlanPageNavigationTest, AShorterLastPageBecomesCurrentAtTheEndOfTheDocument)
{
    Env env;
    const QString pdf = ZarnTestEnv::freshDir(QStringLiteral("a3-a3-a4")) + QStringLiteral("/satz.pdf");
    ASSERT_TRUE(ZarnPdfFixture::write(pdf, {{QSizeF(842, 1191), {}}, {QSizeF(842, 1191), {}}, {QSizeF(595, 842), {}}}));
    auto page = loadedPage(pdf, QSize(1200, 900));
    PlanViewerSession& session = page->session();
    PdfViewerController& controller = session.pdfController();
    const double viewHeight = page->pdfArea()->viewer()->height();
    ASSERT_EQ(controller.pageCount(), 3);

    // 2000 units in view: at the end the second A3 page shows more of itself than the A4 page.
    controller.setZoom(viewHeight / 2000, 0);
    session.navigation().goToPlanPage(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicatorText(*page) == "Seite 1 / 3"; }, 2000));
    // The pages are 1191 + 1191 + 842 = 3224 units high, gaps aside, so the view can start at 1224
    // at the furthest. Page 3 begins at 2382, so Page Down stops at the end with 1158 units of
    // page 2 and all 842 of page 3 in view, and the indicator still has to say 3. Page 2 begins at
    // 1191, within reach, so Page Up can return to it.
    for (const char* expected : {"Seite 2 / 3", "Seite 3 / 3"}) {
        EXPECT_TRUE(pressKey(session, Qt::Key_PageDown));
        EXPECT_TRUE(QTest::qWaitFor([&] { return indicatorText(*page) == expected; }, 2000)) << expected;
    }
    EXPECT_TRUE(pressKey(session, Qt::Key_PageUp));
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicatorText(*page) == "Seite 2 / 3"; }, 2000));

    // 2200 units: the second page's top is out of reach at the end, so Page Up goes on to the first.
    controller.setZoom(viewHeight / 2200, 0);
    session.navigation().goToPlanPage(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicatorText(*page) == "Seite 3 / 3"; }, 2000));
    // Now the furthest start is 3224 - 2200 = 1024, short of page 2's top at 1191. Going to page 2
    // would leave the view where it is, so Page Up has to take page 1.
    EXPECT_TRUE(pressKey(session, Qt::Key_PageUp));
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicatorText(*page) == "Seite 1 / 3"; }, 2000));
}

TEST(PlanPageNavigationTest, OnePagePlanShowsNeitherIndicatorNorStrip)
{
    Env env;
    auto page = loadedPage(fixture("grundriss_eg.pdf"));
    // Toggling sets the open flag even for a single page, so the flag alone does not tell whether
    // the strip shows.
    page->session().navigation().togglePageStrip();
    ASSERT_TRUE(page->session().state().pageStripOpen);
    PlanPageNavigation* layer = navigation(*page);
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(layer->indicator()->isVisible());
    EXPECT_FALSE(layer->strip()->isVisible());
}

TEST(PlanTextSearchBarTest, StatusText)
{
    struct Case {
        std::optional<int> current;
        int count;
        const char* query;
        bool searching;
        const char* status;
    };
    // The current match counts from 0 and is shown from 1, so index 2 of 12 reads "3 / 12";
    // without a current match a dash stands in. A running scan adds an ellipsis. A query of blanks
    // gives an empty status whatever the rest says, even with 4 matches and a scan running.
    const QList<Case> cases{
        {std::nullopt, 0, "   ", false, ""},       {std::nullopt, 4, " ", true, ""},
        {std::nullopt, 0, "Bad", true, "Suche …"}, {std::nullopt, 0, "Bad", false, "Kein Treffer"},
        {std::nullopt, 5, "Bad", true, "– / 5 …"}, {0, 5, "Bad", true, "1 / 5 …"},
        {2, 12, "Bad", false, "3 / 12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanTextSearchBar::statusText(c.current, c.count, QString::fromUtf8(c.query), c.searching),
                  QString::fromUtf8(c.status))
            << c.query << " " << c.count;
}

TEST(PlanTextSearchTest, CtrlFWithoutAPlanDoesNothing)
{
    LoadedSession loaded(QStringLiteral("p-search-none"));
    // Both ways into the search, the shortcut and the navigation call, have to leave it closed.
    pressKey(*loaded.session, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(loaded.session->state().textSearchOpen);
    loaded.session->navigation().openTextSearch();
    EXPECT_FALSE(loaded.session->state().textSearchOpen);
}

TEST(PlanTextSearchTest, FindsTheScaleLabelHighlightsItAndStopsAtTheLastMatch)
{
    Env env;
    auto page = loadedPage(fixture("grundriss_eg.pdf"), QSize(1200, 900));
    PlanViewerSession& session = page->session();
    EXPECT_TRUE(pressKey(session, Qt::Key_F, Qt::ControlModifier));
    ASSERT_TRUE(session.state().textSearchOpen);
    PlanTextSearchBar* bar = searchBar(*page);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->size(), QSize(PlanTextSearchBar::barWidth, PlanTextSearchBar::barHeight));
    EXPECT_EQ(bar->geometry().top(), PlanTextSearchOverlay::topMargin);
    EXPECT_EQ(page->pdfArea()->width() - bar->geometry().right() - 1, PlanTextSearchOverlay::rightMargin);

    bar->field()->setText(QStringLiteral("zzqx"));
    // Read before the event loop runs again, so the scan is still waiting out the typing delay;
    // the bar reports a search as soon as the text changes.
    EXPECT_EQ(bar->status(), "Suche …");
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchSettled(session); }, 5000));
    EXPECT_EQ(bar->status(), "Kein Treffer");
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("pv.textSearch.status"))->property("pvNoMatch").toBool());

    bar->field()->setText(QStringLiteral("Maßstab"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return searchSettled(session) && !session.navigation().textSearcher()->matches().isEmpty(); }, 5000));
    PdfTextSearcher* searcher = session.navigation().textSearcher();
    const int count = int(searcher->matches().size());
    EXPECT_EQ(bar->status(), QStringLiteral("1 / ") + QString::number(count));
    EXPECT_EQ(searcher->currentIndex(), 0);

    // The current match is painted over the page.
    PdfViewerWidget* viewer = page->pdfArea()->viewer();
    // A pixel is read from the picture, so the page's tiles have to be drawn before it is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->visibleTilesComplete(); }, 10000));
    const PdfTextMatch match = searcher->matches().first();
    // The match's rectangle is relative to its page. Adding the page's corner gives a document
    // position, which the controller then maps to a point in the viewer.
    const QPointF inside = session.pdfController().pageRects()[match.pageIndex].topLeft() + match.rect.center();
    const QImage shot = viewer->grab().toImage();
    const QColor shown(shot.pixel(session.pdfController().documentToLocal(inside)->toPoint()));
    // White, grey and black have equal red and blue, so bare paper or black text cannot pass; a
    // warm tint over the page can.
    EXPECT_GT(shown.red(), shown.blue() + 60) << shown.name().toStdString();

    // Enter steps forward and never wraps; Shift+Enter steps back.
    for (int i = 0; i < count + 2; ++i)
        QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(searcher->currentIndex(), count - 1);
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(searcher->currentIndex(), std::max(0, count - 2));

    // Blanks only: no status and no matches.
    bar->field()->setText(QStringLiteral("   "));
    // Blanks end the search without waiting for the typing delay, so all three checks hold right
    // after setText().
    EXPECT_EQ(bar->status(), "");
    EXPECT_TRUE(searcher->matches().isEmpty());
    EXPECT_FALSE(searcher->isSearching());
}

TEST(PlanTextSearchTest, ClosingKeepsTheQueryWhichReopensSelected)
{
    Env env;
    auto page = loadedPage(fixture("grundriss_eg.pdf"));
    PlanViewerSession& session = page->session();
    session.navigation().openTextSearch();
    PlanTextSearchBar* bar = searchBar(*page);
    ASSERT_NE(bar, nullptr);
    bar->field()->setText(QStringLiteral("Küche"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return searchSettled(session) && !session.navigation().textSearcher()->matches().isEmpty(); }, 5000));

    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(session.state().textSearchOpen);
    EXPECT_EQ(session.state().textSearchQuery, "Küche");
    ASSERT_NE(session.navigation().textSearcher(), nullptr);
    EXPECT_TRUE(session.navigation().textSearcher()->matches().isEmpty());
    // The state changes with the key press, but the bar itself may go later, hence the wait. The
    // searcher stays and has merely lost its matches.
    EXPECT_TRUE(QTest::qWaitFor([&] { return searchBar(*page) == nullptr; }, 1000));

    session.navigation().openTextSearch();
    bar = searchBar(*page);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->field()->text(), "Küche");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->field()->selectedText() == "Küche"; }, 1000));
    // Reopening puts the query back without starting a scan. A query that is not blank, with a
    // count of 0 and no scan running, reads "Kein Treffer".
    EXPECT_TRUE(session.navigation().textSearcher()->matches().isEmpty());
    EXPECT_EQ(bar->status(), "Kein Treffer");
}

TEST(PlanTextSearchTest, ATabSwitchSearchesTheNewPlanAtOnce)
{
    Env env;
    const QString single = fixture("grundriss_eg.pdf");
    const QString multi = fixture("mehrseitig.pdf");
    auto page = loadedPage(single);
    PlanViewerSession& session = page->session();
    session.navigation().openTextSearch();
    searchBar(*page)->field()->setText(QStringLiteral("Küche"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return searchSettled(session) && !session.navigation().textSearcher()->matches().isEmpty(); }, 5000));
    // A QPointer turns null when its object is deleted, so !before below shows that the first
    // plan's searcher is gone and the one returned then is new.
    const QPointer<PdfTextSearcher> before = session.navigation().textSearcher();

    session.openPdfFromPath(multi, QStringLiteral("mehrseitig.pdf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !before && session.navigation().textSearcher(); }, 5000));
    // Searched without the typing delay: the new searcher scans the three pages from its start.
    EXPECT_EQ(session.navigation().textSearcher()->pageCount(), 3);
    EXPECT_EQ(session.navigation().textSearcher()->query(), "Küche");
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchSettled(session); }, 5000));
    EXPECT_FALSE(session.navigation().textSearcher()->matches().isEmpty());
    EXPECT_EQ(session.navigation().textSearcher()->currentIndex(), 0);
    EXPECT_EQ(session.navigation().textSearcher()->matches().first().pageIndex, 0);
}

TEST(PdfTextSearcherTest, TypingWaitsTheSameTextChangesNothingAndCaseIsIgnored)
{
    Env env;
    auto page = loadedPage(fixture("grundriss_eg.pdf"));
    PlanViewerSession& session = page->session();
    PdfTextSearcher* searcher = session.navigation().ensureTextSearcher();
    ASSERT_NE(searcher, nullptr);
    EXPECT_EQ(session.navigation().ensureTextSearcher(), searcher);

    searcher->startTextSearch(QStringLiteral("MASSSTAB"));
    EXPECT_TRUE(searcher->isSearching());
    QCoreApplication::processEvents();
    EXPECT_EQ(searcher->pageCount(), 0) << "not begun within the typing delay";
    // A new text within the delay replaces the pending one.
    searcher->startTextSearch(QStringLiteral("MAẞSTAB"));
    searcher->startTextSearch(QStringLiteral("maSSstab"));
    searcher->startTextSearch(QStringLiteral("MAßSTAB"));
    // The last text is the one scanned. It differs in case from the "Maßstab" that the scale label
    // test finds in the same plan, so a match here shows that case is ignored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !searcher->isSearching(); }, 5000));
    ASSERT_FALSE(searcher->matches().isEmpty());
    EXPECT_EQ(searcher->query(), "MAßSTAB");
    const QList<PdfTextMatch> found = searcher->matches();

    // The same text again keeps the results and the current match.
    searcher->goToNextMatch();
    const int current = searcher->currentIndex();
    searcher->startTextSearch(QStringLiteral("MAßSTAB"));
    EXPECT_FALSE(searcher->isSearching());
    EXPECT_EQ(searcher->matches(), found);
    EXPECT_EQ(searcher->currentIndex(), current);

    // Previous from the first stays; a reset forgets the text, so it searches again, at once.
    searcher->goToMatch(0);
    searcher->goToPreviousMatch();
    EXPECT_EQ(searcher->currentIndex(), 0);
    // Without the reset the same text would count as already searched, and the call below would
    // start nothing.
    searcher->resetTextSearch();
    EXPECT_TRUE(searcher->query().isEmpty());
    searcher->startTextSearch(QStringLiteral("MAßSTAB"), true);
    // Passing true skips the typing delay, so the page count is there on return, before any event
    // is processed.
    EXPECT_EQ(searcher->pageCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !searcher->isSearching(); }, 5000));
    EXPECT_EQ(searcher->matches(), found);
}

/*
 * Builds the detached viewer from a payload and checks what its header, breadcrumb and revision
 * badge show. One test changes the theme after the window is up and compares grabbed pixels,
 * palette colours and widths in a narrow window. The other opens more plans through the page's
 * session and reads the labels after each change of tab. The theme lives in a process-wide
 * context, so the test that changes it also has to clear it.
 */
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "planviewer/page/detached_plan_viewer_app.h"
#include "planviewer/support/viewer_page_env.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Compares red, green and blue separately and allows each to differ by 2; alpha is ignored. A red
// of 100 matches 102 but not 103.
bool nearPosition(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

// Restores the light theme for the tests after this one.
struct ThemeGuard {
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~ThemeGuard() { ZarnThemeContext::instance().clear(); }
};

} // namespace

// The appearance arrives after the screen is built: header, breadcrumb and badge take the theme
// shown now, the badge keeps its own height and a narrow window cuts the names instead of the row.
TEST(DetachedPlanViewerAppTest, HeaderAndBreadcrumbFollowTheThemeAndFitANarrowWindow)
{
    ViewerPageEnv::Env env;
    // Declared before root, so the window is destroyed first and the theme is cleared after it.
    ThemeGuard guard;
    // The light theme is set before the build so that the later switch to dark is a real change
    // for widgets that already exist.
    ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
    const DetachedPlanViewerApp app = DetachedPlanViewerApp::fromPayload(
        {{"projectId", ViewerPageEnv::project.toStdString()},
         {"projectLabel", "Wohnanlage Lindenhof, Bauabschnitt 2 mit Tiefgarage und Außenanlagen"},
         {"planLabel", "A-101 · Grundriss Erdgeschoss Haus A mit Tiefgaragenzufahrt und Fahrradraum"},
         {"revision", "B"}});
    std::unique_ptr<QWidget> root(app.build());
    root->resize(600, 700);
    root->show();
    // Geometry and grabs further down need a window that has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));

    ZarnThemeContext::instance().setTheme(ZarnTheme::dark(), 1.0);
    QApplication::processEvents();
    // Fetched after the switch, so the expected colours are those of the dark theme.
    const ZarnThemeTokens& dark = zarn();

    auto* header = root->findChild<QWidget*>(QStringLiteral("pv.detached.header"));
    ASSERT_NE(header, nullptr);
    const QImage headerImage = header->grab().toImage();
    EXPECT_TRUE(nearPosition(headerImage.pixelColor(header->width() / 2, 3), dark.surface.toQColor()));
    // The patch starts 2 pixels below the header at the window's left edge, and the pixel read
    // lies 4 further in each way, clear of the header's lower border.
    const QImage rootImage = root->grab(QRect(0, header->height() + 2, 12, 12)).toImage();
    EXPECT_TRUE(nearPosition(rootImage.pixelColor(4, 4), dark.background.toQColor()));

    auto* title = root->findChild<QLabel*>(QStringLiteral("pv.detached.title"));
    auto* subtitle = root->findChild<QLabel*>(QStringLiteral("pv.detached.subtitle"));
    auto* plan = root->findChild<QLabel*>(QStringLiteral("pv.detached.breadcrumb.plan"));
    auto* project = root->findChild<QLabel*>(QStringLiteral("pv.detached.breadcrumb.project"));
    for (QLabel* label : {title, subtitle, plan, project})
        ASSERT_NE(label, nullptr);
    // The palette entry used for the text is compared instead of pixels, because smoothed glyph
    // edges blend with the background.
    EXPECT_TRUE(nearPosition(title->palette().color(title->foregroundRole()), dark.text.toQColor()));
    EXPECT_TRUE(nearPosition(plan->palette().color(plan->foregroundRole()), dark.text.toQColor()));
    EXPECT_TRUE(nearPosition(project->palette().color(project->foregroundRole()), dark.textMuted.toQColor()));

    auto* badge = root->findChild<QLabel*>(QStringLiteral("pv.detached.revision"));
    ASSERT_NE(badge, nullptr);
    // A height equal to the size hint shows that the header's layout did not stretch the badge.
    // Its centre may be one pixel off, since integer geometry cannot always halve exactly.
    EXPECT_EQ(badge->height(), badge->sizeHint().height());
    EXPECT_LT(badge->height(), header->height() / 2);
    EXPECT_LE(qAbs(badge->geometry().center().y() - header->height() / 2), 1);
    EXPECT_TRUE(nearPosition(badge->palette().color(badge->foregroundRole()), dark.accent.toQColor()));

    // At 600 px both names are cut, the plan's stays the widest and the row ends inside the window.
    EXPECT_GT(plan->width(), project->width());
    EXPECT_LT(plan->width(), plan->sizeHint().width());
    EXPECT_LT(project->width(), project->sizeHint().width());
    // mapTo turns the label's right edge into window coordinates, so the check covers everything
    // placed before it in the row.
    EXPECT_LE(plan->mapTo(root.get(), QPoint(plan->width(), 0)).x(), root->width());
    // The full name stays reachable as the tooltip when the label is cut.
    EXPECT_EQ(plan->toolTip(), app.planLabel);
}

// After a switch of tabs the header, its badge and the breadcrumb name the plan shown: another
// plan by its record, another revision of the payload's plan with the payload's names, and the
// payload's plan again as the payload names it.
TEST(DetachedPlanViewerAppTest, HeaderAndBreadcrumbFollowTheActiveTab)
{
    ViewerPageEnv::Env env;
    // The payload's own plan, a different plan, and a file that stands for another revision of the
    // payload's plan because it is opened with the same plan id.
    const QString first = ViewerPageEnv::twoPagePlan();
    const QString other = ViewerPageEnv::twoPagePlan();
    const QString older = ViewerPageEnv::twoPagePlan();
    const DetachedPlanViewerApp app =
        DetachedPlanViewerApp::fromPayload({{"projectId", ViewerPageEnv::project.toStdString()},
                                            {"projectLabel", "P-7 · Lindenhof"},
                                            {"planId", "plan-101"},
                                            {"planLabel", "A-101 · Grundriss EG · Haus A · EG"},
                                            {"revision", "B"},
                                            {"pdfPath", first.toStdString()}});
    std::unique_ptr<QWidget> root(app.build());
    root->resize(1400, 900);
    root->show();
    auto* page = root->findChild<PlanViewerPage*>();
    ASSERT_NE(page, nullptr);
    PlanViewerSession& session = page->session();
    // The payload's plan loads asynchronously. Waiting for the loaded flag and the active path
    // together keeps the first comparison from reading a half-opened session.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return session.state().loaded && session.document().activePlanPath() == first; }, 5000));

    // Looks the labels up on each call, so it does not rely on widgets staying the same across
    // tabs. A missing badge becomes a text of its own and shows up as an ordinary mismatch.
    const auto shown = [&] {
        auto* badge = root->findChild<QLabel*>(QStringLiteral("pv.detached.revision"));
        return QStringList{root->findChild<QLabel*>(QStringLiteral("pv.detached.subtitle"))->text(),
                           root->findChild<QLabel*>(QStringLiteral("pv.detached.breadcrumb.plan"))->text(),
                           badge ? badge->text() : QStringLiteral("(kein Badge)")};
    };
    EXPECT_EQ(shown(), (QStringList{"P-7 · Lindenhof · A-101 · Grundriss EG · Haus A · EG",
                                    "A-101 · Grundriss EG · Haus A · EG", "REV B"}));

    session.openPdfFromPath(other, QStringLiteral("A-201 · Schnitt A-A"), QStringLiteral("plan-201"),
                            ViewerPageEnv::project, QStringLiteral("D"));
    EXPECT_EQ(shown(), (QStringList{"P-7 · Lindenhof · A-201 · Schnitt A-A", "A-201 · Schnitt A-A", "REV D"}));
    // Number and title are filled into the record only after the first check. When this tab is
    // shown again, its name has to match the two joined by a middle dot.
    arrangeDocument(session).planRecords.find(other)->planNumber = QStringLiteral("A-201");
    arrangeDocument(session).planRecords.find(other)->title = QStringLiteral("Schnitt A-A");

    // Opened under a file name, but its id is the payload's plan-101, so the payload's label is
    // expected. Only the revision comes from this tab.
    session.openPdfFromPath(older, QStringLiteral("A-101_A.pdf"), QStringLiteral("plan-101"), ViewerPageEnv::project,
                            QStringLiteral("A"));
    EXPECT_EQ(shown(), (QStringList{"P-7 · Lindenhof · A-101 · Grundriss EG · Haus A · EG",
                                    "A-101 · Grundriss EG · Haus A · EG", "REV A"}));
    // Tabs keep the order of opening: 0 is the payload's plan, 1 the other plan and 2 the older
    // revision.
    session.activatePdfIndex(1);
    EXPECT_EQ(shown(), (QStringList{"P-7 · Lindenhof · A-201 · Schnitt A-A", "A-201 · Schnitt A-A", "REV D"}));
    session.activatePdfIndex(0);
    EXPECT_EQ(shown(), (QStringList{"P-7 · Lindenhof · A-101 · Grundriss EG · Haus A · EG",
                                    "A-101 · Grundriss EG · Haus A · EG", "REV B"}));
}

/*
 * Builds a whole plan viewer page and checks what its workspace shows: the empty state, the side
 * panels and their rails, the split view and the contents of the right panel. Widgets are found by
 * object name, and state is changed either through the session's controllers or by writing it
 * directly and then calling notify, without which the page would not learn of it. The right panel
 * replaces its content when it rebuilds, and the old widgets go by deferred deletion. The tests
 * therefore deliver those deletions before checking that a widget is gone, and look up the content
 * again instead of keeping a pointer.
 */
#include "planviewer/page/plan_properties_panel.h"
#include "planviewer/page/plan_side_panels.h"
#include "planviewer/page/plan_viewer_workspace_widget.h"

#include "core/data/zarn_database.h"
#include "core/plan/planviewer_state_store.h"
#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_clock.h"
#include "planviewer/controls/measurement_dialogs.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/markups/markup_review_widget.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

using ViewerPageEnv::loadedPage;

// Answers every file question with one path.
class OnePdf : public FileDialogService {
public:
    explicit OnePdf(QString path) : m_path(std::move(path)) {}
    // Only the single-file question gets the path. The directory, save and multi-file questions
    // get an empty answer, as from a cancelled dialog.
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return m_path; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }

private:
    QString m_path;
};

// A missing host is recorded with EXPECT_NE and returned as null, because ASSERT_NE cannot be used
// in a function that returns a value. The name goes into the message, since the failure is
// reported here and not at the caller.
PlanViewerSidePanelHost* host(PlanViewerPage& page, const char* name)
{
    auto* found = page.findChild<PlanViewerSidePanelHost*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QToolButton* edge(PlanViewerPage& page, const char* name)
{
    auto* button = page.findChild<QToolButton*>(QString::fromLatin1(name));
    EXPECT_NE(button, nullptr) << name;
    return button;
}

// isVisibleTo leaves the page's own visibility out of the answer. A widget that does not exist
// counts as not shown, so an expected false holds both for a hidden widget and for one never
// created.
bool shown(PlanViewerPage& page, const char* name)
{
    auto* widget = page.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(&page);
}

// Looked up on each call, because a rebuild puts a new widget in place. The result is null while
// the right panel is hidden.
QWidget* rightContent(PlanViewerPage& page)
{
    return host(page, "pv.rightPanel")->content();
}

} // namespace

TEST(PlanViewerWorkspaceTest, EmptyStateCardOpensAPlan)
{
    ViewerPageEnv::Env env;
    const QString pdf = ViewerPageEnv::twoPagePlan();
    auto page = loadedPage();
    EXPECT_TRUE(shown(*page, "pv.emptyState"));
    EXPECT_FALSE(shown(*page, "pv.workspace"));
    // Without a plan there are no tabs and no status bar.
    EXPECT_FALSE(shown(*page, "pv.documentTabs"));
    EXPECT_FALSE(shown(*page, "pv.statusBar"));

    auto* card = page->findChild<QWidget*>(QStringLiteral("pv.emptyState.card"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width(), 520);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("pv.emptyState.title"))->text(), QStringLiteral("Vuradiduvi"));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("pv.emptyState.line"))->text(),
              QStringLiteral("PDF-Pläne öffnen, kalibrieren, messen und Mengen strukturiert erfassen."));
    auto* open = page->findChild<QPushButton*>(QStringLiteral("pv.emptyState.open"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("PDF-Plan öffnen"));

    // The service is shared by the whole process, so the previous one is kept and put back for the
    // tests that follow.
    const auto before = FileDialogService::instance();
    FileDialogService::setInstance(std::make_shared<OnePdf>(pdf));
    open->click();
    // EXPECT rather than ASSERT: after a timeout the test goes on, and the previous file service
    // is still restored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(*page, "pv.workspace"); }, 5000));
    FileDialogService::setInstance(before);
    EXPECT_EQ(page->session().document().data().openPdfPaths, QStringList{pdf});
    EXPECT_FALSE(shown(*page, "pv.emptyState"));
}

TEST(PlanViewerWorkspaceTest, SidePanelsBecomeRailsAndComeBack)
{
    ViewerPageEnv::Env env;
    auto page = loadedPage(ViewerPageEnv::twoPagePlan());
    PlanViewerSession& session = page->session();

    struct Width {
        int window;
        int left;
        int right;
    };
    // The pairs sit on both sides of the two width steps: 1349 gives 220 and 235, 1350 gives 250
    // and 265, and this holds up to 1649 before 1650 gives 280 and 300. The last pass leaves the
    // page 1650 wide, which the width of 300 at the end of the test depends on.
    for (const Width& w :
         {Width{1349, 220, 235}, Width{1350, 250, 265}, Width{1649, 250, 265}, Width{1650, 280, 300}}) {
        page->resize(w.window, 700);
        EXPECT_EQ(host(*page, "pv.leftPanel")->width(), w.left) << w.window;
        EXPECT_EQ(host(*page, "pv.rightPanel")->width(), w.right) << w.window;
    }
    EXPECT_EQ(edge(*page, "pv.leftPanel.toggle")->toolTip(), QStringLiteral("Pläne & Revisionen ausblenden"));
    EXPECT_EQ(edge(*page, "pv.rightPanel.toggle")->toolTip(), QStringLiteral("Inspector ausblenden"));
    EXPECT_TRUE(shown(*page, "pv.sidebar"));

    edge(*page, "pv.leftPanel.toggle")->click();
    EXPECT_FALSE(session.document().data().leftPanelVisible);
    // A hidden panel keeps a narrow rail instead of vanishing, so its toggle stays within reach.
    EXPECT_EQ(host(*page, "pv.leftPanel")->width(), PlanViewerSidePanelHost::railWidth);
    EXPECT_FALSE(shown(*page, "pv.sidebar"));
    EXPECT_EQ(edge(*page, "pv.leftPanel.toggle")->toolTip(), QStringLiteral("Pläne & Revisionen einblenden"));
    EXPECT_TRUE(session.savePending());
    // The save is still pending at this point, so the spy is in place before wait runs the event
    // loop and the signal arrives.
    QSignalSpy saved(&session, &PlanViewerSession::stateSaved);
    ASSERT_TRUE(saved.wait(3000));
    // Read through a store of its own, so the value comes from the database and not from the
    // session's document.
    EXPECT_EQ(PlanviewerStateStore(ZarnDatabase::instance()).load(session.params().projectId)["leftPanelVisible"],
              false);

    // Focus mode: both are rails; bringing the right one back ends it and leaves the left alone.
    session.navigation().togglePlanFocusMode();
    EXPECT_EQ(host(*page, "pv.rightPanel")->width(), PlanViewerSidePanelHost::railWidth);
    EXPECT_EQ(edge(*page, "pv.rightPanel.toggle")->toolTip(), QStringLiteral("Inspector einblenden"));
    EXPECT_EQ(edge(*page, "pv.rightPanel.toggle")->width(), 22);
    edge(*page, "pv.rightPanel.toggle")->click();
    EXPECT_FALSE(session.document().data().planFocusMode);
    // The full width for a page of 1650, as in the table above.
    EXPECT_EQ(host(*page, "pv.rightPanel")->width(), 300);
    EXPECT_EQ(host(*page, "pv.leftPanel")->width(), PlanViewerSidePanelHost::railWidth);
}

TEST(PlanViewerWorkspaceTest, SplitViewGetsADividerUnlessTheOverlayTakesTheMainArea)
{
    ViewerPageEnv::Env env;
    auto page = loadedPage(ViewerPageEnv::twoPagePlan());
    PlanViewerPageState& state = arrangeState(page->session());
    state.splitViewEnabled = true;
    // The flag was written directly, so the page has to be told before it lays out the second
    // area.
    page->session().notify(PlanChange::view);
    EXPECT_TRUE(shown(*page, "pv.secondaryArea"));
    EXPECT_TRUE(shown(*page, "pv.splitDivider"));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("pv.splitDivider"))->width(), 1);
    // The split view flag stays on. The overlay takes precedence over it, so the second area and
    // its divider go although nobody switched them off.
    state.revisionOverlayEnabled = true;
    page->session().notify(PlanChange::view);
    EXPECT_FALSE(shown(*page, "pv.secondaryArea"));
    EXPECT_FALSE(shown(*page, "pv.splitDivider"));
}

TEST(PlanViewerWorkspaceTest, RightPanelShowsTheReviewOfASelectedMarkupAndSurvivesItsOwnRebuild)
{
    ViewerPageEnv::Env env;
    auto page = loadedPage(ViewerPageEnv::twoPagePlan());
    PlanViewerSession& session = page->session();
    auto* properties = page->findChild<PlanPropertiesPanel*>(QStringLiteral("pv.inspector"));
    EXPECT_EQ(properties->card(), PlanPropertiesPanel::Card::empty);

    PlanMarkup note(QStringLiteral("n1"), *session.document().activePlanPath(), PlanMarkupKind::note,
                    ZarnClock::nowLocal(), QPointF(80, 80), 1);
    // Put into the list past the controllers. The undo further down therefore takes back the
    // status change, while the note itself stays.
    session.document().activeMarkups()->push_back(note);
    arrangeSelection(session).selectedMarkupId = note.id;
    session.notify(PlanChange::selection);
    // A QPointer turns null when its widget is destroyed, which lets the test tell a rebuilt
    // section from one that was kept.
    const QPointer<MarkupReviewSection> first = rightContent(*page)->findChild<MarkupReviewSection*>("review-n1");
    ASSERT_TRUE(first);

    // The section's own change rebuilds the panel from inside its signal.
    emit first->statusChoice()->activated(int(MarkupReviewStatus::open));
    EXPECT_EQ(session.document().activeMarkups()->front().status, MarkupReviewStatus::open);
    // The old section is the sender of the signal still being handled when the panel rebuilds, so
    // it may go only afterwards. No event loop runs in the test body, so its deferred deletion is
    // delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    const auto* second = rightContent(*page)->findChild<MarkupReviewSection*>("review-n1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->statusChoice()->currentIndex(), int(MarkupReviewStatus::open));

    // Undo brings the old status back into a fresh section.
    session.undo();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rightContent(*page)->findChild<MarkupReviewSection*>("review-n1")->statusChoice()->currentIndex(),
              int(MarkupReviewStatus::none));

    // Moving the markup leaves the section (and a reply being typed) in place.
    QWidget* content = rightContent(*page);
    session.document().activeMarkups()->front().start = QPointF(120, 90);
    session.notify(PlanChange::markups);
    // The same pointer means no rebuild took place; a new content widget would have thrown away
    // the text of an unfinished reply.
    EXPECT_EQ(rightContent(*page), content);

    arrangeSelection(session).selectedMarkupId.reset();
    session.notify(PlanChange::selection);
    EXPECT_EQ(properties->card(), PlanPropertiesPanel::Card::empty);
    EXPECT_EQ(rightContent(*page)->findChild<MarkupReviewSection*>("review-n1"), nullptr);
}

TEST(PlanViewerWorkspaceTest, RightPanelShowsAreaExtrasAndRenamesASelectedMeasurement)
{
    ViewerPageEnv::Env env;
    auto page = loadedPage(ViewerPageEnv::twoPagePlan());
    PlanViewerSession& session = page->session();
    session.setTool(PlanTool::area);
    // Draws a square with sides of ten metres, an area of 100 m², which the volume below is worked
    // out from.
    ViewerPageEnv::finishSquare(session, QPointF(50, 50), ViewerPageEnv::tenMetres);
    const QString id = session.document().activeMeasurements()->front()->id;
    arrangeSelection(session).selectedMeasurementId = id;
    session.notify(PlanChange::selection);

    const QPointer<QWidget> extras = rightContent(*page)->findChild<QWidget*>("area-extras");
    ASSERT_TRUE(extras);
    auto* depth = extras->findChild<QLineEdit*>("area-extras-depth");
    // Typed into the focused field: Return is the field's, not the area tool's.
    page->activateWindow();
    depth->setFocus();
    // A window is activated asynchronously, so the focus has to be waited for. Without it the test
    // would not show that the field takes the key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return depth->hasFocus(); }, 2000));
    depth->setText(QStringLiteral("0,25"));
    QTest::keyClick(depth, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(extras);
    const auto* volume = rightContent(*page)->findChild<QLabel*>("area-extras-volume");
    ASSERT_NE(volume, nullptr);
    // 100 m² times a depth of 0.25 m gives 25 m³. The depth was typed with a decimal comma, and
    // the result is written with one too.
    EXPECT_EQ(volume->text(), QStringLiteral("Volumen: 25,00 m³"));

    // Set up before the click, because the click does not return until the modal dialog is closed.
    ViewerPageEnv::whenModal<MeasurementInputDialog>([](MeasurementInputDialog* dialog) {
        // The spaces around the name are there to be trimmed: the measurement and the label both
        // read "Estrich" afterwards.
        dialog->field()->setText(QStringLiteral("  Estrich "));
        dialog->acceptButton()->click();
    });
    rightContent(*page)->findChild<QPushButton*>("pv.inspector.rename")->click();
    EXPECT_EQ(session.selectedMeasurement()->quantityName, QStringLiteral("Estrich"));
    EXPECT_EQ(rightContent(*page)->findChild<QLabel*>("pv.inspector.measurementName")->text(),
              QStringLiteral("Estrich"));

    // A hidden inspector holds nothing; shown again it rebuilds for the selection.
    session.navigation().toggleRightPanel();
    EXPECT_EQ(rightContent(*page), nullptr);
    session.navigation().toggleRightPanel();
    // An assertion, because the next line uses the content and it was null a moment ago.
    ASSERT_NE(rightContent(*page), nullptr);
    EXPECT_NE(rightContent(*page)->findChild<QWidget*>("area-extras"), nullptr);
}

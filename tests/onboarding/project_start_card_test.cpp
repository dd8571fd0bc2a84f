/*
 * Tests the project start card with two kinds of backing. The first tests hand it a source that
 * keeps the load callbacks, so that a test decides when and in which order loads end; the last one
 * runs against the test database and reopens it between two cards. Inputs go in through setInputs,
 * answers come back through the kept callbacks, and the results are read from widgets found by
 * object name, from their dynamic properties and from the geometry. Layout has to be brought up to
 * date before positions are checked, which the host does after each answer.
 */
#include "onboarding/project_start_card.h"

#include "core/data/workspace/workspace_repository.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Answers only when the test says so, in the order it chooses.
class ManualStartSource : public ProjectStartSource {
public:
    // One load still to be answered. Entries are never taken out, so an index is the number of the
    // load, counted from 0, and the list's size tells how many loads the card has asked for.
    struct Pending {
        QString projectId;
        Done done;
        Failed failed;
    };
    void load(QObject*, const QString& projectId, bool, bool, Done done, Failed failed) override
    {
        // The receiver object and both flags are ignored. Whoever calls a kept callback must
        // therefore make sure that the card is still alive.
        pending.append({projectId, std::move(done), std::move(failed)});
    }
    // Records the order and value of each write without answering, so a test sees at once what the
    // card wanted to store.
    void storeHidden(QObject*, const QString& projectId, bool hidden) override { stored.append({projectId, hidden}); }

    QList<Pending> pending;
    QList<std::pair<QString, bool>> stored;
};

ProjectStartStatus statusWith(const QList<ProjectStartStep>& done, const QMap<ProjectStartStep, QString>& details = {})
{
    ProjectStartStatus status;
    // Each step gets an entry, true or false, so the status never lacks a step.
    for (ProjectStartStep step : allProjectStartSteps())
        status.done[step] = done.contains(step);
    status.details = details;
    return status;
}

// Six of the seven steps, which leaves issue as the single open one.
const QList<ProjectStartStep> allButIssue = {ProjectStartStep::company, ProjectStartStep::project,
                                             ProjectStartStep::plans,   ProjectStartStep::scale,
                                             ProjectStartStep::rooms,   ProjectStartStep::lv};

// The card over a window with a marker below it, as the dashboard places it.
struct CardHost {
    // Declared first because the column is built on its address. The layout gives it the widgets
    // as children, and it deletes them with itself.
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
    QWidget* below = new QWidget;
    std::shared_ptr<ManualStartSource> source = std::make_shared<ManualStartSource>();
    ProjectStartCard* card = nullptr;
    QList<ProjectStartStep> chosen;

    explicit CardHost(const QString& projectId = QStringLiteral("p-1"))
    {
        // Without margins and spacing the marker's y is exactly the room the card takes: 0 means
        // that neither the card nor a gap is left.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        card = new ProjectStartCard(inputs(projectId), source, &window);
        column->addWidget(card);
        below->setFixedHeight(20);
        column->addWidget(below);
        column->addStretch(1);
        window.resize(1000, 700);
        window.show();
    }
    ProjectStartCardInputs inputs(const QString& projectId, int refreshKey = 0)
    {
        ProjectStartCardInputs in;
        in.projectId = projectId;
        in.projectLabel = QStringLiteral("P-1 · Wohnhaus");
        // Captures this host, so a host must stay where it was built as long as its card can
        // report a step.
        in.onStep = [this](ProjectStartStep step) { chosen.append(step); };
        in.refreshKey = refreshKey;
        return in;
    }
    // Answers the load of that index on the spot, in the caller's stack, and then settles the
    // layout. An index may be answered after a later one, which is how an overtaken load is
    // played.
    void answer(int index, const ProjectStartStatus& status, bool hidden = false)
    {
        source->pending.at(index).done({hidden, status});
        layOut();
    }
    void layOut()
    {
        // Activating applies a pending layout now; the event round then delivers what was posted
        // meanwhile. Without both, y and visibility could still be those from before the change.
        window.layout()->activate();
        QCoreApplication::processEvents();
    }
    template <class T = QWidget> T* find(const QString& name) const { return window.findChild<T*>(name); }
    QWidget* tile(ProjectStartStep step) const { return find(QStringLiteral("projectStart.step.") + name(step)); }
};

TEST(ProjectStartCard, TakesNoRoomWhenAllDoneAndShowsTheOneOpenStep)
{
    CardHost host;
    ASSERT_EQ(host.source->pending.size(), 1);
    host.layOut();
    EXPECT_FALSE(host.card->isVisible()) << "nothing before the first load";
    EXPECT_EQ(host.below->y(), 0);

    host.answer(0, statusWith(allProjectStartSteps()));
    EXPECT_FALSE(host.card->isVisible());
    EXPECT_EQ(host.below->y(), 0) << "no card and no gap";

    // The project stays the same; the changed refresh key alone, from 0 to 1, asks for the second
    // load.
    host.card->setInputs(host.inputs(QStringLiteral("p-1"), 1));
    ASSERT_EQ(host.source->pending.size(), 2);
    host.answer(1, statusWith(allButIssue));
    ASSERT_TRUE(host.card->isVisible());
    auto* next = host.find<QPushButton>(QStringLiteral("projectStart.next"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->property("fullText").toString(), QStringLiteral("Weiter: Ersten Mangel erfassen"));
    EXPECT_EQ(host.find<QLabel>(QStringLiteral("projectStart.progress"))->text(),
              QStringLiteral("P-1 · Wohnhaus · 6 von 7 Schritten erledigt"));
    QWidget* form = host.find(QStringLiteral("projectStart.card"));
    ASSERT_NE(form, nullptr);
    // QRect::bottom() is the last row inside, so a form 100 high at y 0 has bottom 99 and the
    // marker belongs at 100 plus the gap. The form's geometry is relative to its parent and
    // compares with the marker's y only because the card sits at the top of the window.
    EXPECT_EQ(host.below->y(), form->geometry().bottom() + 1 + ProjectStartCard::gap);

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(host.chosen, QList<ProjectStartStep>{ProjectStartStep::issue});
}

TEST(ProjectStartCard, NextIsTheFirstOpenStepAndDoneTilesKeepTheirDetail)
{
    CardHost host;
    // Only two of the done steps get a detail, so that the done steps without one show their
    // fallback text.
    const QMap<ProjectStartStep, QString> details = {
        {ProjectStartStep::plans, QStringLiteral("2 Pläne")},
        {ProjectStartStep::scale, QStringLiteral("Maßstab bei 2 Plänen aus dem Plankopf")},
    };
    // The project step is open although later ones are done.
    host.answer(0, statusWith({ProjectStartStep::company, ProjectStartStep::plans, ProjectStartStep::scale,
                               ProjectStartStep::issue},
                              details));
    EXPECT_EQ(host.find<QPushButton>(QStringLiteral("projectStart.next"))->property("fullText").toString(),
              QStringLiteral("Weiter: Projektdaten ergänzen"));
    struct Case {
        ProjectStartStep step;
        bool done;
        bool next;
        QString text;
    };
    // A tile's text has three sources: the detail of a done step, "Erledigt" for a done step
    // without a detail, and the hint for an open one. Rooms is open as well but not marked as
    // next, since the project step comes before it.
    const Case cases[] = {
        {ProjectStartStep::company, true, false, QStringLiteral("Erledigt")},
        {ProjectStartStep::project, false, true, hint(ProjectStartStep::project)},
        {ProjectStartStep::plans, true, false, QStringLiteral("2 Pläne")},
        {ProjectStartStep::scale, true, false, QStringLiteral("Maßstab bei 2 Plänen aus dem Plankopf")},
        {ProjectStartStep::rooms, false, false, hint(ProjectStartStep::rooms)},
        {ProjectStartStep::issue, true, false, QStringLiteral("Erledigt")},
    };
    for (const Case& c : cases) {
        QWidget* tile = host.tile(c.step);
        ASSERT_NE(tile, nullptr) << name(c.step).toStdString();
        EXPECT_EQ(tile->property("done").toBool(), c.done) << name(c.step).toStdString();
        EXPECT_EQ(tile->property("next").toBool(), c.next) << name(c.step).toStdString();
        EXPECT_EQ(tile->property("text").toString(), c.text) << name(c.step).toStdString();
    }
    // A done tile still leads to its place.
    QTest::mouseClick(host.tile(ProjectStartStep::plans), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(host.chosen, QList<ProjectStartStep>{ProjectStartStep::plans});

    // A calibration's detail on a fresh load.
    host.card->setInputs(host.inputs(QStringLiteral("p-1"), 1));
    host.answer(
        1, statusWith({ProjectStartStep::scale}, {{ProjectStartStep::scale, QStringLiteral("Kalibriert auf 1 Plan")}}));
    EXPECT_EQ(host.tile(ProjectStartStep::scale)->property("text").toString(), QStringLiteral("Kalibriert auf 1 Plan"));
    // The new answer has only scale done, so the mark moves back from project to company.
    EXPECT_TRUE(host.tile(ProjectStartStep::company)->property("next").toBool());
}

TEST(ProjectStartCard, GridColumnsFollowTheWidth)
{
    QWidget window;
    QList<QWidget*> tiles;
    for (int i = 0; i < ProjectStartCard::stepCount; ++i)
        tiles.append(new QWidget);
    auto* grid = new ProjectStartGrid(tiles, &window);
    window.resize(1500, 600);
    window.show();
    // A column needs 230 pixels, with the gaps left out of the count: 459 still gives one column
    // and 460 gives two. At 1400 there would be room for six, but four is the limit.
    const std::pair<int, int> cases[] = {{229, 1}, {230, 1}, {459, 1}, {460, 2}, {920, 4}, {1400, 4}};
    for (const auto& [width, columns] : cases) {
        // No layout manages the grid here, so the test gives it the height it asks for at this
        // width.
        grid->resize(width, grid->heightForWidth(width));
        EXPECT_EQ(grid->columns(), columns) << width;
        // Counts the columns from where the tiles really are, as a check on what columns() claims.
        QSet<int> lefts;
        for (QWidget* tile : tiles)
            lefts.insert(tile->x());
        EXPECT_EQ(lefts.size(), columns) << width;
        // The gaps of 8 come off before dividing: 460 in two columns gives (460 - 8) / 2 = 226,
        // and 920 in four gives (920 - 24) / 4 = 224.
        const int tileWidth = (width - 8 * (columns - 1)) / columns;
        EXPECT_EQ(tiles.first()->width(), tileWidth) << width;
        // Rounds up so that a partly filled last row counts. Seven tiles in four columns make (7 +
        // 3) / 4 = 2 rows, which end at 2 * 74 + 8 = 156.
        const int rows = (ProjectStartCard::stepCount + columns - 1) / columns;
        EXPECT_EQ(tiles.last()->geometry().bottom() + 1, rows * 74 + (rows - 1) * 8) << width;
    }
}

TEST(ProjectStartCard, OnlyTheNewestLoadChangesTheCard)
{
    CardHost host;
    host.answer(0, statusWith({ProjectStartStep::company}));
    // Two reloads in a row leave loads 1 and 2 waiting. They are answered below in reverse, with
    // two done steps and then with none, so a card that took each answer as it came would end at
    // 0.
    host.card->setInputs(host.inputs(QStringLiteral("p-1"), 1));
    host.card->setInputs(host.inputs(QStringLiteral("p-1"), 2));
    ASSERT_EQ(host.source->pending.size(), 3);
    EXPECT_EQ(host.card->status()->doneCount(), 1) << "the last status stays until a reload is back";
    EXPECT_TRUE(host.card->isVisible());

    host.answer(2, statusWith({ProjectStartStep::company, ProjectStartStep::project}));
    host.answer(1, statusWith({}));
    EXPECT_EQ(host.card->status()->doneCount(), 2) << "the older answer came last and is dropped";

    // A label alone loads nothing.
    ProjectStartCardInputs renamed = host.inputs(QStringLiteral("p-1"), 2);
    renamed.projectLabel = QStringLiteral("P-1 · Neu");
    host.card->setInputs(renamed);
    EXPECT_EQ(host.source->pending.size(), 3);
    // The new label appears together with the status already held, without waiting for an answer.
    EXPECT_TRUE(host.find<QLabel>(QStringLiteral("projectStart.progress"))->text().startsWith("P-1 · Neu · 2 von 7"));

    // A failing load leaves the card empty.
    host.card->setInputs(host.inputs(QStringLiteral("p-2"), 2));
    // Here the refresh key stays at 2; the other project id is what asks for the load.
    ASSERT_EQ(host.source->pending.size(), 4);
    // The status of the project before must not stay on show for this one, so the failure has to
    // clear it.
    host.source->pending.at(3).failed(std::make_exception_ptr(std::runtime_error("Datenbank gesperrt")));
    host.layOut();
    EXPECT_FALSE(host.card->status().has_value());
    EXPECT_FALSE(host.card->isVisible());
    EXPECT_EQ(host.below->y(), 0);
}

TEST(ProjectStartCard, FoldingShowsOneLineAndStoresAtOnce)
{
    CardHost host;
    host.answer(0, statusWith({ProjectStartStep::company, ProjectStartStep::project, ProjectStartStep::plans}));
    QTest::mouseClick(host.find<QToolButton>(QStringLiteral("projectStart.hide")), Qt::LeftButton);
    host.layOut();
    // The fold is written without another load being answered: the click alone leads to the call.
    ASSERT_EQ(host.source->stored.size(), 1);
    EXPECT_EQ(host.source->stored.first(), std::make_pair(QStringLiteral("p-1"), true));
    EXPECT_EQ(host.find(QStringLiteral("projectStart.card")), nullptr);
    ASSERT_NE(host.find(QStringLiteral("projectStart.collapsed")), nullptr);
    EXPECT_EQ(host.find<QLabel>(QStringLiteral("projectStart.collapsedText"))->text(),
              QStringLiteral("Projektstart: 3 von 7 erledigt · nächster Schritt: Maßstab festlegen"));
    auto* show = host.find<QPushButton>(QStringLiteral("projectStart.show"));
    // Keyboard focus needs an active window, which not every platform grants. Without one the
    // focus part is left out and the rest of the test still counts.
    const bool active = QTest::qWaitForWindowActive(&host.window);
    if (active)
        show->setFocus();
    QTest::mouseClick(show, Qt::LeftButton);
    host.layOut();
    EXPECT_EQ(host.source->stored.last(), std::make_pair(QStringLiteral("p-1"), false));
    EXPECT_NE(host.find(QStringLiteral("projectStart.card")), nullptr);
    // The focus stays on the card instead of wandering down the page.
    if (active) {
        EXPECT_EQ(QApplication::focusWidget(), host.find(QStringLiteral("projectStart.hide")));
    }
}

class ProjectStartCardStore : public ZarnDatabaseFixture {
protected:
    // A card over the database for the project, once its first load is back.
    std::unique_ptr<QWidget> shownCard(const QString& projectId)
    {
        // The window owns the column and the card, so dropping the returned pointer takes the card
        // down too.
        auto window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        ProjectStartCardInputs inputs;
        inputs.projectId = projectId;
        inputs.projectLabel = projectId;
        auto* card = new ProjectStartCard(inputs, nullptr, window.get());
        column->addWidget(card);
        window->resize(1000, 600);
        window->show();
        // The connection is made after the card is built, so the signal must come later, from the
        // event loop that the wait below keeps running.
        bool settled = false;
        QObject::connect(card, &ProjectStartCard::settled, [&settled] { settled = true; });
        EXPECT_TRUE(ZarnSettle::until([&] { return settled; }));
        return window;
    }
    // Reads the setting past the card, straight from the repository. An empty result means that
    // nothing was ever written for the project, which is different from a stored "0".
    static std::optional<QString> stored(const QString& projectId)
    {
        return WorkspaceRepository(service()).readAppSetting(QStringLiteral("project_start.hidden.") + projectId);
    }
};

TEST_F(ProjectStartCardStore, FoldingHoldsPerProjectAcrossARestart)
{
    ZarnTestDatabase::insertProject(QStringLiteral("p-1"));
    ZarnTestDatabase::insertProject(QStringLiteral("p-2"));
    {
        // The inner scope destroys the card before the service is reset, so no card from the first
        // run is alive when the database is opened anew.
        std::unique_ptr<QWidget> window = shownCard(QStringLiteral("p-1"));
        ASSERT_NE(window->findChild<QWidget*>(QStringLiteral("projectStart.card")), nullptr);
        QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("projectStart.hide")), Qt::LeftButton);
        // The click only starts the write; the setting may be read once the background work has
        // come to rest.
        ZarnAsync::waitForIdle();
        EXPECT_EQ(stored(QStringLiteral("p-1")), QStringLiteral("1"));
    }
    // The next start opens the database anew.
    service().resetForTests();
    {
        std::unique_ptr<QWidget> window = shownCard(QStringLiteral("p-1"));
        ASSERT_NE(window->findChild<QWidget*>(QStringLiteral("projectStart.collapsed")), nullptr);
        EXPECT_TRUE(
            window->findChild<QLabel*>(QStringLiteral("projectStart.collapsedText"))
                ->text()
                .startsWith(QStringLiteral("Projektstart: 0 von 7 erledigt · nächster Schritt: Firma eintragen")));
        std::unique_ptr<QWidget> other = shownCard(QStringLiteral("p-2"));
        EXPECT_NE(other->findChild<QWidget*>(QStringLiteral("projectStart.card")), nullptr) << "only p-1 is folded";

        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("projectStart.show")), Qt::LeftButton);
        ZarnAsync::waitForIdle();
        // Unfolding stores "0" instead of removing the entry. The second project was shown but
        // never folded, so it has no entry at all.
        EXPECT_EQ(stored(QStringLiteral("p-1")), QStringLiteral("0"));
        EXPECT_FALSE(stored(QStringLiteral("p-2")).has_value());
    }
}

} // namespace

/*
 * Operates the question panel as a user would, with keys and clicks, and reads the outcome from
 * child widgets found by object name. The first test hands the panel its items directly and checks
 * headlines, chips and lines; the second opens it from a shell whose database holds a defect and
 * follows a click through to the issue's dialog. Object names and German texts are part of what is
 * checked, so renaming either fails here.
 */
#include "assistant/project_ask_panel.h"
#include "core/assistant/project_ask_items.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "modules.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The id also serves as the number. Fields not passed in keep their defaults, and the tests fill
// them in where a line has to show them.
AskItem panelItem(AskKind kind, const QString& id, const QString& title, bool open, std::optional<QDate> start,
                  std::optional<QDate> end)
{
    AskItem item;
    item.kind = kind;
    item.id = id;
    item.number = id;
    item.title = title;
    item.open = open;
    item.start = start;
    item.end = end;
    return item;
}

// A missing label yields a marker with its name, so the comparison fails readably instead of
// dereferencing null.
QString labelText(QWidget& root, const QString& name)
{
    auto* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<keine %1>").arg(name);
}

// Keys have the form ask.item, kind, id, for example "ask.item.task.A-0001". The detail is taken
// from the label's tool tip, not from its text.
QString lineDetailOf(QWidget& root, const QString& key)
{
    QWidget* line = root.findChild<QWidget*>(key);
    if (!line)
        return QStringLiteral("<keine Zeile %1>").arg(key);
    return line->findChild<QLabel*>(QStringLiteral("ask.line.detail"))->toolTip();
}

} // namespace

TEST(ProjectAskPanel, ChipsWhileBlankThenTheAnswerOnEveryKeystroke)
{
    // Task and defect are dated relative to today: three days ago makes the task overdue on
    // whatever day this runs, and in five days keeps the defect in time. The schedule item has
    // fixed dates because its line is compared literally.
    const QDate today = ZarnClock::today();
    AskItem task = panelItem(AskKind::task, "A-0001", "Fugen schließen", true, today.addDays(-3), today.addDays(-3));
    AskItem defect = panelItem(AskKind::defect, "M-0001", "Riss im Estrich", true, today.addDays(5), today.addDays(5));
    defect.status = QStringLiteral("Offen");
    defect.company = QStringLiteral("Bauer Bodenbau");
    defect.house = QStringLiteral("C");
    defect.level = QStringLiteral("EG");
    const AskItem schedule =
        panelItem(AskKind::schedule, "V-010", "Estrich verlegen", true, QDate(2026, 6, 1), QDate(2026, 6, 12));
    // Stays empty until the panel calls back. Declared before the panel, it outlives the callback
    // that refers to it.
    std::optional<AskItem> opened;
    ProjectAskPanel panel(
        {task, defect, schedule}, [&](const AskItem& item) { opened = item; }, QString(),
        QStringLiteral("2024-017 · Lindenhof"));
    panel.show();
    // Focus and visibility are only meaningful once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    auto* input = panel.findChild<QLineEdit*>("ask.input");
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->hasFocus());
    // Page 0 holds the example chips, page 1 the answer.
    auto* body = panel.findChild<QStackedWidget*>();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(panel.findChild<QPushButton*>(QStringLiteral("ask.example.%1").arg(i))->isVisible()) << i;
    EXPECT_FALSE(panel.findChild<QLabel*>("ask.headline")->isVisible());

    // "Fugz" matches nothing; one backspace and "en" make it "Fugen", which finds the task. Enter
    // is never pressed, so the headline has to follow the typing.
    QTest::keyClicks(input, "Fugz");
    EXPECT_EQ(body->currentIndex(), 1);
    EXPECT_EQ(labelText(panel, "ask.headline"), "Dazu habe ich in den Projektdaten nichts gefunden zu „Fugz“.");
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClicks(input, "en");
    EXPECT_EQ(labelText(panel, "ask.headline"), "1 Aufgabe zu „Fugen“ – davon 1 überfällig.");
    QWidget* overdueLine = panel.findChild<QWidget*>("ask.item.task.A-0001");
    ASSERT_TRUE(overdueLine);
    EXPECT_TRUE(overdueLine->findChild<QLabel*>("ask.line.overdue")) << "the badge of an overdue open task";

    // "Leeren" empties the question and brings the chips back.
    QAction* clear = panel.findChild<QAction*>("ask.clear");
    // The action is only visible while there is a question, as the check after trigger() confirms.
    ASSERT_TRUE(clear && clear->isVisible());
    EXPECT_EQ(clear->toolTip(), "Leeren");
    clear->trigger();
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_EQ(body->currentIndex(), 0);
    EXPECT_FALSE(clear->isVisible());

    // A chip asks its question; the lines show dates by kind.
    QTest::mouseClick(panel.findChild<QPushButton*>("ask.example.0"), Qt::LeftButton);
    EXPECT_EQ(input->text(), "Offene Mängel");
    // The overdue task is open as well but is not counted, since this question asks for defects
    // only.
    EXPECT_EQ(labelText(panel, "ask.headline"), "1 offener Mangel.");
    EXPECT_EQ(lineDetailOf(panel, "ask.item.defect.M-0001"),
              "Mangel · Offen · Frist " + today.addDays(5).toString("dd.MM.yyyy") + " · Bauer Bodenbau · Haus C · EG");
    EXPECT_FALSE(panel.findChild<QWidget*>("ask.item.defect.M-0001")->findChild<QLabel*>("ask.line.overdue"));
    input->setText("Estrich verlegen");
    // Start and end differ, so a range is shown. Status, company and place are empty on this item
    // and leave no separators behind.
    EXPECT_EQ(lineDetailOf(panel, "ask.item.schedule.V-010"), "Vorgang · 01.06.2026 – 12.06.2026");

    // A click on a line closes the panel before the item is opened.
    QWidget* line = panel.findChild<QWidget*>("ask.item.schedule.V-010");
    ASSERT_TRUE(line);
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, "V-010");
    EXPECT_FALSE(panel.isVisible());
}

TEST(ProjectAskPanel, ADefectsLineClosesThePanelThenItsModuleOpensTheIssue)
{
    ShellTest::freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    QWidget shell;
    shell.resize(1024, 700);
    state.setShellWidget(&shell);
    shell.show();
    NewProjectIssue defect;
    defect.projectId = state.activeProjectId;
    defect.kind = ProjectIssueKind::defect;
    defect.title = QStringLiteral("Riss in Wand");
    // The id comes from the repository and is needed below to find the defect's line by name.
    const QString id = ProjectIssueRepository(ZarnDatabase::instance()).create(defect).id;

    ProjectAskPanel::openProjectAsk(state, QStringLiteral(" Offene Mängel "));
    ProjectAskPanel* panel = nullptr;
    // The panel is modal and appears only once events are processed, so the test waits for it
    // instead of looking once.
    ASSERT_TRUE(
        ShellTest::settle([&] { return (panel = qobject_cast<ProjectAskPanel*>(QApplication::activeModalWidget())); }));
    EXPECT_EQ(panel->question(), "Offene Mängel");
    EXPECT_LE(panel->width(), 860);
    // The shell is 700 pixels high, and 700 - 2 * 40 = 620.
    EXPECT_LE(panel->height(), 620) << "inside the window, 40 pixels above and below";
    // The panel may be hidden or already deleted after the click. QPointer turns null on deletion,
    // so both can be tested without touching a dead widget.
    QPointer<ProjectAskPanel> alive(panel);
    QWidget* line = panel->findChild<QWidget*>("ask.item.defect." + id);
    ASSERT_TRUE(line);
    // Reset so that the 5 expected below can only come from the click.
    state.moduleIndex = 0;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(!alive || !alive->isVisible()) << "closed before the issue opens";
    QWidget* dialog = nullptr;
    ASSERT_TRUE(ShellTest::settle([&] {
        dialog = QApplication::activeModalWidget();
        return dialog && dialog->objectName() == "issue.dialog";
    }));
    EXPECT_EQ(state.moduleIndex, 5);
    // The dialog is still open and modal; it has to go before the shell and the state are
    // destroyed.
    delete dialog;
}

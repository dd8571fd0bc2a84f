/*
 * Renders single issue rows into an image to probe their pixels and hit regions, and drives the
 * whole list in a shown window to check menus, dialogs, editors and signals. Rows come from small
 * builders with fixed dates, so the results do not depend on the clock. View tests address a row
 * part by a key such as "issue.menu.M-0001", press or click it, then read the signal that follows.
 * The view reports a wish and the test, acting as its owner, passes new rows back through setRows.
 * The theme context is shared by the whole process, so a test that replaces the theme has to clear
 * it again.
 */
#include "shell/issues/issue_center_logic.h"
#include "shell/issues/issue_center_view.h"
#include "shell/issues/issue_row_painter.h"
#include "shell/issues/shell_issues.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_status.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// Handed to both the painter's style and the view, so "today", "yesterday" and "in 8 days" stay
// true whenever the tests run.
const QDate today(2025, 3, 10);
constexpr int rowWidth = 1500;

// One number yields the names the tests use: 1 gives the id "issue-1", the display id "M-0001" in
// part keys and the selection key ":issue-1" in signals. Status, deadlines, person and locations
// stay at their defaults; tests that need them set them.
ProjectIssue defect(int number, const QString& title = QStringLiteral("Riss in der Wand"))
{
    ProjectIssue issue;
    issue.id = QStringLiteral("issue-%1").arg(number);
    issue.projectId = QStringLiteral("p1");
    issue.kind = ProjectIssueKind::defect;
    issue.number = number;
    issue.title = title;
    issue.description = QStringLiteral("Putz gerissen");
    // A fixed time makes two issues built from the same arguments equal, which the tests that
    // count changed rows depend on.
    issue.updatedAt = ZarnDateTime::utc(2025, 3, 1, 8);
    return issue;
}

IssueCenterRow rowOf(const ProjectIssue& issue)
{
    IssueCenterRow row;
    // The row is identified by the selection key, not by the bare issue id. Most signals carry
    // this key, while expandToggled carries the issue's own id.
    row.id = ShellIssues::issueSelectionKey(issue);
    // The row gets its own copy, so later changes to the caller's issue do not reach it.
    row.issue = std::make_shared<const ProjectIssue>(issue);
    row.kindColor = IssueCenterLogic::defectColor;
    return row;
}

// A row's own copy of its issue, to change before the row is shown.
ProjectIssue& edit(IssueCenterRow& row)
{
    // Replaces the shared issue instead of changing it in place, so copies of the row made earlier
    // keep the old values. Each call makes a new copy; use the returned reference before the next
    // call on the same row, which may free the object behind it.
    auto copy = std::make_shared<ProjectIssue>(*row.issue);
    row.issue = copy;
    return *copy;
}

IssueRowStyle style()
{
    return IssueRowStyle::current(today);
}

// ---- painter --------------------------------------------------------------------

struct Painted {
    // Filled once in the constructor with the same box, row and style as the regions, so a
    // region's rectangle can be used directly to look up pixels.
    QImage image;
    QRectF box;
    QList<IssueRowRegion> regions;

    explicit Painted(const IssueCenterRow& row)
    {
        const IssueRowStyle s = style();
        // The height has to come from the painter for this same width and style, because the row's
        // text decides how tall it gets.
        box = QRectF(0, 0, rowWidth, IssueRowPainter::heightFor(rowWidth, row, s));
        image = QImage(box.size().toSize(), QImage::Format_ARGB32);
        // A loud colour that no expectation uses, so a spot the painter leaves bare cannot pass as
        // a painted one.
        image.fill(Qt::magenta);
        QPainter p(&image);
        IssueRowPainter::paint(p, box, row, s);
        regions = IssueRowPainter::hitRegions(box, row, s);
    }
    // Finds the first region with this part name; nullopt means the row does not offer the part,
    // which several tests check for.
    std::optional<QRectF> region(const QString& part) const
    {
        for (const IssueRowRegion& r : regions)
            if (r.part == part)
                return r.rect;
        return std::nullopt;
    }
    // Rounds to the nearest pixel. QRectF::right() is x plus width, so for a 1500 wide box right()
    // - 1 is 1499, the last pixel column.
    QColor at(double x, double y) const { return image.pixelColor(QPointF(x, y).toPoint()); }
    // How many pixels of `rect` are within a few steps of `color` (the cores of the glyph strokes).
    int countNear(const QRectF& rect, const QColor& color) const
    {
        int count = 0;
        // Grown outwards to whole pixels, then clipped to the image. QRect's right() and bottom()
        // are inclusive, hence the <= in the loops; an empty intersection counts zero.
        const QRect r = rect.toAlignedRect().intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each channel may differ by 6, so for a red of 0x24 (36) the values 30 to 42
                // match. Antialiased edges blended with the background mostly fall outside that.
                if (std::abs(c.red() - color.red()) <= 6 && std::abs(c.green() - color.green()) <= 6 &&
                    std::abs(c.blue() - color.blue()) <= 6)
                    ++count;
            }
        return count;
    }
};

// Tighter than countNear because it compares flat fills and borders, where a difference of 2 per
// channel leaves room for rounding. Alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

TEST(IssueRowPainter, DoneRowHasTheGreenBoxStripeAndBadge)
{
    ProjectIssue issue = defect(1);
    issue.status = ProjectIssueStatus::done;
    const Painted done{rowOf(issue)};
    // Also used for the open and the selected row below, whose texts are the same as this one's.
    const double middle = done.box.center().y();
    // Between the menu and the right edge the box shows its fill; its border runs along the edge.
    EXPECT_TRUE(near(done.at(done.box.right() - 6, middle), QColor(0xF3, 0xFA, 0xF6)));
    EXPECT_TRUE(near(done.at(done.box.right() - 1, middle), QColor(0xCB, 0xE8, 0xD6)));
    // Two pixels in from the left lies the status stripe: success tone for a done issue, critical
    // tone for the open one below.
    EXPECT_TRUE(near(done.at(2, middle), ZarnToneColor::color(ZarnTone::success).toQColor()));
    // The badge's icon in the darker done green.
    EXPECT_GT(done.countNear(*done.region("badge"), QColor(0x24, 0x84, 0x52)), 0);
    EXPECT_FALSE(done.region("done")) << "a done issue has no \"Erledigt setzen\"";

    const Painted open{rowOf(defect(2))};
    EXPECT_TRUE(near(open.at(open.box.right() - 6, middle), zarn().surface.toQColor()));
    EXPECT_TRUE(near(open.at(2, middle), ZarnToneColor::color(ZarnTone::critical).toQColor()));
    EXPECT_TRUE(open.region("done"));

    IssueCenterRow selected = rowOf(defect(3));
    selected.selected = true;
    const Painted ticked{selected};
    // Selection shows in the border: the last pixel column takes the row's kind colour instead of
    // the usual border colour.
    EXPECT_TRUE(near(ticked.at(ticked.box.right() - 1, middle), IssueCenterLogic::defectColor));
}

// Each deadline state has its own ink. A case passes when its ink appears in the first deadline's
// cell and none of the other four inks does.
TEST(IssueRowPainter, DeadlineInkFollowsTheCalendarDay)
{
    const QColor muted = zarn().textMuted.toQColor();
    struct Case {
        const char* name;
        std::optional<ZarnDateTime> due;
        ProjectIssueStatus status;
        QColor ink;
    };
    // Measured from 10 March: the same day is amber, the 9th is red, the 18th is blue. A closed
    // issue is green although 1 March has passed, so the status outranks the date, and no date at
    // all gives the muted text colour.
    const Case cases[] = {
        {"today", ZarnDateTime::local(2025, 3, 10), ProjectIssueStatus::open, QColor(0xE3, 0x8B, 0x19)},
        {"yesterday", ZarnDateTime::local(2025, 3, 9), ProjectIssueStatus::open, QColor(0xD9, 0x4A, 0x4A)},
        {"in 8 days", ZarnDateTime::local(2025, 3, 18), ProjectIssueStatus::inProgress, QColor(0x19, 0x76, 0xD2)},
        {"done, overdue", ZarnDateTime::local(2025, 3, 1), ProjectIssueStatus::closed, QColor(0x27, 0x94, 0x5B)},
        {"none", std::nullopt, ProjectIssueStatus::open, muted},
    };
    const QColor all[] = {QColor(0xE3, 0x8B, 0x19), QColor(0xD9, 0x4A, 0x4A), QColor(0x19, 0x76, 0xD2),
                          QColor(0x27, 0x94, 0x5B), muted};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectIssue issue = defect(4);
        issue.dueAt = c.due;
        issue.status = c.status;
        const Painted painted{rowOf(issue)};
        // Counting stays inside this one cell, because the badge, the stripe and the other
        // deadlines may use similar colours elsewhere in the row.
        const QRectF h = *painted.region("deadlineH");
        EXPECT_GT(painted.countNear(h, c.ink), 3);
        for (const QColor& other : all) {
            // The case's own ink is part of the list and has to be skipped, or the zero check
            // would contradict the count above.
            if (other != c.ink) {
                EXPECT_EQ(painted.countNear(h, other), 0) << other.name().toStdString();
            }
        }
    }
}

// Checks both sides of the limit: 70 characters give no button, 71 give one.
TEST(IssueRowPainter, ExpandButtonOnlyAboveSeventyCharacters)
{
    IssueCenterRow row = rowOf(defect(5));
    edit(row).description = QString(70, QLatin1Char('x'));
    EXPECT_FALSE(Painted{row}.region("expand"));

    edit(row).description = QString(71, QLatin1Char('x'));
    // The box height of 100 is arbitrary here, since just the presence of the part and its tooltip
    // are read.
    const QList<IssueRowRegion> collapsed = IssueRowPainter::hitRegions(QRectF(0, 0, rowWidth, 100), row, style());
    const auto expand = std::find_if(collapsed.begin(), collapsed.end(),
                                     [](const IssueRowRegion& r) { return r.part == QLatin1String("expand"); });
    // Stops the test before the iterator is dereferenced at the end of the list.
    ASSERT_NE(expand, collapsed.end());
    EXPECT_EQ(expand->tooltip, QStringLiteral("Beschreibung aufklappen"));

    // Expanded, a long description takes up to four lines and the button closes it again.
    edit(row).description = QString(60, QLatin1Char('w')).append(QStringLiteral(" ")).repeated(12);
    // Taken before the expanded flag is set, as the baseline. The text is 61 characters repeated
    // 12 times, 732 in all, enough to fill the four lines allowed.
    const double collapsedHeight = IssueRowPainter::heightFor(rowWidth, row, style());
    row.expanded = true;
    const double expandedHeight = IssueRowPainter::heightFor(rowWidth, row, style());
    const double line = style().fonts.cellLine;
    // Growing from one line to four adds three line heights; the tolerance of one pixel covers
    // rounding.
    EXPECT_NEAR(expandedHeight - collapsedHeight, 3 * line, 1.0);
    for (const IssueRowRegion& r : IssueRowPainter::hitRegions(QRectF(0, 0, rowWidth, 100), row, style())) {
        if (r.part == QLatin1String("expand")) {
            EXPECT_EQ(r.tooltip, QStringLiteral("Beschreibung einklappen"));
        }
    }
}

// Fixed columns keep their widths and the flexible ones divide the rest into six shares: three for
// the name, one each for company, status and responsible.
TEST(IssueRowPainter, ColumnsShareTheFreeWidthThreeToOne)
{
    const IssueRowColumns c = IssueRowGeometry::columns(1000);
    EXPECT_EQ(c.select.x, 14);
    EXPECT_EQ(c.badge.width, 50);
    EXPECT_EQ(c.number.width, 88);
    EXPECT_DOUBLE_EQ(c.name.width, 3 * c.company.width);
    EXPECT_DOUBLE_EQ(c.company.width, c.status.width);
    EXPECT_DOUBLE_EQ(c.status.width, c.responsible.width);
    EXPECT_EQ(c.deadlines.width, 125);
    EXPECT_EQ(c.actions.width, 204);
    // The actions end at 986, leaving the same margin of 14 on the right that the selection column
    // has on the left.
    EXPECT_DOUBLE_EQ(c.actions.right(), 1000 - 14);
}

TEST(IssueRowPainter, DarkAppearanceMixesTheDoneTintIntoTheSurface)
{
    // Changes the theme for the whole process, so the colours are read into locals at once and the
    // theme is cleared before anything is checked.
    ZarnThemeContext::instance().setTheme(ZarnTheme::dark(), 1.0);
    const QColor background = IssueRowPainter::doneBackground();
    const QColor border = IssueRowPainter::doneBorder();
    const QColor surface = zarn().surface.toQColor();
    ZarnThemeContext::instance().clear();
    EXPECT_LT(background.lightness(), 90);
    // More green than the plain surface shows that the tint was mixed in, while the lightness
    // limits show that the result stays dark.
    EXPECT_GT(background.green(), surface.green());
    EXPECT_LT(border.lightness(), 120);
    // After clear() the light value from the first painter test is back, so the colours are worked
    // out from the current theme on each call.
    EXPECT_EQ(IssueRowPainter::doneBackground(), QColor(0xF3, 0xFA, 0xF6));
}

// ---- view -----------------------------------------------------------------------

struct Shown {
    // Parent of the view and the line edit, which it deletes; the two pointers below do not own
    // anything.
    QWidget window;
    IssueCenterView* view = nullptr;
    // A focus target outside the view, for tests in which the user leaves an open editor.
    QLineEdit* elsewhere = nullptr;

    explicit Shown(std::vector<IssueCenterRow> rows)
    {
        window.resize(1600, 700);
        view = new IssueCenterView(&window);
        view->setGeometry(0, 0, 1600, 650);
        elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(0, 660, 200, 30);
        // Set before the rows arrive, so they are never laid out against the real date.
        view->setToday(today);
        view->setRows(std::move(rows));
        window.show();
        window.activateWindow();
        // Focus changes and key input need an active window. EXPECT is used because gtest's ASSERT
        // macros return from the function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QApplication::processEvents();
    }
    ~Shown()
    {
        // A menu can still be open here, for instance after an ASSERT left the test early. Left
        // open, it could be taken for the active popup of the next test.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    // Null when no editor of this name and type is open, so callers have to check the result.
    template <class T> T* editor(const QString& name) { return view->findChild<T*>(name); }
};

// The two rows complement each other: the first has a person and a company but no location, the
// second a location but no person. Each call builds new objects with equal values, which lets
// tests tell comparison by value from comparison by pointer.
std::vector<IssueCenterRow> sampleRows()
{
    ProjectIssue first = defect(1, QStringLiteral("Alt"));
    first.responsible = QStringLiteral("Petra Keller");
    first.payload["company"] = "Bau AG";
    ProjectIssue second = defect(2, QStringLiteral("Fliesen"));
    ProjectIssueLocation location;
    location.id = QStringLiteral("loc-1");
    location.sourceType = QStringLiteral("plan");
    second.locations.append(location);
    return {rowOf(first), rowOf(second)};
}

// Separators become "---", so comparing the list also checks where the groups are divided.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Chooses an entry as the probe does: made active, then Return.
void choose(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text) {
            // Return triggers the active action, so the choice goes through the menu's own key
            // handling rather than a direct trigger() call.
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    ADD_FAILURE() << "no entry " << text.toStdString();
}

TEST(IssueCenterView, RowMenuOpensByKeyWithItsEntries)
{
    Shown shown(sampleRows());
    ASSERT_TRUE(shown.view->hitRect(QStringLiteral("issue.menu.M-0001")));
    ASSERT_TRUE(shown.view->hitRect(QStringLiteral("issue.avatar.M-0001")));
    EXPECT_FALSE(shown.view->hitRect(QStringLiteral("issue.avatar.M-0002"))) << "no person, no avatar";
    EXPECT_FALSE(shown.view->hitRect(QStringLiteral("issue.menu.M-0099")));
    // A part that does not exist is refused with false, just as an unknown part or row has no
    // rectangle.
    EXPECT_FALSE(shown.view->press(QStringLiteral("issue.nothing.M-0001")));

    QSignalSpy actions(shown.view, &IssueCenterView::actionRequested);
    ASSERT_TRUE(shown.view->press(QStringLiteral("issue.menu.M-0001")));
    // press() returns while the menu is still open, so it can be picked up here as the active
    // popup.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("issue.menu.M-0001"));
    EXPECT_EQ(entries(menu), QStringList({"Alle Details", "Fundstelle öffnen", "Verlauf", "Kommentare",
                                          "Fotos und Dateien", "---", "Löschen"}));
    EXPECT_FALSE(menu->actions().at(1)->isEnabled()) << "without a location";
    choose(menu, QStringLiteral("Löschen"));
    ASSERT_EQ(actions.count(), 1);
    // The first argument names the row by its selection key, the second the action by a fixed word
    // that does not depend on the German label.
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral(":issue-1"));
    EXPECT_EQ(actions.at(0).at(1).toString(), QStringLiteral("delete"));

    ASSERT_TRUE(shown.view->press(QStringLiteral("issue.menu.M-0002")));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().at(1)->isEnabled()) << "with a location";
    choose(menu, QStringLiteral("Fundstelle öffnen"));
    // The menu entry reports "open", while the row's own button with the same label reports
    // "locate"; the owner can tell them apart.
    EXPECT_EQ(actions.last().at(1).toString(), QStringLiteral("open"));
}

TEST(IssueCenterView, StatusMenuOffersAllSixAndTheCurrentOneCounts)
{
    Shown shown(sampleRows());
    QSignalSpy chosen(shown.view, &IssueCenterView::statusChosen);
    ASSERT_TRUE(shown.view->press(QStringLiteral("issue.status.M-0001")));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("issue.status.M-0001"));
    EXPECT_EQ(entries(menu),
              QStringList({"Offen", "In Bearbeitung", "Zur Prüfung", "Wartet", "Erledigt", "Geschlossen"}));
    // The issue is already open. Choosing the current status still sends the signal, unlike a text
    // editor, which stays silent when nothing changed.
    choose(menu, QStringLiteral("Offen"));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(1).value<ProjectIssueStatus>(), ProjectIssueStatus::open);
}

TEST(IssueCenterView, ClicksOnTheRowPartsActThroughTheSameRegions)
{
    Shown shown(sampleRows());
    QSignalSpy actions(shown.view, &IssueCenterView::actionRequested);
    QSignalSpy toggled(shown.view, &IssueCenterView::selectionToggled);
    auto click = [&](const QString& key) {
        const std::optional<QRect> rect = shown.view->hitRect(key);
        // An ASSERT in a lambda leaves just the lambda, so a missing part skips its click and the
        // count below fails as well.
        ASSERT_TRUE(rect) << key.toStdString();
        // Item views receive mouse events through their viewport, and hitRect answers in the
        // viewport's coordinates.
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, {}, rect->center());
    };
    click(QStringLiteral("issue.comments.M-0001"));
    click(QStringLiteral("issue.done.M-0002"));
    click(QStringLiteral("issue.locate.M-0001")); // no location: disabled
    click(QStringLiteral("issue.locate.M-0002"));
    click(QStringLiteral("issue.badge.M-0001")); // no action
    // Five clicks give three signals: the disabled locate button and the badge add nothing.
    ASSERT_EQ(actions.count(), 3);
    EXPECT_EQ(actions.at(0).at(1).toString(), QStringLiteral("comments"));
    EXPECT_EQ(actions.at(1).at(1).toString(), QStringLiteral("done"));
    EXPECT_EQ(actions.at(2).at(1).toString(), QStringLiteral("locate"));
    EXPECT_EQ(actions.at(2).at(0).toString(), QStringLiteral(":issue-2"));

    click(QStringLiteral("issue.select.M-0002"));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0).at(0).toString(), QStringLiteral(":issue-2"));
    // The flag is the state asked for: the row was not selected, so the click asks for true.
    EXPECT_TRUE(toggled.at(0).at(1).toBool());
}

TEST(IssueCenterView, TooltipsNameTheParts)
{
    Shown shown(sampleRows());
    // The sample rows have no deadlines, yet all three deadline cells have regions and tooltips,
    // which is what lets a user set a first date. The avatar's text joins person and company.
    const std::pair<const char*, const char*> cases[] = {
        {"issue.comments.M-0001", "Kommentare"},          {"issue.attachments.M-0001", "Fotos und Dateien"},
        {"issue.locate.M-0001", "Fundstelle öffnen"},     {"issue.done.M-0001", "Erledigt setzen"},
        {"issue.status.M-0001", "Status ändern"},         {"issue.deadlineH.M-0001", "Hauptfrist"},
        {"issue.deadlineN.M-0001", "Nachfrist"},          {"issue.deadlineL.M-0001", "Letzte Frist"},
        {"issue.avatar.M-0001", "Petra Keller · Bau AG"},
    };
    for (const auto& [key, text] : cases) {
        SCOPED_TRACE(key);
        const std::optional<QRect> rect = shown.view->hitRect(QString::fromUtf8(key));
        ASSERT_TRUE(rect);
        // Sent directly to skip the hover delay. The event carries both positions: the local one
        // finds the part, the global one is where a tip is placed.
        QHelpEvent help(QEvent::ToolTip, rect->center(), shown.view->viewport()->mapToGlobal(rect->center()));
        QApplication::sendEvent(shown.view->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(text));
        QToolTip::hideText();
    }
}

// The three deadlines come from different places: H from dueAt, L from the payload's "finalDueAt",
// and N has no value here. Each opening shows a different rule for the date the picker starts
// with.
TEST(IssueCenterView, DeadlinePickerStartsInsideItsRangeAndReportsThePick)
{
    std::vector<IssueCenterRow> rows = sampleRows();
    edit(rows[0]).dueAt = ZarnDateTime::local(2019, 5, 1);
    edit(rows[0]).payload["finalDueAt"] = "2025-04-02T00:00:00.000";
    Shown shown(std::move(rows));
    QSignalSpy chosen(shown.view, &IssueCenterView::deadlineChosen);
    // Returns a value, so it cannot use ASSERT; callers check the pointer themselves. press()
    // comes back with the dialog still open, which is why it can be looked up right away.
    auto open = [&](const QString& key) -> QDialog* {
        EXPECT_TRUE(shown.view->press(key));
        auto* dialog = shown.window.findChild<QDialog*>(QStringLiteral("issue.deadlinePicker"));
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    };
    auto calendarOf = [](QDialog* dialog) {
        return dialog->findChild<QCalendarWidget*>(QStringLiteral("issue.deadlinePicker.calendar"));
    };
    auto close = [](QDialog* dialog, const char* button) {
        dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        QApplication::processEvents();
        // processEvents() does not deliver deferred deletions. Without this call a closed dialog
        // could linger under the same object name and be found by the next open().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    QDialog* dialog = open(QStringLiteral("issue.deadlineH.M-0001"));
    ASSERT_TRUE(dialog);
    QCalendarWidget* calendar = calendarOf(dialog);
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 1, 1)) << "2019 lies before the range";
    close(dialog, "issue.deadlinePicker.cancel");
    // Cancelling reports nothing, even though the picker had moved the starting date into its
    // range.
    EXPECT_EQ(chosen.count(), 0);

    dialog = open(QStringLiteral("issue.deadlineN.M-0001"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(calendarOf(dialog)->selectedDate(), today) << "no follow-up deadline: today";
    close(dialog, "issue.deadlinePicker.cancel");

    dialog = open(QStringLiteral("issue.deadlineL.M-0001"));
    ASSERT_TRUE(dialog);
    // Has to be looked up again, as the earlier pointer belonged to a dialog that was closed.
    calendar = calendarOf(dialog);
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 4, 2));
    calendar->setSelectedDate(QDate(2025, 4, 9));
    close(dialog, "issue.deadlinePicker.ok");
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(1).toString(), QStringLiteral("L"));
    EXPECT_EQ(chosen.at(0).at(2).toDate(), QDate(2025, 4, 9));
}

// ---- inline editors -------------------------------------------------------------

struct Committed {
    QString key;
    IssueRowField field;
    QString text;
};

struct Editing : Shown {
    // In the order the view reported them; tests index into it across several edits.
    std::vector<Committed> commits;
    Editing() : Shown(sampleRows())
    {
        QObject::connect(view, &IssueCenterView::textCommitted, view,
                         [this](const QString& key, IssueRowField field, const QString& text) {
                             commits.push_back({key, field, text});
                         });
    }
    // Presses a text part and answers the editor it opened.
    template <class T = QLineEdit> T* open(const char* part, const char* displayId = "M-0001")
    {
        // "title" and "M-0001" become "title.M-0001": pressed as "issue.title.M-0001" and found as
        // the editor "issue.edit.title.M-0001".
        const QString name = QString::fromLatin1(part) + QLatin1Char('.') + QString::fromLatin1(displayId);
        EXPECT_TRUE(view->press(QStringLiteral("issue.") + name));
        auto* field = editor<T>(QStringLiteral("issue.edit.") + name);
        EXPECT_TRUE(field);
        EXPECT_TRUE(view->editing());
        return field;
    }
    // Lets focus changes and closing run first, then deletes closed editors, so a later lookup by
    // name cannot return an old one.
    void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST(IssueCenterEditors, EnterCommitsWithOrWithoutModifiers)
{
    // Each modifier gets a fresh window and list, so one commit per round is the exact count.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                  Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        Editing e;
        QLineEdit* field = e.open("title");
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), QStringLiteral("Alt"));
        EXPECT_EQ(field->selectedText(), QStringLiteral("Alt")) << "the whole text is selected";
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Name ergänzen"));
        // Typing replaces the selected "Alt", so the field holds " Neu " and not "Alt Neu ".
        QTest::keyClicks(field, QStringLiteral(" Neu "));
        QTest::keyClick(field, Qt::Key_Return, modifiers);
        e.settle();
        EXPECT_FALSE(e.view->editing());
        ASSERT_EQ(e.commits.size(), 1u);
        EXPECT_EQ(e.commits[0].key, QStringLiteral(":issue-1"));
        EXPECT_EQ(e.commits[0].field, IssueRowField::title);
        EXPECT_EQ(e.commits[0].text, QStringLiteral(" Neu ")) << "untrimmed";
    }
}

TEST(IssueCenterEditors, EscapeRestoresAndAnUnchangedCommitSaysNothing)
{
    Editing e;
    QLineEdit* field = e.open("title");
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("Verworfen"));
    QTest::keyClick(field, Qt::Key_Escape);
    e.settle();
    EXPECT_FALSE(e.view->editing());
    EXPECT_TRUE(e.commits.empty());

    field = e.open("title");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Alt"));
    // Key_Enter is the keypad key and distinct from Key_Return in Qt; both commit.
    QTest::keyClick(field, Qt::Key_Enter);
    e.settle();
    EXPECT_TRUE(e.commits.empty()) << "the same text is no change";
}

TEST(IssueCenterEditors, LeavingTheFieldCommits)
{
    Editing e;
    QLineEdit* field = e.open("company");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Bau AG"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Maler GmbH"));
    // Moves the focus out of the view without any key, so the commit has to come from the loss of
    // focus alone.
    e.elsewhere->setFocus(Qt::MouseFocusReason);
    e.settle();
    EXPECT_FALSE(e.view->editing());
    ASSERT_EQ(e.commits.size(), 1u);
    EXPECT_EQ(e.commits[0].field, IssueRowField::company);
    EXPECT_EQ(e.commits[0].text, QStringLiteral("Maler GmbH"));

    // Pressing another part of the list commits the open field first, as a click there would.
    QLineEdit* person = e.open("responsible", "M-0002");
    ASSERT_TRUE(person);
    EXPECT_EQ(person->placeholderText(), QStringLiteral("Person ergänzen"));
    QTest::keyClicks(person, QStringLiteral("Jonas"));
    // The person field of the other row is still open at this point. Opening the title must close
    // and commit it, giving the second entry after the company's.
    ASSERT_TRUE(e.open("title"));
    e.settle();
    ASSERT_EQ(e.commits.size(), 2u);
    EXPECT_EQ(e.commits[1].key, QStringLiteral(":issue-2"));
    EXPECT_EQ(e.commits[1].text, QStringLiteral("Jonas"));
}

TEST(IssueCenterEditors, DescriptionEnterCommitsWithoutALineBreak)
{
    Editing e;
    auto* field = e.open<QPlainTextEdit>("description");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Putz gerissen"));
    QTextCursor cursor = field->textCursor();
    cursor.movePosition(QTextCursor::End);
    // textCursor() returns a copy, so the moved cursor must be set back. It also drops any
    // selection; otherwise typing could replace the text instead of adding to it.
    field->setTextCursor(cursor);
    QTest::keyClicks(field, QStringLiteral(", Ecke"));
    // A plain text edit would normally insert a line break here, so the editor has to catch the
    // key before the base class sees it.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    e.settle();
    ASSERT_EQ(e.commits.size(), 1u);
    EXPECT_EQ(e.commits[0].field, IssueRowField::description);
    EXPECT_EQ(e.commits[0].text, QStringLiteral("Putz gerissen, Ecke"));
}

// Setting new rows must update the model step by step. A reset would invalidate its persistent
// indexes and with them the link between an open editor and its row.
TEST(IssueCenterEditors, AnEditSurvivesARefreshOfAChangedList)
{
    Editing e;
    QSignalSpy resets(e.view->issueModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(e.view->issueModel(), &QAbstractItemModel::dataChanged);
    QLineEdit* field = e.open("title");
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Getippt"));

    // The refresh of 3 s: the edited issue changed elsewhere, one new above it, one gone, moved.
    std::vector<IssueCenterRow> next = sampleRows();
    // Index 0 is still issue 1 here, so the edit comes before the erase and insert. The list goes
    // from issues 1, 2 to issues 3, 1.
    edit(next[0]).title = QStringLiteral("Anderswo geändert");
    edit(next[0]).updatedAt = ZarnDateTime::utc(2025, 3, 10, 9);
    next.erase(next.begin() + 1);
    next.insert(next.begin(), rowOf(defect(3, QStringLiteral("Neu dazu"))));
    e.view->setRows(next);
    e.settle();
    EXPECT_EQ(resets.count(), 0);
    // Just the edited issue counts as changed data; the new row and the removed one are not
    // reported this way.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(e.view->issueModel()->rowCount(), 2);
    EXPECT_EQ(e.view->issueModel()->at(1).issue->title, QStringLiteral("Anderswo geändert"));
    // The same pointer proves that the editor was kept, not closed and built again with the old
    // text put back.
    ASSERT_EQ(e.editor<QLineEdit>(QStringLiteral("issue.edit.title.M-0001")), field);
    EXPECT_EQ(field->text(), QStringLiteral("Getippt"));
    EXPECT_TRUE(e.view->editing());
    // The field moved with its row.
    const std::optional<QRect> cell = e.view->hitRect(QStringLiteral("issue.title.M-0001"));
    ASSERT_TRUE(cell);
    // The row went from index 0 to index 1, so a field left at its old place would now cover
    // another issue.
    EXPECT_TRUE(field->geometry().intersects(*cell));

    QTest::keyClick(field, Qt::Key_Return);
    e.settle();
    ASSERT_EQ(e.commits.size(), 1u);
    EXPECT_EQ(e.commits[0].text, QStringLiteral("Getippt"));

    // Committing the value the refresh brought is no change.
    field = e.open("title");
    ASSERT_TRUE(field);
    // The field does not show "Getippt": a commit just emits the signal, and the model keeps its
    // value until the owner calls setRows.
    EXPECT_EQ(field->text(), QStringLiteral("Anderswo geändert"));
    QTest::keyClick(field, Qt::Key_Return);
    e.settle();
    EXPECT_EQ(e.commits.size(), 1u);
}

TEST(IssueCenterView, AnExpandedRowGrowsWithoutAReset)
{
    std::vector<IssueCenterRow> rows = sampleRows();
    // 38 characters repeated 8 times make 304, well above the 70 from which the expand button
    // appears.
    edit(rows[0]).description = QStringLiteral("Sehr lange Beschreibung eines Mangels ").repeated(8);
    Shown shown(rows);
    QSignalSpy resets(shown.view->issueModel(), &QAbstractItemModel::modelReset);
    QSignalSpy expand(shown.view, &IssueCenterView::expandToggled);
    // Both positions must be taken before the rows are replaced, as they are the baseline for the
    // growth measured below.
    const QRect before = shown.view->visualRect(shown.view->issueModel()->index(0, 0));
    const QRect secondBefore = shown.view->visualRect(shown.view->issueModel()->index(1, 0));
    ASSERT_TRUE(shown.view->press(QStringLiteral("issue.expand.M-0001")));
    ASSERT_EQ(expand.count(), 1);
    // This signal carries the issue's own id, without the leading colon of the selection key.
    EXPECT_EQ(expand.at(0).at(0).toString(), QStringLiteral("issue-1"));

    // Pressing the button does not expand the row by itself; the owner sets the flag and hands the
    // rows back.
    rows[0].expanded = true;
    shown.view->setRows(rows);
    QApplication::processEvents();
    const QRect after = shown.view->visualRect(shown.view->issueModel()->index(0, 0));
    const QRect secondAfter = shown.view->visualRect(shown.view->issueModel()->index(1, 0));
    // From one line to four, as in the painter test, rounded because item rectangles are whole
    // pixels.
    const int grown = qRound(3 * shown.view->rowStyle().fonts.cellLine);
    EXPECT_NEAR(after.height() - before.height(), grown, 1);
    EXPECT_NEAR(secondAfter.top() - secondBefore.top(), grown, 1) << "the next row moved down";
    EXPECT_EQ(resets.count(), 0);
}

TEST(IssueCenterView, OnlyRowsThatReallyChangedAreReported)
{
    Shown shown(sampleRows());
    QSignalSpy changed(shown.view->issueModel(), &QAbstractItemModel::dataChanged);
    // New objects with the same contents: rows must be compared by value, since the issue pointers
    // differ.
    shown.view->setRows(sampleRows());
    EXPECT_EQ(changed.count(), 0);

    std::vector<IssueCenterRow> next = sampleRows();
    // The updatedAt time stays the same, so the comparison has to look at the payload itself and
    // not rely on the timestamp.
    edit(next[1]).payload["followUpDueAt"] = "2025-03-12T00:00:00.000";
    shown.view->setRows(next);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);

    edit(next[0]).locations.append(next[1].issue->locations.first());
    // A comment count lives in the row, not in the issue. Together with the new location this
    // makes two changes in one row but a single signal; row 1 keeps its earlier change and is not
    // reported again.
    next[0].comments = 2;
    shown.view->setRows(next);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 0);
}

} // namespace

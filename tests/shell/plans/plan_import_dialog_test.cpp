/*
 * Checks the plan import dialog through its named child widgets, its table model and the candidate
 * vector passed to it. The dialog writes its choices straight into that vector, so a test can
 * press a button or click a row and then read the flags from its own list. Most tests share one
 * six-row sample and construct the dialog directly; the last one goes through the blocking call
 * that returns an optional selection. Expected texts are German and depend on the sample's order,
 * sizes, statuses and folders, so changing a sample row shifts numbers in several tests.
 */
#include "shell/plans/plan_import_dialog.h"

#include "core/ui/zarn_status.h"
#include "core/ui/zarn_table_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

using A = PlanImportAction;

// Builds one candidate without touching the disk. The file name is parsed first, then number,
// title, discipline and status are overwritten, so the tests do not depend on how the parser reads
// those four. The default size is exactly 1 MB (1048576 bytes).
PlanImportCandidate candidate(const char* number, const char* discipline, A action, qint64 size = 1048576,
                              const char* status = "In Bearbeitung", const char* folder = "Pläne")
{
    PlanImportCandidate c;
    c.fileName = QString::fromUtf8(number) + QStringLiteral(".pdf");
    c.path = QStringLiteral("/p/") + c.fileName;
    c.folder = QString::fromUtf8(folder);
    c.info = PlanFileName::parse(c.fileName, c.folder);
    c.info.number = QString::fromUtf8(number);
    c.info.title = QStringLiteral("Grundriss ") + c.info.number;
    c.info.discipline = QString::fromUtf8(discipline);
    c.info.status = QString::fromUtf8(status);
    c.action = action;
    // Must come after action and status are set, because both decide the initial flag. An
    // importable plan starts selected unless its status is "Archiv".
    c.selected = PlanImportDialogState::importable(c) && c.info.status != QLatin1String("Archiv");
    c.size = size;
    return c;
}

// Row order matters, since tests address rows by index: 2 is the existing plan, 4 the duplicate, 5
// the small file with an empty folder. Four rows start selected: A-101, A-102, E-201 and T-301.
std::vector<PlanImportCandidate> sample()
{
    return {
        candidate("A-101", "Architektur", A::newPlan, 3 * 1048576, "Freigegeben"),
        candidate("A-102", "Architektur", A::newRevision, 1048576),
        candidate("A-103", "Architektur", A::existing),
        candidate("E-201", "Elektro", A::newPlan, 2 * 1048576),
        candidate("E-202", "Elektro", A::duplicate),
        candidate("T-301", "Tragwerk", A::newPlan, 314573, "Freigegeben", ""),
    };
}

// Finds a push button by object name at any depth below the dialog; the result is null if there is
// none.
QPushButton* button(QWidget& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Returns the numbers in list order, not in the order of selection, so expectations can be
// compared as plain lists.
QStringList selectedNumbers(const std::vector<PlanImportCandidate>& list)
{
    QStringList numbers;
    for (const PlanImportCandidate& c : list)
        if (c.selected)
            numbers.append(c.info.number);
    return numbers;
}

} // namespace

TEST(PlanImportDialog, ShowsFolderSummaryAndTotals)
{
    std::vector<PlanImportCandidate> list = sample();
    PlanImportDialog dialog(list, QStringLiteral("/projekte/Schule/Pläne"));
    EXPECT_EQ(dialog.findChild<QLabel*>("planImport.title")->text(), QStringLiteral("Pläne aus Ordner importieren"));
    EXPECT_EQ(dialog.findChild<QLabel*>("planImport.root")->text(), QStringLiteral("/projekte/Schule/Pläne"));
    // Counts every candidate, including the two that cannot be imported.
    EXPECT_EQ(dialog.findChild<QLabel*>("planImport.count")->text(), QStringLiteral("6 PDF-Dateien"));
    QStringList chips;
    for (const ZarnStatusChip* chip : dialog.findChildren<ZarnStatusChip*>("planImport.chip"))
        chips.append(chip->accessibleName());
    // The three new plans are A-101, E-201 and T-301. Together the chips account for all six rows.
    EXPECT_EQ(chips, (QStringList{"3 neu", "1 neue Revisionen", "1 schon vorhanden", "1 doppelt"}));
    QStringList disciplines;
    auto* combo = dialog.findChild<QComboBox*>("planImport.discipline");
    for (int i = 0; i < combo->count(); ++i)
        disciplines.append(combo->itemText(i));
    // Each discipline appears once, although Architektur has three rows and Elektro two, and
    // "Alle" comes first.
    EXPECT_EQ(disciplines, (QStringList{"Alle", "Architektur", "Elektro", "Tragwerk"}));

    QPushButton* confirm = button(dialog, "planImport.confirm");
    ASSERT_NE(confirm, nullptr);
    // 3 + 1 + 2 + 0.3 MB.
    EXPECT_EQ(confirm->text(), QStringLiteral("4 Pläne importieren (6 MB)"));
    EXPECT_TRUE(confirm->isEnabled());

    button(dialog, "planImport.selectNone")->click();
    EXPECT_EQ(confirm->text(), QStringLiteral("0 Pläne importieren (0 MB)"));
    EXPECT_FALSE(confirm->isEnabled());

    // One small file: the singular, 0 MB on the button, one decimal in its row.
    dialog.toggleRow(5);
    EXPECT_EQ(confirm->text(), QStringLiteral("1 Plan importieren (0 MB)"));
    EXPECT_TRUE(confirm->isEnabled());
    const QAbstractItemModel* model = dialog.findChild<ZarnTableView*>("planImport.table")->model();
    // 314573 / 1048576 is just over 0.3, shown with a decimal comma.
    EXPECT_EQ(model->index(5, 9).data().toString(), QStringLiteral("0,3"));
    // An empty folder still leaves the separator in front of the file name.
    EXPECT_EQ(model->index(5, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("\\T-301.pdf"));
    EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("Pläne\\A-101.pdf"));
    EXPECT_EQ(model->index(5, 5).data().toString(), QStringLiteral("–"));
}

TEST(PlanImportDialog, ChoicesApplyToVisibleRowsOnly)
{
    std::vector<PlanImportCandidate> list = sample();
    PlanImportDialog dialog(list, QStringLiteral("/p"));
    auto* combo = dialog.findChild<QComboBox*>("planImport.discipline");
    const QAbstractItemModel* model = dialog.findChild<ZarnTableView*>("planImport.table")->model();

    combo->setCurrentText(QStringLiteral("Elektro"));
    EXPECT_EQ(model->rowCount(), 2);
    // With the filter on Elektro only E-201 loses its flag; the hidden Architektur and Tragwerk
    // rows keep theirs.
    button(dialog, "planImport.selectNone")->click();
    combo->setCurrentText(QStringLiteral("Alle"));
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(selectedNumbers(list), (QStringList{"A-101", "A-102", "T-301"}));

    button(dialog, "planImport.selectReleased")->click();
    // Choosing the released plans replaces the selection instead of adding to it: A-102 was
    // selected before and is dropped because its status is "In Bearbeitung".
    EXPECT_EQ(selectedNumbers(list), (QStringList{"A-101", "T-301"}));
    button(dialog, "planImport.selectVisible")->click();
    // All six rows are visible here, yet A-103 and E-202 stay out because they cannot be imported.
    EXPECT_EQ(selectedNumbers(list), (QStringList{"A-101", "A-102", "E-201", "T-301"}));

    // The search trims and ignores case; it looks at number, title, file name and folder.
    auto* search = dialog.findChild<QLineEdit*>("planImport.search");
    ASSERT_NE(search, nullptr);
    for (const char* text : {"  a-10 ", "A-10", "grundriss a"}) {
        search->setText(QString::fromUtf8(text));
        EXPECT_EQ(model->rowCount(), 3) << text;
    }
    search->setText(QStringLiteral("PLÄNE"));
    // Matches the folder of five rows, umlaut included; T-301 has no folder and drops out.
    EXPECT_EQ(model->rowCount(), 5);
}

TEST(PlanImportDialog, RowsThatCannotBeImportedIgnoreClicks)
{
    std::vector<PlanImportCandidate> list = sample();
    PlanImportDialog dialog(list, QStringLiteral("/p"));
    dialog.show();
    auto* table = dialog.findChild<ZarnTableView*>("planImport.table");
    QAbstractItemModel* model = table->model();
    // The clicks below need real row positions, so the window has to be on screen before any
    // rectangle is used.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Clicks in column 2, away from the check box in column 0, so it tests toggling through the
    // row itself.
    const auto clickRow = [table](int row) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 2)).center());
    };
    // Existing and duplicate rows: muted, no check box, a click changes nothing.
    for (int row : {2, 4}) {
        EXPECT_EQ(model->flags(model->index(row, 0)), Qt::NoItemFlags);
        clickRow(row);
        EXPECT_FALSE(list[size_t(row)].selected);
        EXPECT_FALSE(model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole));
        EXPECT_FALSE(list[size_t(row)].selected);
    }
    // An importable row toggles on a click; its check box sets, an empty value clears.
    clickRow(1);
    EXPECT_FALSE(list[1].selected);
    clickRow(1);
    EXPECT_TRUE(list[1].selected);
    EXPECT_TRUE(model->setData(model->index(0, 0), QVariant(), Qt::CheckStateRole));
    EXPECT_FALSE(list[0].selected);
    // Row 0 was just cleared, which leaves A-102, E-201 and T-301: 1 + 2 + 0.3 = 3.3 MB, shown as
    // 3.
    EXPECT_EQ(button(dialog, "planImport.confirm")->text(), QStringLiteral("3 Pläne importieren (3 MB)"));

    // A pointer resting on a row brings up its folder and file name. It comes from another row:
    // a move to where the pointer already is (a repeated run) is no move.
    QToolTip::hideText();
    QTest::mouseMove(table->viewport(), table->visualRect(model->index(3, 2)).center());
    QTest::mouseMove(table->viewport(), table->visualRect(model->index(4, 2)).center());
    // Tooltips appear after a delay, so this polls for up to five seconds instead of checking
    // once.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    // Row 4 is the duplicate, so a muted row still shows its tooltip.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Pläne\\E-202.pdf"));
}

TEST(PlanImportDialog, AllKnownPlansLeaveNothingToImport)
{
    std::vector<PlanImportCandidate> list{candidate("A-1", "Architektur", A::existing),
                                          candidate("A-2", "Architektur", A::existing)};
    PlanImportDialog dialog(list, QStringLiteral("/p"));
    // Both rows are visible but neither is importable, so the button selects nothing and
    // confirming stays disabled.
    button(dialog, "planImport.selectVisible")->click();
    EXPECT_EQ(button(dialog, "planImport.confirm")->text(), QStringLiteral("0 Pläne importieren (0 MB)"));
    EXPECT_FALSE(button(dialog, "planImport.confirm")->isEnabled());
}

TEST(PlanImportDialog, CancelAnswersNothingAndConfirmTheChoice)
{
    std::vector<PlanImportCandidate> list = sample();
    // Has to be called before the dialog opens, because showPlanImportDialog does not return until
    // the dialog is answered. The zero timer fires inside the dialog's own event loop. The action
    // is captured by value since whenOpen has returned by then.
    const auto whenOpen = [](std::function<void(PlanImportDialog&)> act) {
        QTimer::singleShot(0, [act] {
            // The dialog is created inside the call under test, so the only way to reach it is to
            // search the visible top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<PlanImportDialog*>(w); dialog && dialog->isVisible())
                    act(*dialog);
        });
    };
    whenOpen([](PlanImportDialog& dialog) {
        // Row 0 starts selected, so this turns A-101 off before cancelling.
        dialog.toggleRow(0);
        button(dialog, "planImport.cancel")->click();
    });
    EXPECT_FALSE(showPlanImportDialog(nullptr, list, QStringLiteral("/p")).has_value());
    // The user's flags stay on the candidates.
    EXPECT_EQ(selectedNumbers(list), (QStringList{"A-102", "E-201", "T-301"}));

    whenOpen([](PlanImportDialog& dialog) {
        dialog.findChild<QCheckBox*>("planImport.structure")->setChecked(false);
        button(dialog, "planImport.confirm")->click();
    });
    const std::optional<PlanImportSelection> chosen = showPlanImportDialog(nullptr, list, QStringLiteral("/p"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_FALSE(chosen->createStructure);
    // A-101 is still missing because the second run starts from the flags the cancelled run left
    // in the list.
    EXPECT_EQ(selectedNumbers(chosen->candidates), (QStringList{"A-102", "E-201", "T-301"}));
}

/*
 * Tests the estimate panel as real widgets: each test shows a panel over the fixture's database,
 * finds its controls by object name and operates them as a user would. Clicks and key signals go
 * through the panel to its state, settle() lets the database work finish, and the labels, fields
 * and state are then compared. The lines table has no widget per row, so it is checked through its
 * model, its press() entry point and its painter. Panels and dialogs are left open by the tests
 * and removed in TearDown.
 */
#include "costs/estimate/cost_estimate_panel.h"

#include "costs/estimate/cost_estimate_lines.h"

#include "core/estimate/cost_estimate_repository.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;

class CostEstimatePanelTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture(service(), project).project(QStringLiteral("24-001"), QStringLiteral("Neubau Nord"));
    }
    void TearDown() override
    {
        // Deleting a panel can also delete a dialog it owns that is in this same list. The
        // QPointer is then null and deleting it does nothing, where a plain pointer would be
        // deleted twice.
        QList<QPointer<QWidget>> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            open << widget;
        for (const QPointer<QWidget>& widget : open)
            delete widget.data();
        // Lets work started by the deleted widgets run out before the base class takes the
        // database down.
        settle();
        ZarnDatabaseFixture::TearDown();
    }
    static void settle()
    {
        for (int i = 0; i < 6; ++i) {
            ZarnTask::waitForIdle();
            ZarnAsync::waitForIdle();
            QApplication::processEvents();
        }
    }
    // The panel has no parent, so it is a top-level widget and TearDown deletes it; a test must
    // not keep it longer. The snack callback captures the fixture, which outlives the panel.
    CostEstimatePanel* open(const QString& country = QStringLiteral("DE"))
    {
        auto* panel = new CostEstimatePanel({.projectId = project,
                                             .projectName = QStringLiteral("Neubau Nord"),
                                             .projectNumber = QStringLiteral("24-001"),
                                             .countryCode = country},
                                            [this](const QString& text) { snacks << text; });
        panel->resize(1280, 800);
        panel->show();
        settle();
        return panel;
    }
    template <class T> static T* child(QObject* parent, const QString& name)
    {
        T* found = parent->findChild<T*>(name);
        // EXPECT and not ASSERT, which works only in functions returning void. A missing child is
        // reported by its name and null is returned.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static QDialog* dialog(const QString& name)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The visibility check passes over dialogs that were closed but not yet deleted and
            // still carry the name.
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        }
        return nullptr;
    }
    QStringList snacks;
};

TEST_F(CostEstimatePanelTest, TheStartCardCreatesAnEstimateThroughTheDialog)
{
    CostEstimatePanel* panel = open(QStringLiteral("AT"));
    QWidget* start = child<QWidget>(panel, QStringLiteral("est.start"));
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isVisible());
    child<QPushButton>(panel, QStringLiteral("est.create"))->click();
    // Found right after the click, without settle(): the dialog opens without blocking, so click()
    // returns while it is showing.
    QDialog* newDialog = dialog(QStringLiteral("est.new.dialog"));
    ASSERT_TRUE(newDialog);
    EXPECT_EQ(child<QLineEdit>(newDialog, QStringLiteral("est.new.title"))->text(), "Kostenschätzung Neubau Nord");
    auto* system = child<QComboBox>(newDialog, QStringLiteral("est.new.system"));
    auto* note = child<QLabel>(newDialog, QStringLiteral("est.new.system.note"));
    EXPECT_EQ(system->currentText(), "ÖNORM B 1801-1 (Kostenbereiche)");
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Kennwerte müssen in derselben Gliederung")));
    // Switches from the Austrian proposal to DIN 276, and the note must follow at once.
    system->setCurrentIndex(0);
    EXPECT_EQ(note->text(), "BKI-Kennwerte sind nach DIN 276 gegliedert.");
    child<QLineEdit>(newDialog, QStringLiteral("est.new.bgf"))->setText(QStringLiteral("1200"));
    child<QPushButton>(newDialog, QStringLiteral("est.new.create"))->click();
    settle();
    ASSERT_TRUE(panel->state().current());
    EXPECT_EQ(panel->state().current()->system, CostSystem::din276);
    // The VAT rate stays at the Austrian 20 although the system is now DIN 276, as it comes from
    // the country and not from the chosen system.
    EXPECT_EQ(panel->state().current()->vatPct, 20);
    EXPECT_TRUE(child<QWidget>(panel, QStringLiteral("est.factors"))->isVisible());
    EXPECT_EQ(child<QLineEdit>(panel, QStringLiteral("est.head.bgf"))->text(), "1.200,00");
    EXPECT_EQ(child<QLabel>(panel, QStringLiteral("est.chip"))->text(), "Kostenschätzung · DIN 276");
    // The BGF is known, so the card shows a figure even though the building cost is still zero,
    // and not the request to enter a BGF.
    EXPECT_EQ(child<QLabel>(panel, QStringLiteral("est.perBgf"))->text(), "Bauwerk 0,00 € / m² BGF netto");
}

TEST_F(CostEstimatePanelTest, EnterInAHeadFieldSavesAndTheDeleteQuestionNamesTheLines)
{
    CostEstimateRepository(service()).createEstimate(QStringLiteral("EUR"), project, CostSystem::din276,
                                                     QStringLiteral("Neubau"), {});
    CostEstimatePanel* panel = open();
    auto* region = child<QLineEdit>(panel, QStringLiteral("est.head.region"));
    auto* index = child<QLineEdit>(panel, QStringLiteral("est.head.index"));
    region->setText(QStringLiteral("1,1"));
    index->setText(QStringLiteral("1,05"));
    // Emitted from one field only, yet the region factor typed into the other is saved too: 1.1 ×
    // 1.05 = 1.155.
    emit index->returnPressed();
    settle();
    EXPECT_TRUE(child<QLabel>(panel, QStringLiteral("est.head.factor"))->text().startsWith("Faktor gesamt 1,155 "));
    // Read from the same widget as before, so the save refreshes the field's text in place, with
    // three decimals for factors.
    EXPECT_EQ(region->text(), "1,100");

    child<QToolButton>(panel, QStringLiteral("est.delete"))->click();
    QDialog* question = dialog(QStringLiteral("est.delete.dialog"));
    ASSERT_TRUE(question);
    // The number is taken from the state, so the check does not depend on how many starter lines
    // an estimate gets.
    EXPECT_EQ(child<QLabel>(question, QStringLiteral("est.delete.text"))->text(),
              QStringLiteral("„Neubau“ mit %1 Zeilen wird gelöscht.").arg(panel->state().lines().size()));
    child<QPushButton>(question, QStringLiteral("est.delete.confirm"))->click();
    settle();
    EXPECT_FALSE(panel->state().current());
    // That was the only estimate, so there is none to fall back to and the start card returns.
    EXPECT_TRUE(child<QWidget>(panel, QStringLiteral("est.start"))->isVisible());
}

TEST_F(CostEstimatePanelTest, TheLinesTableIsOnePaintedModelOfGroupsAndLines)
{
    CostEstimateRepository store(service());
    CostBasis basis;
    basis.bgf = 1000;
    const CostEstimate estimate = store.createEstimate(QStringLiteral("EUR"), project, CostSystem::din276,
                                                       QStringLiteral("KS"), {.basis = basis, .withStarter = false});
    const QString walls = store.addLine(estimate.id, QStringLiteral("331"), 1000, QStringLiteral("Wände"),
                                        QStringLiteral("m² BGF"), {.unitPrice = 300});
    // Has a quantity but no price, so it shows "offen" as its total and adds nothing to its group.
    const QString pending =
        store.addLine(estimate.id, QStringLiteral("332"), 10, QStringLiteral("Offen"), QStringLiteral("m²"), {});
    const QString roof = store.addLine(estimate.id, QStringLiteral("361"), 1, QStringLiteral("Dach"),
                                       QStringLiteral("psch"), {.unitPrice = 100000});
    const QString tech = store.addLine(estimate.id, QStringLiteral("410"), 1, QStringLiteral("Technik"),
                                       QStringLiteral("psch"), {.unitPrice = 100000});
    CostEstimatePanel* panel = open();
    CostLinesView* view = panel->linesView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->isVisible());
    CostLinesModel* model = view->linesModel();
    QStringList keys;
    for (const CostLinesRow& row : model->rows())
        keys << row.id;
    // Each group row stands directly before its lines, and the key prefix tells the two kinds
    // apart.
    EXPECT_EQ(keys, QStringList({"est.group.300", "est.row." + walls, "est.row." + pending, "est.row." + roof,
                                 "est.group.400", "est.row." + tech}));
    // No widget per row: the rows are painted.
    EXPECT_EQ(panel->findChild<QWidget*>("est.row." + walls), nullptr);
    const CostLinesRow* group = model->find(QStringLiteral("est.group.300"));
    // Walls 1000 × 300 = 300,000 and roof 100,000 make 400,000 of 500,000 in all, which is 80 %.
    // The open line counts as nothing.
    EXPECT_EQ(group->percent, "80 %");
    EXPECT_EQ(model->find("est.row." + pending)->total, "offen");
    EXPECT_TRUE(model->find("est.row." + pending)->open);

    // A tap on a line selects it; its shade fades in over 200 ms. The clock starts before the
    // tap and the shade is read at once, so a slow machine cannot see the fade as already done.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(view->press("est.row." + roof));
    EXPECT_LT(view->selectionShade(roof), 1.0);
    settle();
    EXPECT_EQ(panel->state().selectedId(), roof);
    // Events have to be processed for the fade to advance. The limit of 2000 ms ends the loop if
    // it never completes, and the checks below then fail instead of hanging.
    while (view->selectionShade(roof) < 1.0 && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Allows 20 ms less than the full fade, so that timer granularity does not fail the test.
    EXPECT_GE(clock.elapsed(), CostLinesView::fadeMs - 20);
    EXPECT_DOUBLE_EQ(view->selectionShade(roof), 1.0);
    ASSERT_TRUE(view->press("est.row." + walls));
    EXPECT_GT(view->selectionShade(roof), 0.0) << "the line before fades out";
    settle();

    // A tap on a group toggles the collapsed set; a line save keeps it collapsed.
    ASSERT_TRUE(view->press(QStringLiteral("est.group.300")));
    settle();
    EXPECT_TRUE(panel->state().collapsed().contains("300"));
    // The three lines of group 300 are gone from the model, which leaves both group rows and the
    // one line of group 400.
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_TRUE(model->find(QStringLiteral("est.group.300"))->collapsed);
    // A line hidden in a collapsed group is no longer a row, so pressing it reports false.
    EXPECT_FALSE(view->press("est.row." + walls));
    ASSERT_TRUE(view->press(QStringLiteral("est.group.300")));
    settle();
    EXPECT_EQ(model->rowCount(), 6);

    // The painter paints a line with the soft accent and "offen" without widgets.
    QImage image(800, CostLinesPainter::lineHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The shade 1.0 stands for a fully selected line; at 0 the tint would be missing.
    CostLinesPainter::paint(painter, image.rect(), *model->find("est.row." + pending), 1.0, false);
    painter.end();
    // Looks at one pixel near the top edge of the row: on the white image, any other colour there
    // shows that the accent was painted.
    EXPECT_NE(image.pixelColor(400, 5), QColor(Qt::white));
    const QList<CostLinesRegion> parts = CostLinesPainter::hitRegions(QRectF(0, 0, 800, 38), *group);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1].part, "chevron");
    // The last region spans two widths and the gap between them, 110 + 8 + 64 = 182, so a changed
    // column width must be changed here too.
    EXPECT_DOUBLE_EQ(parts[2].rect.width(), 110 + 8 + 64);
}

} // namespace

#include "costs/estimate/cost_estimate_panel.h"

#include "core/estimate/cost_estimate_repository.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString project = QStringLiteral("p1");

class CostEstimatePanelTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture(service(), project).project(QStringLiteral("24-001"), QStringLiteral("Neubau Nord"));
    }
    void TearDown() override
    {
        QList<QPointer<QWidget>> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            open << widget;
        for (const QPointer<QWidget>& widget : open)
            delete widget.data();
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
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static QDialog* dialog(const QString& name)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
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
    QDialog* newDialog = dialog(QStringLiteral("est.new.dialog"));
    ASSERT_TRUE(newDialog);
    EXPECT_EQ(child<QLineEdit>(newDialog, QStringLiteral("est.new.title"))->text(), "Kostenschätzung Neubau Nord");
    auto* system = child<QComboBox>(newDialog, QStringLiteral("est.new.system"));
    auto* note = child<QLabel>(newDialog, QStringLiteral("est.new.system.note"));
    EXPECT_EQ(system->currentText(), "ÖNORM B 1801-1 (Kostenbereiche)");
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Kennwerte müssen in derselben Gliederung")));
    system->setCurrentIndex(0);
    EXPECT_EQ(note->text(), "BKI-Kennwerte sind nach DIN 276 gegliedert.");
    child<QLineEdit>(newDialog, QStringLiteral("est.new.bgf"))->setText(QStringLiteral("1200"));
    child<QPushButton>(newDialog, QStringLiteral("est.new.create"))->click();
    settle();
    ASSERT_TRUE(panel->state().current());
    EXPECT_EQ(panel->state().current()->system, CostSystem::din276);
    EXPECT_EQ(panel->state().current()->vatPct, 20);
    EXPECT_TRUE(child<QWidget>(panel, QStringLiteral("est.factors"))->isVisible());
    EXPECT_EQ(child<QLineEdit>(panel, QStringLiteral("est.head.bgf"))->text(), "1.200,00");
    EXPECT_EQ(child<QLabel>(panel, QStringLiteral("est.chip"))->text(), "Kostenschätzung · DIN 276");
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
    emit index->returnPressed();
    settle();
    EXPECT_TRUE(child<QLabel>(panel, QStringLiteral("est.head.factor"))->text().startsWith("Faktor gesamt 1,155 "));
    EXPECT_EQ(region->text(), "1,100");

    child<QToolButton>(panel, QStringLiteral("est.delete"))->click();
    QDialog* question = dialog(QStringLiteral("est.delete.dialog"));
    ASSERT_TRUE(question);
    EXPECT_EQ(child<QLabel>(question, QStringLiteral("est.delete.text"))->text(),
              QStringLiteral("„Neubau“ mit %1 Zeilen wird gelöscht.").arg(panel->state().lines().size()));
    child<QPushButton>(question, QStringLiteral("est.delete.confirm"))->click();
    settle();
    EXPECT_FALSE(panel->state().current());
    EXPECT_TRUE(child<QWidget>(panel, QStringLiteral("est.start"))->isVisible());
}

} // namespace

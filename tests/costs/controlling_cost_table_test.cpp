#include "costs/controlling/controlling_page.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "costs/controlling/controlling_widget_host.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString project = QStringLiteral("p1");
const QString item = QStringLiteral("ZRNV-000001");

class ControllingCostTableTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}, {QStringLiteral("ZRNV-000002"), "Verbau"}});
        fixture.project();
    }
    void TearDown() override
    {
        page.reset();
        ZarnDatabaseFixture::TearDown();
    }
    void open()
    {
        page = std::make_unique<ControllingPage>(
            ControllingProject{project, QStringLiteral("Neubau Schule"), QStringLiteral("24-001")},
            std::make_unique<ControllingWidgetHost>(nullptr, [this](const QString& text, int) { snacks << text; }));
        page->resize(1280, 800);
        page->show();
        ASSERT_TRUE(ZarnSettle::until([this] { return page->state().started() && !page->state().loading(); }));
        // Every master position is listed in the own system, also one without figures.
        page->state().setSystem(QStringLiteral("ZARNOVA"));
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            ZarnSettle::until([] { return true; });
        ZarnSettle::until([this] { return !page->state().loading(); });
    }
    QDialog* dialog(const QString& name) const
    {
        for (QDialog* d : page->findChildren<QDialog*>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    template <class T> T* in(QDialog* d, const QString& name) const { return d->findChild<T*>(name); }
    std::optional<ZarnRow> kept() { return CostControllingRepository(service()).keptCostControl(item, project); }
    // Saves the open editor and waits for the save's reload.
    void saveEditor(QDialog* editor)
    {
        const int saves = page->state().rowSaves();
        in<QPushButton>(editor, QStringLiteral("controlling.rowEditor.save"))->click();
        ASSERT_TRUE(ZarnSettle::until([&] { return page->state().rowSaves() > saves; }));
        settle();
    }

    CostFixture fixture{service(), project};
    std::unique_ptr<ControllingPage> page;
    QStringList snacks;
};

TEST_F(ControllingCostTableTest, EditorShowsNetFiguresUnderGrossAndAnUnchangedSaveKeepsThem)
{
    fixture.kept(item, {{QStringLiteral("budget"), 1000.0},
                        {QStringLiteral("progress"), 12.5},
                        {QStringLiteral("status"), QStringLiteral("Prüfen")},
                        {QStringLiteral("comment"), QStringLiteral("alt")}});
    open();
    page->state().setGross(true);
    page->openRowEditor(item);
    QDialog* editor = dialog(QStringLiteral("controlling.rowEditor"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(in<QLabel>(editor, QStringLiteral("controlling.rowEditor.title"))->text().endsWith(
        QStringLiteral("  Baugrube")));
    EXPECT_EQ(in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.budget"))->text(), QStringLiteral("1000,00"));
    EXPECT_EQ(in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.progress"))->text(), QStringLiteral("12,5"));
    EXPECT_EQ(in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.paid"))->text(), QString());
    // A status outside the three choices: the drop-down starts empty and a save keeps the text.
    EXPECT_EQ(in<QComboBox>(editor, QStringLiteral("controlling.rowEditor.status"))->currentIndex(), -1);
    EXPECT_EQ(in<QPlainTextEdit>(editor, QStringLiteral("controlling.rowEditor.comment"))->toPlainText(),
              QStringLiteral("alt"));
    saveEditor(editor);
    EXPECT_FALSE(dialog(QStringLiteral("controlling.rowEditor")));
    const std::optional<ZarnRow> stored = kept();
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("budget")).toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("progress")).toDouble(), 12.5);
    EXPECT_EQ(stored->value(QStringLiteral("status")).toString(), QStringLiteral("Prüfen"));
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(QLatin1Char('|')).toStdString();
}

TEST_F(ControllingCostTableTest, EditorKeepsItsTextsOpenOnAnInvalidNumber)
{
    open();
    page->openRowEditor(item);
    QDialog* editor = dialog(QStringLiteral("controlling.rowEditor"));
    ASSERT_TRUE(editor);
    in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.budget"))->setText(QStringLiteral("1.234,56 €"));
    in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.paid"))->setText(QStringLiteral("zwölf"));
    in<QPushButton>(editor, QStringLiteral("controlling.rowEditor.save"))->click();
    settle();
    ASSERT_EQ(dialog(QStringLiteral("controlling.rowEditor")), editor);
    EXPECT_EQ(in<QLabel>(editor, QStringLiteral("controlling.rowEditor.error"))->text(),
              QStringLiteral("Bitte nur gültige Zahlen eingeben."));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Bitte nur gültige Zahlen eingeben.")});
    EXPECT_EQ(in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.budget"))->text(),
              QStringLiteral("1.234,56 €"));
    EXPECT_FALSE(kept());

    in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.paid"))->setText(QStringLiteral("12.5"));
    in<QComboBox>(editor, QStringLiteral("controlling.rowEditor.status"))->setCurrentIndex(2);
    saveEditor(editor);
    const std::optional<ZarnRow> stored = kept();
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("budget")).toDouble(), 1234.56);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("paid")).toDouble(), 125.0);
    EXPECT_EQ(stored->value(QStringLiteral("status")).toString(), QStringLiteral("Rot"));
    EXPECT_FALSE(dialog(QStringLiteral("controlling.rowEditor")));
}

TEST_F(ControllingCostTableTest, EditorOpensOnlyForALoadedRow)
{
    open();
    page->openRowEditor(QStringLiteral("ZRNV-999999"));
    EXPECT_FALSE(dialog(QStringLiteral("controlling.rowEditor")));
}

} // namespace

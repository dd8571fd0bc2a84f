/*
 * Checks the closing of a project's controlling, from the list of open points to the stored
 * snapshot, and the strip that shows the lifecycle steps. The closing tests prepare contracts and
 * invoices, open the panel, wait for its first load, and confirm its dialog; the result is read
 * from the snapshot table, the labels and the snack bar. Open points make a reason compulsory, and
 * a closing needs controlling rows to freeze. The strip needs no database: it is given its facts
 * by hand, clicked at computed positions and painted into an image whose pixels are compared.
 */
#include "costs/controlling/controlling_closing_panel.h"
#include "costs/controlling/controlling_lifecycle_strip.h"

#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/workspace/current_user.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_snack_bar.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;
// The dialog's own message when open points remain and no reason has been typed.
const QString askReason = QStringLiteral("Bitte begründen, warum trotz offener Punkte abgeschlossen wird.");

class ControllingClosingPanelTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        fixture.project();
        CurrentUser::save(QStringLiteral("anna"));
    }
    void TearDown() override
    {
        // The panel is destroyed before the database it loads from.
        panel.reset();
        ZarnDatabaseFixture::TearDown();
    }
    // The panel, counting its loads, shown once its first load is.
    void open()
    {
        panel = std::make_unique<ControllingClosingPanel>(project, [this] { ++changes; });
        // Connected only after construction, which is early enough because the constructor returns
        // before the first load has ended.
        QObject::connect(panel.get(), &ControllingClosingPanel::loaded, [this] { ++loads; });
        panel->resize(900, 600);
        panel->show();
        ASSERT_TRUE(ZarnSettle::until([this] { return loads > 0; }));
    }
    // Gives the project one cost item with a budget of 1000. Without such rows a closing is
    // refused, which one test relies on by leaving this call out.
    void withControllingRows()
    {
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        CostControllingRepository(service()).saveProjectCostControl(item, project, {{"budget", 1000.0}});
    }
    // Lets the panel's jobs and their loads finish.
    void settle()
    {
        // The condition holds from the start, so this suits cases with no result to wait for, such
        // as a cancelled dialog.
        for (int i = 0; i < 4; ++i)
            ZarnSettle::until([] { return true; });
    }
    QDialog* dialog() const
    {
        for (QDialog* d : panel->findChildren<QDialog*>(QStringLiteral("closing.dialog")))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    template <class T> T* child(const QString& name) const { return panel->findChild<T*>(name); }
    QString text(const QString& name) const { return child<QLabel>(name)->text(); }
    // Returns the open points in the order in which the panel holds their widgets. The text is
    // taken from the object name: the prefix "closing.blocker." is 16 characters long, and mid(16)
    // keeps what follows. Names ending in ".text" are skipped, or a point could be listed twice.
    QStringList blockerLines() const
    {
        QStringList lines;
        for (QWidget* line : panel->findChildren<QWidget*>())
            if (line->objectName().startsWith(QLatin1String("closing.blocker.")) &&
                !line->objectName().endsWith(QLatin1String(".text")))
                lines << line->objectName().mid(16);
        return lines;
    }
    qint64 snapshots() const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM project_controlling_snapshots")).toLongLong();
    }

    CostFixture fixture{service(), project};
    std::unique_ptr<ControllingClosingPanel> panel;
    int changes = 0;
    // Counts failed loads as well, since the panel emits loaded for those too; open() depends on
    // this when the first load fails.
    int loads = 0;
};

TEST_F(ControllingClosingPanelTest, OpenPointsNeedAReasonAndTheClosingIsShown)
{
    withControllingRows();
    // One unpaid invoice that is no final invoice produces both open points: the contract lacks
    // its Schlussrechnung, and the invoice is not fully paid.
    fixture.invoice(fixture.contract(), "received", item, 10);
    open();

    EXPECT_FALSE(child<QProgressBar>("closing.progress"));
    EXPECT_EQ(text("closing.title"), "Projektabschluss Controlling");
    EXPECT_EQ(blockerLines(),
              QStringList({"1 Auftrag/Aufträge ohne Schlussrechnung", "1 Rechnung(en) nicht vollständig bezahlt"}));
    EXPECT_FALSE(child<QWidget>("closing.none"));
    QPushButton* start = child<QPushButton>("closing.start");
    EXPECT_EQ(start->text(), "Controlling abschließen");
    EXPECT_TRUE(start->isEnabled());

    // "Abbrechen" does nothing.
    start->click();
    ASSERT_TRUE(dialog());
    dialog()->findChild<QPushButton*>("closing.cancel")->click();
    settle();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(snapshots(), 0);

    start->click();
    QDialog* closing = dialog();
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->windowTitle(), "Controlling abschließen");
    EXPECT_EQ(closing->width(), 520);
    auto* note = closing->findChild<QPlainTextEdit*>("closing.note");
    // Spaces and line breaks alone do not count as a reason, yet the field keeps them as typed.
    note->setPlainText(QStringLiteral("  \n "));
    closing->findChild<QPushButton*>("closing.ok")->click();
    // The dialog stays open with its reason line under the field, and what was typed stays.
    EXPECT_TRUE(closing->isVisible());
    EXPECT_EQ(closing->findChild<QLabel*>("closing.dialog.error")->text(), askReason);
    EXPECT_EQ(note->toPlainText(), "  \n ");
    EXPECT_EQ(snapshots(), 0);

    note->setPlainText(QStringLiteral("Bauherr nimmt ab"));
    closing->findChild<QPushButton*>("closing.ok")->click();
    ASSERT_TRUE(ZarnSettle::until([this] { return changes > 0; }));
    EXPECT_EQ(changes, 1);
    // The stored note names the user, then lists the open points joined by "; ", and puts the
    // typed reason on a line of its own.
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM project_controlling_snapshots")).toString(),
              "Abgeschlossen von anna trotz offener Punkte: 1 Auftrag/Aufträge ohne Schlussrechnung; "
              "1 Rechnung(en) nicht vollständig bezahlt\nBauherr nimmt ab");
    EXPECT_EQ(panel->facts().value("closed"), 1);
    EXPECT_EQ(text("closing.title"), "Controlling abgeschlossen");
    EXPECT_EQ(child<QPushButton>("closing.start")->text(), "Erneut abschließen (neuer Stichtag)");
    EXPECT_EQ(panel->snackBar()->text(), "Controlling abgeschlossen – der Abschluss-Stichtag ist gespeichert.");
    EXPECT_FALSE(panel->snackBar()->messages().front().error);
}

TEST_F(ControllingClosingPanelTest, WithoutOpenPointsTheNoteIsOptional)
{
    withControllingRows();
    const CostFixture::Chain chain = fixture.contract();
    // A paid invoice of type Schlussrechnung settles both possible points at once, as the contract
    // then has its final invoice and nothing is left unpaid.
    fixture.invoice(chain, "paid", item, 10, {{QStringLiteral("invoice_type"), QStringLiteral("Schlussrechnung")}});
    open();
    EXPECT_EQ(text("closing.none.text"), "Keine offenen Punkte");
    EXPECT_EQ(blockerLines(), QStringList());

    child<QPushButton>("closing.start")->click();
    QDialog* closing = dialog();
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->findChild<QLabel*>("closing.text")->text(),
              "Alle Punkte sind erledigt. Der Abschluss wird als unveränderbarer Stichtag mit Prüfsumme gespeichert.");
    closing->findChild<QPushButton*>("closing.ok")->click();
    ASSERT_TRUE(ZarnSettle::until([this] { return changes > 0; }));
    // With no open points and an empty note, only the user is recorded, without a trailing line
    // break.
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM project_controlling_snapshots")).toString(),
              "Abgeschlossen von anna");
}

TEST_F(ControllingClosingPanelTest, FailuresShowInTheRedSnack)
{
    // No master cost items: no controlling rows to freeze.
    fixture.invoice(fixture.contract(), "paid", {}, 10,
                    {{QStringLiteral("invoice_type"), QStringLiteral("Schlussrechnung")}});
    open();
    child<QPushButton>("closing.start")->click();
    dialog()->findChild<QPushButton*>("closing.ok")->click();
    // A failed closing reports no change, so the snack bar's text is what can be waited for.
    ASSERT_TRUE(ZarnSettle::until([this] { return !panel->snackBar()->text().isEmpty(); }));
    EXPECT_EQ(panel->snackBar()->text(), "Es sind noch keine Controlling-Daten vorhanden.");
    EXPECT_TRUE(panel->snackBar()->messages().front().error);
    EXPECT_EQ(changes, 0);
    // Still the first load alone: a refused closing does not reload the panel.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(snapshots(), 0);
}

TEST_F(ControllingClosingPanelTest, AFailedFirstLoadEndsTheProgress)
{
    // Without this table the panel's load fails, and the table's name must turn up in the message
    // shown.
    db().execute(QStringLiteral("DROP TABLE controlling_notices"));
    panel = std::make_unique<ControllingClosingPanel>(project, [this] { ++changes; });
    // Looked at straight after construction, before the load has been answered. This panel is then
    // dropped, and open() builds a second one whose failed load is awaited.
    EXPECT_TRUE(child<QProgressBar>("closing.progress"));
    panel.reset();
    open();
    EXPECT_FALSE(child<QProgressBar>("closing.progress"));
    EXPECT_FALSE(child<QPushButton>("closing.start"));
    // No value means the open points are unknown, which differs from an empty list meaning there
    // are none. The panel therefore offers no start button.
    EXPECT_FALSE(panel->blockers().has_value());
    const QString shown = panel->snackBar()->text();
    EXPECT_TRUE(shown.startsWith(QLatin1String("Abschluss laden fehlgeschlagen: "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("controlling_notices"))) << shown.toStdString();
    EXPECT_TRUE(panel->snackBar()->messages().front().error);
    // The message also stays in the panel itself, where it replaces the content that could not be
    // loaded.
    EXPECT_EQ(text("closing.failure"), shown);
}

class ControllingLifecycleStripTest : public ::testing::Test {};

TEST_F(ControllingLifecycleStripTest, ATapOpensTheStepsTabAndTheMarkersShowTheState)
{
    ControllingLifecycleFacts facts;
    facts.set("closed", 1);
    QStringList opened;
    ControllingLifecycleStrip strip(facts, [&opened](const QString& tab) { opened << tab; });
    EXPECT_EQ(strip.objectName(), "controlling.lifecycle");
    strip.resize(968, ControllingLifecycleStripPainter::height);
    strip.show();
    // The strip has a margin of 6 on either side and eight equal cells: (968 - 12) / 8 = 119.5.
    const qreal cell = (968 - 12) / 8.0;
    // Steps count from 1, so half a cell is taken off: step 3 lies at 6 + 119.5 * 2.5 = 304.75,
    // cut to 304, and step 8 at 902.
    const auto middleOf = [cell](int step) { return QPoint(int(6 + cell * (step - 0.5)), 30); };
    QTest::mouseClick(&strip, Qt::LeftButton, {}, middleOf(3));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, middleOf(8));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, middleOf(1));
    // The tabs arrive in the order of the clicks, steps 3, 8 and 1, and not in the order of the
    // strip.
    EXPECT_EQ(opened, QStringList({"Vergaben (AVA)", "Abschluss", "Kosten"}));

    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        ControllingLifecycleStripPainter::paint(painter, QRectF(image.rect()), strip.steps(), strip.font());
    }
    // Left of each marker's centre, clear of its number or check.
    const auto marker = [&](int step) {
        // A marker starts 10 to the right of its cell's left edge, so its centre lies one radius
        // further. For step 2 that is 6 + 119.5 + 10 = 135.5 plus the radius, and the pixel is
        // read 7 to the left of it.
        const qreal centre = 6 + cell * (step - 1) + 10 + ControllingLifecycleStripPainter::markerRadius;
        return QColor(image.pixel(int(centre - 7), 30)).rgb();
    };
    // Three states are told apart by colour: step 1 takes the theme's accent, step 2 a fixed pale
    // grey, and step 8 a fixed green because the facts say closed.
    EXPECT_EQ(marker(1), zarn().accent.toQColor().rgb());
    EXPECT_EQ(marker(2), QColor(0xDC, 0xE3, 0xE9).rgb());
    EXPECT_EQ(marker(8), QColor(0x2D, 0x8A, 0x57).rgb());
}

} // namespace

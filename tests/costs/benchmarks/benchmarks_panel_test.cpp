/*
 * Puts the benchmark import dialog and the benchmarks panel through their use against the
 * fixture's database. Values come in either through the dialog, from pasted text or a file, or
 * through library(), which stores them directly by CostEstimateRepository; the expectations then
 * read them back from the repository or from the panel's labels. Files and panel contents load
 * asynchronously, so each such step waits with settle() until reading() or loading() turns false.
 * Widgets are found by object name, and the shared failures list must stay empty wherever a test
 * checks it.
 */
#include "costs/benchmarks/benchmark_import_dialog.h"
#include "costs/benchmarks/benchmarks_panel.h"

#include "core/data/zarn_database.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "shell/shell_support.h"
#include "support/database_fixture.h"
#include "support/xlsx_builder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

// Builds a tab-separated table with a header line and count value rows. The first arg() fills both
// %1 places and the second fills %2, so i = 2 gives "312", "Gruppe 312", "m² BGF", 100, 202, 300.
// The header is not a value: pastedTable(12) is recognised as 12 rows.
QString pastedTable(int count)
{
    QString text = QStringLiteral("KG\tBezeichnung\tEinheit\tvon\tMittel\tbis\n");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1\tGruppe %1\tm² BGF\t100\t%2\t300\n").arg(310 + i).arg(200 + i);
    return text;
}

class BenchmarksPanelTest : public ZarnDatabaseFixture {
protected:
    void TearDown() override
    {
        // Deleting one widget can delete another in the list, such as a dialog owned by its
        // parent. The QPointers turn null in that case, and deleting null does nothing, so no
        // widget is deleted twice.
        QList<QPointer<QWidget>> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            open << widget;
        for (const QPointer<QWidget>& widget : open)
            delete widget.data();
        // Jobs started by the deleted widgets may still be running, so both queues are drained
        // before the base class takes its database down.
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        ZarnDatabaseFixture::TearDown();
    }
    // A stored library of `count` values.
    QString library(CostSystem system, const QString& title, int count, double vat = 19)
    {
        // A vat of 0 stands for net prices, which the panel shows as "netto" instead of "inkl.
        // MwSt".
        BenchmarkLibraryInfo info;
        info.title = title;
        info.source = title;
        info.system = system;
        info.vatIncludedPct = vat;
        QList<CostBenchmark> values;
        for (int i = 0; i < count; ++i) {
            CostBenchmark b;
            // DIN 276 codes count up from 310, so five values get 310 to 314; the other systems
            // get C1, C2 and so on.
            b.code = system == CostSystem::din276 ? QString::number(310 + i) : QStringLiteral("C%1").arg(i + 1);
            b.title = QStringLiteral("Wert %1").arg(i);
            b.unit = QStringLiteral("m² BGF");
            b.mid = 100 + i;
            values << b;
        }
        // The returned id is also the tail of the panel's object names for this library, which is
        // how tests reach its button, subtitle and delete button.
        return CostEstimateRepository(service()).importLibrary(info, values);
    }
    // A missing child is reported by its name, but EXPECT lets the test run on and null is
    // returned. Use it for widgets that must exist, since callers dereference the result directly.
    template <class T> static T* child(QObject* parent, const QString& name)
    {
        T* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QStringList failures;
    // The sink writes into this fixture object, so widgets holding it must be gone before the
    // fixture is; TearDown sees to those still open.
    FailureSink sink = [this](const QString& text) { failures << text; };
};

TEST_F(BenchmarksPanelTest, TheDialogCountsWhatItRecognisesAndImportsIt)
{
    // Pins the date so that the year expected in the source field does not depend on the day the
    // test runs.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 2));
    QWidget parent;
    // An empty optional means the callback has not run yet, which a plain int could not tell from
    // a dialog that reports 0.
    std::optional<int> imported;
    QPointer<BenchmarkImportDialog> dialog =
        showBenchmarkImport(&parent, CostSystem::din276, sink, [&](int count) { imported = count; });
    QDialog* window = dialog->dialog();
    EXPECT_EQ(child<QLineEdit>(window, "bm.source")->text(), "BKI 2026");
    EXPECT_EQ(child<QLineEdit>(window, "bm.currency")->text(), "EUR");
    EXPECT_TRUE(child<QCheckBox>(window, "bm.vat")->isChecked());
    EXPECT_EQ(child<QLineEdit>(window, "bm.vatPct")->text(), "19");
    auto* import = child<QPushButton>(window, "bm.import");
    EXPECT_EQ(import->text(), "0 einlesen");
    EXPECT_FALSE(import->isEnabled());

    // Pasted text is recognised at once, so the counts can be checked without waiting, unlike
    // those from a file.
    child<QPlainTextEdit>(window, "bm.text")->setPlainText(pastedTable(12));
    EXPECT_EQ(child<QLabel>(window, "bm.count")->text(), "12 Kennwerte erkannt");
    const QStringList preview = child<QLabel>(window, "bm.preview")->text().split(u'\n');
    // The preview shows the first 8 of 12 values and one closing line for the other 12 - 8 = 4,
    // which makes 9 lines.
    ASSERT_EQ(preview.size(), 9);
    EXPECT_EQ(preview.last(), QString::fromUtf8("… und 4 weitere"));
    EXPECT_EQ(import->text(), "12 einlesen");
    EXPECT_TRUE(import->isEnabled());

    // A damaged workbook: the failure shows and the rows stay.
    dialog->takeFile(QStringLiteral("kaputt.xlsx"), QByteArray("PK\x03\x04kaputt"));
    ASSERT_TRUE(settle([&] { return !dialog->reading(); }));
    auto* error = child<QLabel>(window, "bm.dialog.error");
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(error->text().startsWith(QString::fromUtf8("Kennwerte lesen fehlgeschlagen: ")))
        << error->text().toStdString();
    EXPECT_EQ(dialog->state().benchmarks().size(), 12);
    dialog->takeFile(QStringLiteral("Kennwerte.xlsx"),
                     XlsxBuilder::workbook(XlsxBuilder::Rows{{"KG", "Mittel"}, {"331", "240"}, {"332", "250"}}));
    ASSERT_TRUE(settle([&] { return !dialog->reading(); }));
    // A readable workbook clears the earlier error and replaces the 12 pasted rows with its own 2.
    EXPECT_TRUE(error->isHidden());
    EXPECT_EQ(child<QPushButton>(window, "bm.file")->text(), "Kennwerte.xlsx");
    EXPECT_EQ(import->text(), "2 einlesen");
    // The last input wins: new text drops the workbook, so the file button shows its prompt again
    // and the import stores 12 values, not 2 or 14.
    child<QPlainTextEdit>(window, "bm.text")->setPlainText(pastedTable(12));
    EXPECT_EQ(child<QPushButton>(window, "bm.file")->text(), QString::fromUtf8("Excel / CSV wählen"));

    child<QLineEdit>(window, "bm.buildingType")->setText(QStringLiteral("Schulen"));
    child<QLineEdit>(window, "bm.priceDate")->setText(QStringLiteral("1. Quartal 2025"));
    import->click();
    ASSERT_TRUE(settle([&] { return imported.has_value(); }));
    EXPECT_EQ(*imported, 12);
    const ZarnRows libraries = CostEstimateRepository(service()).libraries(CostSystem::din276);
    ASSERT_EQ(libraries.size(), 1);
    // The stored title joins source, building type and price date with a middle dot.
    EXPECT_EQ(libraries[0].text("title"), QString::fromUtf8("BKI 2026 · Schulen · 1. Quartal 2025"));
    EXPECT_EQ(libraries[0].int64("count"), 12);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(BenchmarksPanelTest, ADialogClosedOtherwiseStoresNothing)
{
    QWidget parent;
    std::optional<int> imported;
    // The dialog starts with three rows already given as text, so there is something to import
    // when it is rejected.
    QPointer<BenchmarkImportDialog> dialog = showBenchmarkImport(
        &parent, CostSystem::ebkpH, sink, [&](int count) { imported = count; }, pastedTable(3));
    EXPECT_EQ(child<QLineEdit>(dialog->dialog(), "bm.currency")->text(), "CHF");
    EXPECT_FALSE(child<QCheckBox>(dialog->dialog(), "bm.vat")->isChecked());
    dialog->dialog()->reject();
    // The callback also runs when the dialog is rejected, with a count of 0, so the caller can
    // wait for it in either case.
    ASSERT_TRUE(settle([&] { return imported.has_value(); }));
    EXPECT_EQ(*imported, 0);
    EXPECT_TRUE(CostEstimateRepository(service()).libraries(CostSystem::ebkpH).isEmpty());
}

TEST_F(BenchmarksPanelTest, ThePanelShowsTheSystemsLibrariesAndFollowsSelectionAndDeletion)
{
    // This system has no library stored, so its panel shows the empty text and a count of 0.
    CostBenchmarksPanel empty(CostSystem::oenormB1801, sink);
    ASSERT_TRUE(settle([&] { return !empty.loading(); }));
    EXPECT_EQ(child<QLabel>(&empty, "bm.panel.empty")->text(),
              QString::fromUtf8("Noch keine Kennwerte für ÖNORM B 1801-1."));
    EXPECT_EQ(child<QLabel>(&empty, "bm.panel.heading")->text(), QString::fromUtf8("0 Kennwerte · ÖNORM B 1801-1"));

    const QString older = library(CostSystem::din276, QStringLiteral("BKI 2025"), 5, 0);
    const QString newer = library(CostSystem::din276, QStringLiteral("BKI 2026"), 12);
    library(CostSystem::ebkpH, QStringLiteral("CRB"), 2, 0);
    CostBenchmarksPanel panel(CostSystem::din276, sink);
    ASSERT_TRUE(settle([&] { return !panel.loading(); }));
    // With no library selected the panel lists the values of all DIN 276 libraries, 5 + 12 = 17;
    // the 2 eBKP-H values stay out.
    EXPECT_EQ(panel.benchmarks().size(), 17);
    EXPECT_EQ(child<QLabel>(&panel, "bm.panel.library.subtitle." + newer)->text(),
              QString::fromUtf8("12 Werte · EUR · inkl. MwSt"));
    EXPECT_EQ(child<QLabel>(&panel, "bm.panel.library.subtitle." + older)->text(),
              QString::fromUtf8("5 Werte · EUR · netto"));

    child<QPushButton>(&panel, "bm.panel.library." + newer)->click();
    ASSERT_TRUE(settle([&] { return !panel.loading(); }));
    EXPECT_EQ(panel.libraryId(), newer);
    EXPECT_EQ(child<QLabel>(&panel, "bm.panel.heading")->text(), QString::fromUtf8("12 Kennwerte · DIN 276"));

    // Deleting the selected library shows all values again.
    child<QToolButton>(&panel, "bm.panel.delete." + newer)->click();
    ASSERT_TRUE(settle([&] { return !panel.loading(); }));
    EXPECT_FALSE(panel.libraryId().has_value());
    EXPECT_EQ(panel.benchmarks().size(), 5);

    // Switching the system clears the selection.
    panel.selectLibrary(older);
    ASSERT_TRUE(settle([&] { return !panel.loading(); }));
    child<QPushButton>(&panel, "bm.panel.system.EBKP_H")->click();
    ASSERT_TRUE(settle([&] { return !panel.loading(); }));
    EXPECT_FALSE(panel.libraryId().has_value());
    // These are the 2 values of the CRB library. The DIN 276 id selected before must not carry
    // over, as it would match nothing here.
    EXPECT_EQ(panel.benchmarks().size(), 2);

    // The search is taken on Enter only.
    panel.setSystem(CostSystem::din276);
    ASSERT_TRUE(settle([&] { return !panel.loading(); }));
    auto* search = child<QLineEdit>(&panel, "bm.panel.search");
    search->setText(QStringLiteral("312"));
    // Setting the text starts no search, so all 5 values are still listed.
    EXPECT_EQ(panel.benchmarks().size(), 5);
    // The signal is emitted by hand in place of the Enter key. Of the codes 310 to 314 only 312
    // matches, which leaves one value.
    emit search->returnPressed();
    ASSERT_TRUE(settle([&] { return !panel.loading(); }));
    EXPECT_EQ(panel.benchmarks().size(), 1);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(BenchmarksPanelTest, AnAnswerForAClosedPanelIsDropped)
{
    library(CostSystem::din276, QStringLiteral("BKI"), 3);
    // Holds the load back until release(), so the panel is deleted while its answer is still
    // outstanding.
    ZarnTestDatabase::HeldWorker held;
    QPointer<CostBenchmarksPanel> panel = new CostBenchmarksPanel(CostSystem::din276, sink);
    EXPECT_TRUE(panel->loading());
    delete panel.data();
    held.release();
    ZarnAsync::waitForIdle();
    // Runs what the finished job has queued for this thread; without it an answer reaching the
    // deleted panel could go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(failures.isEmpty());
}

} // namespace

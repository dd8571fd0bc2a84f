/*
 * Drives the print layout panel over a template folder of its own and a firm saved in the test
 * database. open() stores the firm, builds the panel and waits until it has loaded; a test then
 * edits through widgets or calls the panel directly, and compares the layout in memory, the files
 * on disk and the texts shown. Loading, saving, resetting and the sample PDF may finish later, so
 * steps are separated by waiting for a state or, through settle(), for the panel's settled signal.
 */
#include "core/data/site_records/company_profile_repository.h"
#include "core/pdf/pdf_engine.h"
#include "core/platform/file_opener.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "settings/print_layout_panel.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"
#include "support/worker_settle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PrintLayoutPanelTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        root = ZarnTestEnv::freshDir(QStringLiteral("vorlagen"));
    }
    // The order matters: once the panel is gone it starts no new work, waitForIdle lets running
    // tasks end, and processEvents delivers what they queued. The database closes after that,
    // since tasks may still be using it.
    void TearDown() override
    {
        panel.reset();
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();
        ZarnDatabaseFixture::TearDown();
    }

    // The panel loads as soon as it is built, so the profile, and a template file that a test
    // wants to be found, must be in place first.
    void open(const QString& firm)
    {
        CompanyProfile profile;
        profile.name = firm;
        profile.userName = QStringLiteral("Jörg Müller");
        CompanyProfileRepository().save(profile);
        PrintLayoutPanelInputs inputs;
        inputs.store = TemplateStore(root);
        inputs.failure = [this](const QString& text) { failures.append(text); };
        panel = std::make_unique<PrintLayoutPanel>(std::move(inputs));
        panel->resize(1000, 680);
        panel->show();
        ASSERT_TRUE(ZarnSettle::until([&] { return !panel->loading(); }));
    }
    template <class T> T* find(const QString& key) { return panel->findChild<T*>(key); }
    QString text(const char* key) { return find<QLabel>(QString::fromLatin1(key))->text(); }
    // Connects before acting, so a signal sent during the act itself is not missed. The check is
    // an EXPECT because an ASSERT would return early and skip the disconnect, leaving a lambda
    // that writes to the dead local done.
    void settle(const std::function<void()>& act)
    {
        bool done = false;
        const auto connection = QObject::connect(panel.get(), &PrintLayoutPanel::settled, [&] { done = true; });
        act();
        EXPECT_TRUE(ZarnSettle::until([&] { return done; }));
        QObject::disconnect(connection);
    }
    PrintLayoutStore store() const { return PrintLayoutStore(TemplateStore(root)); }

    QString root;
    std::unique_ptr<PrintLayoutPanel> panel;
    QStringList failures;
};

} // namespace

// With no firm and no file in the folder, the panel stays on the standard and shows the built-in
// default layout.
TEST_F(PrintLayoutPanelTest, WithoutAFirmOnlyTheStandardCanBeChosen)
{
    open(QString());
    auto* firm = find<QPushButton>(QStringLiteral("layout.scope.company"));
    EXPECT_EQ(firm->text(), "Meine Firma");
    EXPECT_FALSE(firm->isEnabled());
    EXPECT_FALSE(find<QLabel>(QStringLiteral("layout.ownLine"))->isVisible());
    EXPECT_EQ(find<QPushButton>(QStringLiteral("layout.reset"))->text(), "ZARNOVA-Druckbild wiederherstellen");
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("layout.save"))->isEnabled());
    EXPECT_EQ(panel->layout(), PrintLayout());
}

TEST_F(PrintLayoutPanelTest, TheFirmsOwnLayoutIsCreatedSavedAndRemoved)
{
    open(QStringLiteral("Muster AG"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("layout.scope.company")), Qt::LeftButton);
    ASSERT_TRUE(ZarnSettle::until([&] { return panel->forCompany(); }));
    EXPECT_EQ(text("layout.ownLine"), "Noch kein eigenes Druckbild – Speichern legt eines an.");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("layout.reset"))->text(), "Eigenes Druckbild entfernen");

    find<QCheckBox>(QStringLiteral("layout.logoRight"))->setChecked(true);
    auto* save = find<QPushButton>(QStringLiteral("layout.save"));
    EXPECT_TRUE(save->isEnabled());
    settle([&] { QTest::mouseClick(save, Qt::LeftButton); });
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Muster AG/Druckbild.json")));
    // Saving for the firm must not create the standard's file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(store().file()));
    EXPECT_EQ(text("layout.message"), "Gespeichert – gilt für Muster AG.");
    EXPECT_EQ(text("layout.ownLine"), "Eigenes Druckbild für Muster AG.");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(panel->layout().logoRight);

    // The message stays while another kind is chosen and goes with the next edit.
    panel->chooseReport(QStringLiteral("maengel"));
    EXPECT_EQ(text("layout.message"), "Gespeichert – gilt für Muster AG.");
    // This edit stays unsaved: the reset below has to throw it away together with the file, which
    // the comparison with a default layout shows.
    find<QCheckBox>(QStringLiteral("layout.pageNumbers"))->setChecked(false);
    EXPECT_EQ(text("layout.message"), "");

    // The first round deletes the file; the second finds none and must still settle with the same
    // message and the default layout.
    for (int round = 0; round < 2; ++round) {
        settle([&] { panel->reset(); });
        EXPECT_EQ(text("layout.message"), "Eigenes Druckbild entfernt – es gilt wieder der Standard.");
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Muster AG/Druckbild.json")));
        EXPECT_FALSE(panel->hasOwn());
        EXPECT_EQ(panel->layout(), PrintLayout());
    }

    // Back to the standard: unsaved changes are dropped.
    find<QCheckBox>(QStringLiteral("layout.footerZarn"))->setChecked(false);
    panel->chooseScope(false);
    ASSERT_TRUE(ZarnSettle::until([&] { return !panel->dirty(); }));
    EXPECT_TRUE(panel->layout().footerZarn);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

// Sliders move in fixed steps, but a file may hold values between them. Such a value is kept and
// shown exactly until its slider moves; from then on the value belonging to the position is
// stored.
TEST_F(PrintLayoutPanelTest, SlidersRoundAsTheyStoreAndAFileValueShowsUntilMoved)
{
    QDir().mkpath(root + QStringLiteral("/Standard"));
    QFile file(store().file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"schriftgroesse": 9.3, "rand_links": 12.7, "berichte": {"lv": {"einleitung": "Vorab"}}})");
    file.close();
    open(QString());
    EXPECT_EQ(text("layout.marginLeft.value"), "12.7");
    EXPECT_EQ(text("layout.baseSize.value"), "9.3 pt");

    struct Case {
        const char* slider;
        int position;
        double PrintLayout::*field;
        double stored;
        const char* shown;
    };
    // Positions 5 and 6 give 9.5 and 10, so the size is 7 + 0.5 * position; the file's 9.3 would
    // be at 4.6 and rounds to 5. The margins follow 3 + position, which puts 12.7 at 9.7, rounded
    // to 10. The first row goes to 6 before the second returns to 5, because setting a QSlider to
    // the value it already has emits no change and 9.3 would stay.
    const Case cases[] = {
        // The file's values stand at positions 5 and 10; a move leaves them.
        {"baseSize", 6, &PrintLayout::baseSize, 10, "10 pt"},
        {"baseSize", 5, &PrintLayout::baseSize, 9.5, "9.5 pt"},
        {"logoHeight", 21, &PrintLayout::logoHeight, 33, "33 pt"},
        {"marginLeft", 11, &PrintLayout::marginLeft, 14, "14"},
        {"marginTop", 0, &PrintLayout::marginTop, 3, "3"},
    };
    for (const Case& c : cases) {
        find<QSlider>(QStringLiteral("layout.") + c.slider)->setValue(c.position);
        EXPECT_EQ(panel->layout().*c.field, c.stored) << c.slider << " " << c.position;
        EXPECT_EQ(text((std::string("layout.") + c.slider + ".value").c_str()), c.shown) << c.slider;
    }
    // The file does not name the right margin and no row moves it, so moving the left one must
    // leave it alone.
    EXPECT_EQ(panel->layout().marginRight, 12.7);

    // Another report kind fills the two fields and leaves "Speichern" as it was.
    auto* save = find<QPushButton>(QStringLiteral("layout.save"));
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("layout.intro"))->toPlainText(), "Vorab");
    panel->chooseReport(QStringLiteral("terminplan"));
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("layout.intro"))->toPlainText(), "");
    EXPECT_TRUE(save->isEnabled());
    // The panel is already on the standard. Choosing it again drops the slider moves and goes back
    // to the file, and filling the fields for another kind must then leave saving disabled.
    panel->chooseScope(false);
    ASSERT_TRUE(ZarnSettle::until([&] { return !panel->dirty(); }));
    panel->chooseReport(QStringLiteral("lv"));
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("layout.intro"))->toPlainText(), "Vorab");
    EXPECT_FALSE(save->isEnabled());
}

// A kind is marked as adapted while it has a setting of its own. Two blanks are enough, since the
// text is kept untrimmed, and clearing the text again removes the kind's entry altogether.
TEST_F(PrintLayoutPanelTest, ReportTextsMarkTheKindAndColoursApplyOnceTheyAreHex)
{
    open(QString());
    auto* list = find<QComboBox>(QStringLiteral("layout.report"));
    auto* intro = find<QPlainTextEdit>(QStringLiteral("layout.intro"));
    intro->setFocus();
    QTest::keyClicks(intro, QStringLiteral("  "));
    EXPECT_EQ(list->itemText(0), "Leistungsverzeichnis (für Bieter)  ·  angepasst");
    EXPECT_EQ(panel->layout().report(QStringLiteral("lv")).intro, "  ");
    intro->clear();
    EXPECT_EQ(list->itemText(0), "Leistungsverzeichnis (für Bieter)");
    EXPECT_TRUE(panel->layout().reports.isEmpty());

    auto* format = find<QComboBox>(QStringLiteral("layout.format"));
    EXPECT_EQ(format->itemText(0), "Vorgabe (A4 hoch)");
    // The first entry of the format list names the default of the chosen kind, so its label
    // changes with the kind.
    panel->chooseReport(QStringLiteral("terminplan"));
    EXPECT_EQ(format->itemText(0), "Vorgabe (A3 quer)");
    find<QCheckBox>(QStringLiteral("layout.signature"))->setChecked(false);
    EXPECT_EQ(list->itemText(7), "Terminplan  ·  angepasst");

    auto* hex = find<QLineEdit>(QStringLiteral("layout.primary"));
    EXPECT_EQ(hex->text(), "#102A43");
    hex->clear();
    // Five digits are no colour yet, so the layout keeps the old one. The sixth completes it,
    // without a # and in lower case, and it is stored with FF in front for full opacity. The field
    // keeps what was typed until choosing a kind refills it as #1F4E79.
    QTest::keyClicks(hex, QStringLiteral("1f4e7"));
    EXPECT_EQ(panel->layout().primary, 0xFF102A43u);
    QTest::keyClicks(hex, QStringLiteral("9"));
    EXPECT_EQ(panel->layout().primary, 0xFF1F4E79u);
    EXPECT_EQ(hex->text(), "1f4e79");
    panel->chooseReport(QStringLiteral("lv"));
    EXPECT_EQ(hex->text(), "#1F4E79");
}

// Builds started and previews finished are counted separately, so a build that was started during
// the burst and then discarded would show as well.
TEST_F(PrintLayoutPanelTest, ABurstOfChangesBuildsOneSampleAfterThePause)
{
    open(QString());
    ASSERT_TRUE(ZarnSettle::until([&] { return panel->previewCount() == 1; }));
    EXPECT_TRUE(panel->preview().has_value());
    const int started = panel->buildsStarted();
    auto* slider = find<QSlider>(QStringLiteral("layout.marginTop"));
    QElapsedTimer clock;
    clock.start();
    // Twenty moves 14 ms apart take about 280 ms, and each position differs from the one before so
    // that the slider emits a change. The limit below ends the test if the machine stretched the
    // gaps, since a long gap could count as the pause.
    for (int i = 0; i < 20; ++i) {
        slider->setValue(5 + i);
        QTest::qWait(14);
    }
    const qint64 lastMove = clock.elapsed();
    ASSERT_LT(lastMove, 420) << "the machine was too slow for the burst";
    EXPECT_EQ(panel->buildsStarted(), started);
    ASSERT_TRUE(ZarnSettle::until([&] { return panel->previewCount() == 2; }));
    // lastMove is read after the final wait of 14 ms, so the pause began about that much earlier.
    // The allowance of 20 ms covers this and leaves a little for timer inaccuracy.
    EXPECT_GE(clock.elapsed() - lastMove, PrintLayoutPanel::previewDelayMs - 20);
    QTest::qWait(100);
    EXPECT_EQ(panel->buildsStarted(), started + 1);
    EXPECT_EQ(panel->viewer()->document()->path(), "druckbild-2.pdf");
}

TEST_F(PrintLayoutPanelTest, TheSampleFileIsWrittenAndOpened)
{
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "poppler-utils missing";
    open(QStringLiteral("Muster AG"));
    QStringList opened;
    // Stands in for the real opener while this object lives: the path is noted and true reports
    // success, so no viewer has to start.
    const FileOpener::Override opener([&](const QString& path, QString*) {
        opened.append(path);
        return true;
    });
    settle([&] { QTest::mouseClick(find<QPushButton>(QStringLiteral("layout.openSample")), Qt::LeftButton); });
    ASSERT_EQ(opened.size(), 1);
    const QString expected = QStringLiteral("/Berichte/Vorlagen/Muster_lv_") +
                             ReportFiles::dateStamp(ZarnClock::nowLocal()) + QStringLiteral(".pdf");
    EXPECT_TRUE(QDir::fromNativeSeparators(opened[0]).endsWith(expected)) << opened[0].toStdString();
    const QString text = ZarnPdfTools::text(opened[0]);
    for (const char* part : {"Leistungsverzeichnis (für Bieter)", "Baustelleneinrichtung", "48’500.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

// Both scopes are blocked through the file system, so the errors are real ones. After the failed
// save the edit must still be there and count as unsaved, and no success message may appear.
TEST_F(PrintLayoutPanelTest, FailedSavesAndResetsAreSaidAndChangeNothing)
{
    open(QStringLiteral("Muster AG"));
    panel->chooseScope(true);
    ASSERT_TRUE(ZarnSettle::until([&] { return panel->forCompany() && !panel->loading(); }));
    // A file where the firm's folder belongs, a folder where the standard's file belongs.
    QFile blocker(root + QStringLiteral("/Muster AG"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    find<QCheckBox>(QStringLiteral("layout.headerLine"))->setChecked(false);
    settle([&] { panel->save(); });
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Speichern fehlgeschlagen: "))) << failures[0].toStdString();
    EXPECT_TRUE(panel->dirty());
    EXPECT_FALSE(panel->message().has_value());
    EXPECT_FALSE(panel->layout().headerLine);

    panel->chooseScope(false);
    ASSERT_TRUE(ZarnSettle::until([&] { return !panel->forCompany() && !panel->dirty(); }));
    // mkpath makes a folder at the path of the layout file itself, so the reset cannot handle it
    // as a file.
    QDir().mkpath(store().file());
    settle([&] { panel->reset(); });
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[1].startsWith(QStringLiteral("Zurücksetzen fehlgeschlagen: "))) << failures[1].toStdString();
    EXPECT_FALSE(panel->message().has_value());
}

#include "planviewer/classification_page.h"
#include "settings/company_profile_page.h"
#include "shell/admin/admin_area.h"
#include "shell/services/admin_navigation.h"
#include "shell/services/demo_project.h"
#include "shell/services/training_project.h"
#include "shell/shell_main_window.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ShellTest::freshStart;
using ShellTest::settle;

struct AdminWindow : ShellMainWindow {
    AdminArea* area() { return find<AdminArea>(QStringLiteral("admin.area")); }
    QString shownSection()
    {
        AdminArea* shown = area();
        QWidget* page = shown ? shown->sectionPage() : nullptr;
        return page ? page->property("adminSection").toString() : QString();
    }
    QStringList highlighted()
    {
        QStringList keys;
        for (AdminRailRow* row : area()->findChildren<AdminRailRow*>())
            if (row->isChecked())
                keys << row->objectName();
        return keys;
    }
    void tap(const QString& name)
    {
        auto* row = area()->findChild<AdminRailRow*>(name);
        ASSERT_TRUE(row) << name.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
    }
};

class RecordedTraining : public TrainingProject {
public:
    void open(ShellContext&) override { ++opened; }
    int opened = 0;
};

class RecordedDemo : public DemoProject {
public:
    void open(ShellContext&) override { ++opened; }
    int opened = 0;
};

TEST(AdminArea, TheRailListsItsEntriesInOrderWithTheirSubtitles)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(16));
    QStringList rows;
    for (AdminRailRow* row : window.area()->findChildren<AdminRailRow*>())
        rows << row->objectName() + "|" + row->text() + "|" + row->subtitle();
    EXPECT_EQ(rows, (QStringList{"admin.section.verwaltung|Benutzer & Projekte|Nutzer, Rollen, Rechte",
                                 "admin.musterprojekt|Musterprojekt|Beispielprojekt anlegen",
                                 "admin.schulungsprojekt|Schulungsprojekt|Übungsszenario Lindenhof",
                                 "admin.section.leistungstest|Leistungstest|Großes Projekt messen",
                                 "admin.section.konto|Konto & Team|", "admin.section.firma|Firma|",
                                 "admin.section.vorlagen|Vorlagen|", "admin.section.darstellung|Darstellung|",
                                 "admin.section.sicherung|Sicherung|", "admin.section.klassifikation|Klassifikation|",
                                 "admin.firmen|Firmen & Gewerke|Adressbuch und Gewerke"}));
    EXPECT_EQ(window.area()->findChild<QWidget*>("admin.rail")->width(), AdminArea::railWidth);
}

TEST(AdminArea, OpensOnTheCompanyPageAndAnUnknownKeyShowsItWithNothingHighlighted)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(16));
    EXPECT_EQ(window.shownSection(), "firma");
    EXPECT_TRUE(qobject_cast<CompanyProfilePage*>(window.area()->sectionPage()));
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.firma"});

    AdminNavigation* navigation = window.state().services().find<AdminNavigation>();
    ASSERT_TRUE(navigation);
    navigation->openSection(window.state(), "gibtsnicht");
    ASSERT_TRUE(settle([&] { return window.area()->shownSection() == "gibtsnicht"; }));
    EXPECT_TRUE(qobject_cast<CompanyProfilePage*>(window.area()->sectionPage()));
    EXPECT_EQ(window.shownSection(), "firma");
    EXPECT_TRUE(window.highlighted().isEmpty());

    // A section nobody offers yet shows its placeholder, highlighted.
    window.tap("admin.section.konto");
    ASSERT_TRUE(settle([&] { return window.shownSection() == "konto"; }));
    EXPECT_EQ(window.area()->sectionPage()->objectName(), "admin.placeholder");
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.konto"});
}

TEST(AdminArea, CompaniesLeavesTheAreaAndTheReturnShowsTheEntryChosenBefore)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(16));
    window.tap("admin.section.klassifikation");
    ASSERT_TRUE(settle([&] { return window.shownSection() == "klassifikation"; }));
    QWidget* before = window.area()->sectionPage();
    EXPECT_TRUE(qobject_cast<ClassificationPage*>(before));
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.klassifikation"});

    window.tap("admin.firmen");
    ASSERT_TRUE(settle([&] { return window.shownModule() == 19; }));
    ASSERT_TRUE(window.openModule(16));
    ASSERT_TRUE(settle([&] { return window.area() && window.shownSection() == "klassifikation"; }));
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.klassifikation"});
}

TEST(AdminArea, TheActionsAreNeverHighlightedAndRunTheFramesActions)
{
    freshStart();
    AdminWindow window;
    auto training = std::make_shared<RecordedTraining>();
    auto demo = std::make_shared<RecordedDemo>();
    ASSERT_TRUE(window.loaded());
    window.state().services().provide<TrainingProject>(training);
    window.state().services().provide<DemoProject>(demo);
    ASSERT_TRUE(window.openModule(16));
    window.tap("admin.schulungsprojekt");
    window.tap("admin.musterprojekt");
    EXPECT_EQ(training->opened, 1);
    EXPECT_EQ(demo->opened, 1);
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.firma"});
    EXPECT_EQ(window.shownSection(), "firma");
    EXPECT_EQ(window.state().moduleIndex, 16);
}

} // namespace

// The models room's version comparison: the menu entry's choice, the comparison page over the
// module area, the 3D page on the newer version over it and the way back.
#include "shell/issue_dialog_support.h"

#include "bim/bim_compare_page.h"
#include "bim/bim_page.h"
#include "bim/ifc_3d_page.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/ui/help_button.h"
#include "support/database_fixture.h"
#include "support/ifc_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Puts a model where the models page finds it, as a file below the shell's data folder and as a
// row of the database. The returned record holds the same values for comparison, and no others are
// filled in.
BimModelRecord storedModel(const IssueDialogTest::Shell& shell, const QString& id, const QString& name,
                           const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(shell.appData + QStringLiteral("/Modelle"));
    BimModelRecord model;
    model.id = id;
    model.name = name;
    model.filePath = shell.appData + QStringLiteral("/Modelle/") + file;
    model.building = QStringLiteral("A");
    model.discipline = QStringLiteral("Architektur");
    QFile out(model.filePath);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. The file is
    // closed when the function returns, and only then are its bytes sure to be written.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    // The project id ties the row to the shell's project. No element count is given, which is why
    // the choice dialog later shows "0 Bauteile".
    ZarnTestDatabase::insertRow(ZarnDatabase::instance().database(), QStringLiteral("bim_models"),
                                {{"id", id},
                                 {"project_id", shell.projectId},
                                 {"name", name},
                                 {"file_path", model.filePath},
                                 {"building", "A"},
                                 {"discipline", "Architektur"}});
    return model;
}

// Finds a dialog by object name among the top-level widgets, as the test holds no pointer to it. A
// closed dialog that still exists does not count. The result is null when none is shown or the
// widget is no QDialog.
QDialog* visibleDialog(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

} // namespace

TEST(ShellBimCompare, WithoutASecondVersionTheEntrySaysSoForFourSeconds)
{
    IssueDialogTest::Shell shell;
    // The bytes are no IFC, which does not matter here: with a single model the comparison stops
    // before a file would have to be read.
    const BimModelRecord only = storedModel(shell, QStringLiteral("m1"), QStringLiteral("Haus A"),
                                            QStringLiteral("Haus A.ifc"), QByteArray("kein Modell"));
    shell.state->redraw([&] { shell.state->moduleIndex = 14; });
    std::unique_ptr<QWidget> shown(shell.state->modules().page(*shell.state, 14));
    auto* page = qobject_cast<BimPage*>(shown.get());
    ASSERT_TRUE(page);
    // The list is filled after the page is built, so it has to be awaited before first() may be
    // called.
    ASSERT_TRUE(ShellTest::settle([&] { return page->state().models().size() == 1; }));
    page->state().compare(page->state().models().first());
    ASSERT_EQ(shell.snacks->size(), 1);
    EXPECT_EQ(shell.snacks->at(0).at(0).toString(),
              QStringLiteral("Für den Vergleich zuerst einen zweiten Stand des Modells hinzufügen (IFC hinzufügen)."));
    // The second argument of the message is its duration in milliseconds.
    EXPECT_EQ(shell.snacks->at(0).at(1).toInt(), 4000);
    EXPECT_FALSE(visibleDialog(QStringLiteral("bim.compareChoice")));
}

TEST(ShellBimCompare, ThePickedOlderVersionIsComparedAndInThreeDTheAddedElementsAreSelected)
{
    IssueDialogTest::Shell shell;
    // The file names carry the dates by which the two versions are put in order, 03.07.2024 before
    // 12.11.2024.
    const BimModelRecord older = storedModel(shell, QStringLiteral("m-alt"), QStringLiteral("Haus A alt"),
                                             QStringLiteral("Haus A_03.07.2024.ifc"), IfcFixture::house4());
    const BimModelRecord newer = storedModel(shell, QStringLiteral("m-neu"), QStringLiteral("Haus A neu"),
                                             QStringLiteral("Haus A_12.11.2024.ifc"), IfcFixture::house4Variant());
    shell.state->redraw([&] { shell.state->moduleIndex = 14; });
    {
        // The block ends the life of this page before the next one is asked for, as happens when
        // the shell swaps pages.
        std::unique_ptr<QWidget> shown(shell.state->modules().page(*shell.state, 14));
        auto* page = qobject_cast<BimPage*>(shown.get());
        ASSERT_TRUE(page);
        ASSERT_TRUE(ShellTest::settle([&] { return page->state().models().size() == 2; }));
        // The models are searched by id, so the test does not depend on the order in which the
        // page lists them.
        for (const BimModelRecord& model : page->state().models())
            if (model.id == newer.id)
                page->state().compare(model);
        QDialog* choice = visibleDialog(QStringLiteral("bim.compareChoice"));
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->windowTitle(), QStringLiteral("„Haus A neu“ vergleichen mit …"));
        // The names of the line and of its button end in the model's name, so the two versions
        // need different names to be told apart.
        auto* line = choice->findChild<QLabel*>(QStringLiteral("bim.compareLine.Haus A alt"));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text(), QStringLiteral("Haus A · Architektur · Stand 03.07.2024 · 0 Bauteile"));
        choice->findChild<QPushButton*>(QStringLiteral("bim.compare.Haus A alt"))->click();
    }
    ASSERT_TRUE(ShellTest::settle([&] { return shell.state->moduleIndex == 14; }));

    // The module index is still 14, but the room now answers with the comparison page: which page
    // it builds depends on what was opened over it.
    std::unique_ptr<QWidget> shown(shell.state->modules().page(*shell.state, 14));
    auto* compare = qobject_cast<BimComparePage*>(shown.get());
    ASSERT_TRUE(compare);
    // Chosen on the newer model's tile, the older one picked: the dates decide the order.
    EXPECT_EQ(compare->state().args().older.id, older.id);
    EXPECT_EQ(compare->state().args().newer.id, newer.id);
    // Waits for either outcome, so a failed comparison ends the waiting at once and is reported by
    // the next line.
    ASSERT_TRUE(ShellTest::settle([&] { return compare->state().diff() || compare->state().error(); }));
    ASSERT_FALSE(compare->state().error());
    // The variant adds one element and removes none, so there is a count of 1 and no 3D button for
    // removed elements.
    EXPECT_EQ(compare->findChild<QLabel*>(QStringLiteral("bimcmp.added"))->text(), QStringLiteral("1"));
    EXPECT_TRUE(compare->findChild<QLabel*>(QStringLiteral("bimcmp.empty")));
    EXPECT_FALSE(compare->findChild<QPushButton*>(QStringLiteral("bimcmp.removed.3d")));
    auto* help = compare->findChild<HelpButton*>(QStringLiteral("help.button.modellvergleich"));
    ASSERT_TRUE(help);
    EXPECT_EQ(help->pageLabel(), QStringLiteral("Modellvergleich"));
    EXPECT_EQ(compare->findChild<QLabel*>(QStringLiteral("bimcmp.subtitle"))->text(),
              QStringLiteral("Haus A alt  →  Haus A neu"));
    // Keeps the address of the page's state, not of the page. The state has to outlive the page,
    // which is deleted below, and its address later shows whether the same comparison comes back.
    BimComparePageState* kept = &compare->state();

    compare->findChild<QPushButton*>(QStringLiteral("bimcmp.added.3d"))->click();
    // From here on compare points to a deleted widget and must not be used until it is set again;
    // kept stays usable.
    shown.reset();
    std::unique_ptr<QWidget> threeD(shell.state->modules().page(*shell.state, 14));
    auto* page3d = qobject_cast<Ifc3dPage*>(threeD.get());
    ASSERT_TRUE(page3d);
    // Added elements exist only in the newer version, so that is the model to open, with their ids
    // as the selection.
    EXPECT_EQ(page3d->state().args().modelId, newer.id);
    EXPECT_EQ(page3d->state().args().selectGuids, kept->addedGuids());
    // The 3D page's state with its model read sends the selection once its viewer is ready.
    Ifc3dPageState opened(page3d->state().args());
    const IfcMeshCache::Target target = IfcMeshCache::locate(newer.filePath, page3d->state().args().cacheFolder);
    // The comparison has already read the newer file, so its mesh must be in the cache; without it
    // the next line would have nothing to read.
    ASSERT_TRUE(target.cached);
    opened.setModel(target.key, Ifc3dModelData::read(page3d->state().args().cacheFolder, target.key));
    std::vector<QJsonObject> sent;
    // Connected before the ready message goes in, since what is sent in answer to it would
    // otherwise be missed.
    QObject::connect(&opened, &Ifc3dPageState::sending, [&](const QJsonObject& message) { sent.push_back(message); });
    opened.onMessage({{QStringLiteral("type"), QStringLiteral("ready")}});
    const auto selectMany = std::find_if(sent.begin(), sent.end(), [](const QJsonObject& message) {
        return message.value(QStringLiteral("cmd")).toString() == u"selectMany";
    });
    // Stops the test when no such message was sent, because the iterator is dereferenced next.
    ASSERT_NE(selectMany, sent.end());
    EXPECT_EQ(selectMany->value(QStringLiteral("guids")).toArray(), QJsonArray::fromStringList(kept->addedGuids()));
    // Makes sure that the two comparisons of ids above did not merely match empty lists.
    EXPECT_EQ(kept->addedGuids().size(), 1);

    // Closing the 3D page shows the same comparison again; closing that, the models page.
    page3d->findChild<QPushButton*>(QStringLiteral("ifc3d.close"))->click();
    // The old page is deleted first; the new one is then built from the state that the close
    // button left behind.
    threeD.reset();
    ASSERT_TRUE(ShellTest::settle([&] { return shell.state->moduleIndex == 14; }));
    shown.reset(shell.state->modules().page(*shell.state, 14));
    compare = qobject_cast<BimComparePage*>(shown.get());
    ASSERT_TRUE(compare);
    // The same address means that the finished comparison was kept and not started again.
    EXPECT_EQ(&compare->state(), kept);
    compare->findChild<QPushButton*>(QStringLiteral("bimcmp.close"))->click();
    shown.reset();
    ASSERT_TRUE(ShellTest::settle([&] { return shell.state->moduleIndex == 14; }));
    shown.reset(shell.state->modules().page(*shell.state, 14));
    // With both pages closed, nothing lies over the room any more and the same index gives the
    // models page again.
    EXPECT_TRUE(qobject_cast<BimPage*>(shown.get()));
}

/*
 * Drives the models page, its list widget and its file choice dialog without a real host screen.
 * The rig builds a page state and a page over the test database, and host callbacks write what the
 * page asks for into plain fields that the tests then read. The page reads its models while the
 * rig is being built, so a test has to insert its rows first. Widgets are looked up by object name
 * and list tiles by a key made of a prefix and the model's name. The last two tests need no rig:
 * they build the dialog and the list directly.
 */
#include "bim/bim_model_list.h"
#include "bim/bim_page.h"
#include "support/database_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

namespace {

// The models page over a state whose screen records what it was asked.
struct ModelsPageRig {
    // Filled from two sources, the host's info callback and the callback handed to the page, so an
    // empty list means neither of them reported anything.
    QStringList said;
    std::optional<Ifc3dPageArgs> opened;
    QStringList compared; // the chosen model, then the models offered with it
    std::shared_ptr<BimPageState> state;
    std::unique_ptr<BimPage> page;

    explicit ModelsPageRig(QSize size = QSize(1300, 800))
    {
        // The callbacks capture the rig's address, so a rig has to stay where it was built and
        // must not be copied or moved.
        BimPageHost host;
        host.info = [this](const QString& text) { said << text; };
        host.open3d = [this](Ifc3dPageArgs args) { opened = std::move(args); };
        host.compare = [this](const BimModelRecord& chosen, const QList<BimModelRecord>& models) {
            compared << chosen.id;
            for (const BimModelRecord& model : models)
                compared << model.id;
        };
        state = std::make_shared<BimPageState>(
            BimPageProject{QStringLiteral("p1"), QStringLiteral("P-2026-001"), QStringLiteral("Wohnanlage Rheinblick")},
            std::move(host));
        page = std::make_unique<BimPage>(state, [this](const QString& text) { said << text; });
        page->resize(size);
        page->show();
        QCoreApplication::processEvents();
        // Tests read rows and labels right after construction, so the rig first lets the state's
        // initial read finish.
        ZarnSettle::until([this] { return !state->loading(); });
    }
    ~ModelsPageRig()
    {
        // The page goes first, while the state is still held by its own member. Both waits then
        // let background work end before the recording fields, which the host callbacks write to,
        // are destroyed.
        page.reset();
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
    }
    template <class W = QWidget> W* find(const QString& name) const { return page->findChild<W*>(name); }
    // A name that is not found counts as not shown, so an EXPECT_FALSE on this also passes for a
    // misspelt name. Visibility is judged relative to the page, not to the screen.
    bool shown(const QString& name) const
    {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(page.get());
    }
};

class BimModelsView : public ZarnDatabaseFixture {
protected:
    // The project id is the one the rig opens. The path is stored unchecked, so a row may name a
    // file that does not exist, and the null deleted_at marks the model as not deleted.
    static void insertModel(const QString& id, const QString& name, const QString& building, const QString& path)
    {
        ZarnTestDatabase::insertRow(db(), QStringLiteral("bim_models"),
                                    {{"id", id},
                                     {"project_id", "p1"},
                                     {"name", name},
                                     {"building", building},
                                     {"discipline", "Architektur"},
                                     {"element_count", 7},
                                     {"file_path", path},
                                     {"deleted_at", QVariant()}});
    }
};

} // namespace

TEST_F(BimModelsView, AProjectWithoutModelsShowsTheEmptyState)
{
    ModelsPageRig rig;
    EXPECT_TRUE(rig.shown(QStringLiteral("bim.empty")));
    EXPECT_FALSE(rig.shown(QStringLiteral("bim.body")));
    EXPECT_FALSE(rig.shown(QStringLiteral("bim.busy")));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("bim.subtitle"))->text(),
              QStringLiteral("P-2026-001 · Wohnanlage Rheinblick · 0 Modelle · 0 Bauteile"));
    EXPECT_TRUE(rig.find<QPushButton>(QStringLiteral("bim.addFiles"))->isEnabled());
    EXPECT_EQ(rig.page->property("identityKey").toString(), QStringLiteral("bim.page.p1"));
}

TEST_F(BimModelsView, ModelsAreListedByBuildingAndATileSelects)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("view"));
    QFile file(root + QStringLiteral("/b.ifc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This file exists but holds no IFC, while the paths of m2 and m3 are never created. That
    // gives one model that fails on reading and two whose file is missing.
    file.write("kein IFC");
    file.close();
    // Inserted as B, A, no building, the reverse of the expected list, so the order checked below
    // cannot come from the order of insertion.
    insertModel("m1", "Modell B", "B", root + "/b.ifc");
    insertModel("m2", "Modell A", "A", root + "/weg.ifc");
    insertModel("m3", "Umgebung", "", root + "/umgebung.ifc");
    ModelsPageRig rig;
    ASSERT_TRUE(rig.shown(QStringLiteral("bim.body")));
    BimModelListView* list = rig.page->list();
    QStringList lines;
    // Headings get a "# " prefix, so a single comparison checks the order, the titles and which
    // rows are headings.
    for (const BimListRow& row : list->rows().rows())
        lines << (row.heading ? QStringLiteral("# ") : QString()) + row.title;
    EXPECT_EQ(lines, QStringList({"# GESAMT / OHNE HAUS", "Umgebung", "# HAUS A", "Modell A", "# HAUS B", "Modell B"}));
    EXPECT_EQ(list->width(), BimPage::wideList);
    // The list has two fixed widths chosen by the page's width: 1300 gives the wide one, 1100 the
    // narrow one.
    rig.page->resize(1100, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->width(), BimPage::narrowList);

    // The first model is selected; its file is gone, so the view says so and has no 3D button.
    ASSERT_TRUE(ZarnSettle::until([&] { return rig.state->error().has_value(); }));
    // Row 0 is the heading for models without a building, so the first model, "Umgebung", is row
    // 1.
    EXPECT_TRUE(list->rows().at(1).selected);
    EXPECT_TRUE(list->rows().at(1).missing);
    EXPECT_FALSE(rig.find<QPushButton>(QStringLiteral("bim.open3d"))->isEnabled());
    EXPECT_TRUE(rig.shown(QStringLiteral("bim.error")));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("bim.error.text"))->text(),
              QStringLiteral("Datei nicht gefunden: ") + root + QStringLiteral("/umgebung.ifc"));

    // A tile pressed by its key selects; an unreadable file says why.
    ASSERT_TRUE(list->hitRect(QStringLiteral("bim.model.Modell B")));
    EXPECT_FALSE(list->hitRect(QStringLiteral("bim.model.Keines")));
    ASSERT_TRUE(list->press(QStringLiteral("bim.model.Modell B")));
    // The state knows models by id while the tile's key uses the name, so this also shows that the
    // key was resolved to m1.
    EXPECT_TRUE(rig.state->isSelected(QStringLiteral("m1")));
    ASSERT_TRUE(ZarnSettle::until([&] { return rig.state->error().has_value(); }));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("bim.selected.name"))->text(), QStringLiteral("Modell B"));
    // The button follows whether the file exists, not whether it can be read: it was off for the
    // missing file and is on for the broken one.
    EXPECT_TRUE(rig.find<QPushButton>(QStringLiteral("bim.open3d"))->isEnabled());
    EXPECT_TRUE(rig.find<QLabel>(QStringLiteral("bim.error.text"))
                    ->text()
                    .startsWith(QStringLiteral("Modell konnte nicht gelesen werden: ")));

    // The menu of the model without a file still opens the 3D page; the comparison gets the page's models.
    ASSERT_TRUE(list->press(QStringLiteral("bim.menu.Modell A")));
    // The menu is a child of the page and stays open, so its actions can be triggered by position:
    // 1 is the 3D view, 2 the comparison.
    auto* menu = rig.page->findChild<QMenu*>(QStringLiteral("bim.menu"));
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    EXPECT_EQ(entries, QStringList({"In Projektstruktur übernehmen", "3D-Ansicht", "Mit anderem Stand vergleichen …",
                                    "Neu einlesen", "Aus Projekt entfernen"}));
    menu->actions().at(1)->trigger();
    ASSERT_TRUE(rig.opened);
    EXPECT_EQ(rig.opened->modelId, QStringLiteral("m2"));
    menu->actions().at(2)->trigger();
    ASSERT_FALSE(rig.compared.isEmpty());
    EXPECT_EQ(rig.compared.first(), QStringLiteral("m2"));
    // The recorder puts the chosen id in front of the models offered, and m2 is itself among
    // those: three models give four entries.
    EXPECT_EQ(rig.compared.size(), 1 + rig.state->models().size());
    EXPECT_TRUE(rig.said.isEmpty());
    menu->close();
}

TEST_F(BimModelsView, TheChoiceDialogFollowsItsTicks)
{
    QWidget parent;
    parent.resize(1024, 700);
    parent.show();
    // The arguments are the folder, the files found in it and those already in the project. The
    // dialog works on these paths alone; no such files are created here.
    auto pick = std::make_shared<BimFilePick>(QStringLiteral("/m"), QStringList{"/m/a.ifc", "/m/sub/b.ifc"},
                                              QSet<QString>{QStringLiteral("/m/a.ifc")});
    std::optional<QStringList> chosen;
    BimPage::showPick(&parent, pick, [&chosen](QStringList paths) { chosen = paths; });
    QDialog* dialog = parent.findChild<QDialog*>();
    ASSERT_TRUE(dialog);
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("bim.pick.ok"));
    auto* a = dialog->findChild<QCheckBox*>(QStringLiteral("bim.pick./m/a.ifc"));
    auto* b = dialog->findChild<QCheckBox*>(QStringLiteral("bim.pick./m/sub/b.ifc"));
    ASSERT_TRUE(ok && a && b);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("2 IFC-Modelle gefunden"));
    // A file already in the project starts unticked and a new one ticked, hence "1 einlesen" at
    // the start.
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(b->text(), QStringLiteral("sub/b.ifc"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("bim.pick.sub./m/a.ifc"))->text(),
              QStringLiteral("– · Sonstige · bereits im Projekt"));
    EXPECT_EQ(ok->text(), QStringLiteral("1 einlesen"));
    // The button's count follows every click: b off gives 0 and disables it, then a and b on give
    // 2.
    b->click();
    EXPECT_EQ(ok->text(), QStringLiteral("0 einlesen"));
    EXPECT_FALSE(ok->isEnabled());
    a->click();
    b->click();
    EXPECT_EQ(ok->text(), QStringLiteral("2 einlesen"));
    ok->click();
    QCoreApplication::processEvents();
    // The optional tells a callback that never came from one that brought an empty list.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, QStringList({"/m/a.ifc", "/m/sub/b.ifc"}));
}

TEST(BimModelList, ATileFollowsItsTextsAndTheWidth)
{
    // The id and the second line stay the same for every tile, so the title is the one thing that
    // changes between two calls of setRows.
    const auto tile = [](const QString& title) {
        return BimListRow{
            QStringLiteral("m1"), false, title, QStringLiteral("Architektur · 2 Geschosse"), false, false};
    };
    // Pending layout and paint events are handled before the grab, so two pictures can be compared
    // pixel by pixel.
    const auto shown = [](BimModelListView& list) {
        QCoreApplication::processEvents();
        return list.grab().toImage();
    };
    BimModelListView list;
    list.resize(420, 200);
    list.show();
    list.setRows({tile(QStringLiteral("Modell A"))});
    const QImage before = shown(list);

    // The same model renamed paints as a list that never showed the old name.
    list.setRows({tile(QStringLiteral("Modell Neu"))});
    // The comparison with a fresh list of the same size would fail if anything of the old title
    // were left in the picture or in a stored layout.
    BimModelListView fresh;
    fresh.resize(420, 200);
    fresh.show();
    fresh.setRows({tile(QStringLiteral("Modell Neu"))});
    const QImage renamed = shown(list);
    EXPECT_NE(renamed, before);
    EXPECT_EQ(renamed, shown(fresh));

    // A name that fits the wide list takes two lines in a narrow one.
    list.setRows({tile(QStringLiteral("Gesamtmodell Haus A Erdgeschoss"))});
    // The option is passed unchanged both times, so the greater height can only come from the
    // list's own width, 420 first and then 160.
    QStyleOptionViewItem option;
    const QModelIndex index = list.model()->index(0, 0);
    const int wide = list.itemDelegate()->sizeHint(option, index).height();
    list.resize(160, 200);
    QCoreApplication::processEvents();
    EXPECT_GT(list.itemDelegate()->sizeHint(option, index).height(), wide);
}

// The model browser of the models page and the take-over into the project structure, on the
// IFC2X3 test house.
#include "bim/bim_browser_view.h"
#include "bim/bim_page.h"
#include "bim/bim_structure_dialog.h"
#include "core/bim/ifc_model.h"
#include "core/data/zarn_connection.h"
#include "core/domain/workspace_records.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/ifc_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The models page of project p1 whose take-over merges into `structure`, or fails with `refusal`.
struct BrowserRig {
    // Takes the texts of the host's info hook as well as those of the callback handed to the page,
    // so size checks on it cover both ways.
    QStringList said;
    QStringList failures;
    ProjectStructure structure{QStringLiteral("p1")};
    // Read at the moment of the take-over, so a test can set it after the rig is built. While it
    // is set, structure stays untouched.
    std::optional<QString> refusal;
    std::shared_ptr<BimPageState> state;
    std::unique_ptr<BimPage> page;

    BrowserRig()
    {
        BimPageHost host;
        host.info = [this](const QString& text) { said << text; };
        host.failure = [this](const QString& text) { failures << text; };
        // The page does not exist yet when this hook is made. It is looked up through this on each
        // call, and by the time a dialog is asked for the constructor has filled it.
        host.confirmStructure = [this](std::shared_ptr<BimStructureChoice> choice, std::function<void(bool)> done) {
            BimStructureDialog::show(page.get(), std::move(choice), std::move(done));
        };
        host.applyStructure = [this](const BimStructureProposal& proposal, std::function<void(BimStructureResult)> done,
                                     std::function<void(std::exception_ptr)> failed) {
            if (refusal) {
                // The return keeps the two answers exclusive: a take-over ends in either failed or
                // done. Both are called before the hook itself returns.
                failed(std::make_exception_ptr(ZarnError(*refusal)));
                return;
            }
            done(mergeStructure(structure, proposal));
        };
        state = std::make_shared<BimPageState>(
            BimPageProject{QStringLiteral("p1"), QStringLiteral("P-1"), QStringLiteral("Haus")}, std::move(host));
        page = std::make_unique<BimPage>(state, [this](const QString& text) { said << text; });
        page->resize(1024, 700);
        page->show();
        // The result is not checked here, because the rig also serves the unreadable file. Tests
        // assert read() or wait for error() themselves.
        ZarnSettle::until([this] { return !state->loading(); });
    }
    // The order matters. Open dialogs are rejected while page and state still exist, then the page
    // goes, and only then is background work waited for. The hooks capture this, so nothing may
    // still be running when the members are destroyed.
    ~BrowserRig()
    {
        for (QDialog* dialog : page->findChildren<QDialog*>())
            dialog->reject();
        page.reset();
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
    }
    // Searches the whole widget tree below the page by object name and gives null when there is no
    // match, which the tests use to show that a part is absent.
    template <class W = QWidget> W* find(const QString& name) const { return page->findChild<W*>(name); }
    BimStoreyList* storeys() const { return page->browser()->storeys(); }
    bool shown(const QString& name) const
    {
        // Widgets added to a shown pane show from the event loop.
        QCoreApplication::processEvents();
        QWidget* widget = find(name);
        // False for a missing widget as well as for a hidden one. Visibility is judged relative to
        // the page, so it does not depend on the page's own window being on screen.
        return widget && widget->isVisibleTo(page.get());
    }
    bool read()
    {
        return ZarnSettle::until([this] { return state->summary() != nullptr; });
    }
    // One line for each row, with "-" for a missing subtitle and " | link" added for a linked
    // storey. A row without a subtitle and with one element reads "Ohne Geschoss | - | 1".
    QStringList titles() const
    {
        QStringList lines;
        for (const BimStoreyRow& row : state->storeyRows())
            lines << row.title + QStringLiteral(" | ") + row.sub.value_or(QStringLiteral("-")) + QStringLiteral(" | ") +
                         BimPageState::num(row.count) + (row.link ? QStringLiteral(" | link") : QString());
        return lines;
    }
    // The take-over dialog, once it is open.
    QDialog* dialog() const
    {
        QDialog* found = nullptr;
        // The result can be ignored, since found stays null on a timeout. Asking for visibility
        // skips a finished dialog that is still a child of the page, which matters when one test
        // takes over twice.
        ZarnSettle::until([&] {
            for (QDialog* d : page->findChildren<QDialog*>())
                if (d->objectName() == QLatin1String("bim.structure.dialog") && d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    }
    // Runs the whole take-over as a user would: open the dialog, name the building, untick
    // storeys, press OK and wait for the outcome. It needs a selected model, so read() comes
    // first. A failed ASSERT leaves only this helper, and the calling test goes on.
    void takeOver(const QString& building, const QStringList& untick = {})
    {
        state->applyStructure(*state->selected());
        QDialog* d = dialog();
        ASSERT_TRUE(d);
        d->findChild<QLineEdit*>(QStringLiteral("bim.structure.building"))->setText(building);
        // The entries are database ids of storeys. A click toggles, so this unticks only because
        // the boxes start out ticked.
        for (const QString& storey : untick)
            d->findChild<QCheckBox*>(QStringLiteral("bim.structure.level.") + storey)->click();
        // Counted before the click, because the hook may answer while the click is still being
        // handled. Adding both lists lets success and failure alike end the wait; a second
        // take-over after one message waits for the total to pass 1.
        const qsizetype before = said.size() + failures.size();
        d->findChild<QPushButton*>(QStringLiteral("bim.structure.ok"))->click();
        ASSERT_TRUE(ZarnSettle::until([&] { return said.size() + failures.size() > before; }));
    }
};

class BimBrowserPage : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The cache is reached through static calls and outlives a single test, so it is emptied
        // before and after to keep summaries from leaking between tests.
        BimSummaryCache::clear();
        // Set before write(), which saves to this path.
        path = ZarnTestEnv::freshDir() + QStringLiteral("/haus_ifc2x3.ifc");
        write(IfcFixture::house2x3());
        model = BimRepository().saveModel(QStringLiteral("p1"), path, IfcModelReader::read(IfcFixture::house2x3()));
    }
    void TearDown() override
    {
        BimSummaryCache::clear();
        ZarnDatabaseFixture::TearDown();
    }
    // Opening with WriteOnly truncates, so a second call replaces the whole model. The file is
    // closed when it goes out of scope, before a reader gets to it.
    void write(const QByteArray& bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The dialog names its widgets by this database id, while the storey list uses the storey's
    // guid; the two are not interchangeable.
    QString storeyId(const char* name) const
    {
        return scalar("SELECT id FROM bim_storeys WHERE model_id = ? AND name = ?", {model.id, QString::fromUtf8(name)})
            .toString();
    }
    QString path;
    BimModelRecord model;
};

} // namespace

TEST_F(BimBrowserPage, StoredStoreysUntilTheSummaryThenItsStoreysAndTheElementsWithoutStorey)
{
    // An unreadable file: the stored storeys and type counts stand in for the summary.
    write("kein Modell");
    {
        // The inner block ends this rig before a summary is put into the cache, so the second page
        // starts from scratch.
        BrowserRig rig;
        ASSERT_TRUE(ZarnSettle::until([&] { return rig.state->error().has_value(); }));
        const QStringList titles = rig.titles();
        ASSERT_EQ(titles.size(), 3);
        EXPECT_EQ(titles[0], "Alle Geschosse | - | " + BimPageState::num(model.elementCount));
        // Stored storeys show the plain height, without the sign, long name and room count that
        // the summary adds further down. The element count at the end is left open.
        EXPECT_TRUE(titles[1].startsWith("EG | 0,00 m | ")) << titles[1].toStdString();
        EXPECT_TRUE(titles[2].startsWith("OG | 3,00 m | ")) << titles[2].toStdString();
        EXPECT_TRUE(rig.shown(QStringLiteral("bim.error")));
        EXPECT_FALSE(rig.shown(QStringLiteral("bim.search")));
        const auto& stored = rig.state->typeCounts();
        ASSERT_FALSE(stored.empty());
        EXPECT_TRUE(rig.shown(QStringLiteral("bim.storedType.") + stored.front().first));
        EXPECT_TRUE(rig.shown(QStringLiteral("bim.properties.hint")));
        EXPECT_FALSE(rig.find(QStringLiteral("bim.rooms")));
    }

    // Read: the summary's storeys; one element moved off its storey gets "Ohne Geschoss".
    IfcModelSummary summary = IfcModelReader::read(IfcFixture::house2x3());
    const QString loose = summary.elements.last().guid;
    // Without a storey guid the element belongs to no storey row, but it still counts under "Alle
    // Geschosse".
    summary.elements.last().storeyGuid.clear();
    // The file on disk still holds "kein Modell". The page can read a summary only because this
    // entry is stored under the same path.
    BimSummaryCache::put(path, std::make_shared<const IfcModelSummary>(summary));
    BrowserRig rig;
    ASSERT_TRUE(rig.read());
    const QStringList titles = rig.titles();
    ASSERT_EQ(titles.size(), 4);
    EXPECT_EQ(titles[0], "Alle Geschosse | - | " + BimPageState::num(summary.elements.size()));
    EXPECT_TRUE(titles[1].startsWith("EG · Erdgeschoss | +0,00 m · 2 Räume | ")) << titles[1].toStdString();
    EXPECT_TRUE(titles[2].startsWith("OG · Obergeschoss | +3,00 m · 1 Räume | ")) << titles[2].toStdString();
    EXPECT_EQ(titles[3], "Ohne Geschoss | - | 1");
    // A real click on the painted row.
    QCoreApplication::processEvents();
    // Row names are the prefix plus the storey's guid. The row for elements without a storey has
    // no guid, which leaves the bare prefix.
    const std::optional<QRect> tile = rig.storeys()->hitRect(QStringLiteral("bim.storey."));
    ASSERT_TRUE(tile);
    QTest::mouseClick(rig.storeys()->viewport(), Qt::LeftButton, {}, tile->center());
    ASSERT_EQ(rig.state->filtered().size(), 1U);
    // filtered() holds positions in summary.elements, not the elements themselves, so each has to
    // be looked up there.
    EXPECT_EQ(summary.elements.at(rig.state->filtered().front()).guid, loose);
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("bim.count"))->text(), "1");
    // The spaces of the model all have their storey, so none is listed under "Ohne Geschoss".
    EXPECT_FALSE(rig.find(QStringLiteral("bim.rooms")));
    ASSERT_TRUE(rig.storeys()->press(QStringLiteral("bim.storey.all")));
    EXPECT_FALSE(rig.state->storeyGuid());
    ASSERT_TRUE(rig.find<QLabel>(QStringLiteral("bim.rooms")));
    // The two rooms of EG and the one of OG, now that no storey narrows the list.
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("bim.rooms"))->text(), "RÄUME (3)");
    auto* rooms = rig.find<BimRoomList>(QStringLiteral("bim.rooms.list"));
    ASSERT_TRUE(rooms);
    ASSERT_EQ(rooms->count(), 3);
    const IfcSpaceInfo& space = summary.storeys[0].spaces[0];
    EXPECT_EQ(rooms->cells(0)[0], space.number);
    EXPECT_EQ(rooms->cells(0)[1], space.name);
    // The list is exactly as tall as its three lines, so it needs no scrolling of its own.
    EXPECT_EQ(rooms->height(), 3 * BimRoomList::lineHeight);
}

TEST_F(BimBrowserPage, SearchTypesStoreysAndTheChosenElement)
{
    BrowserRig rig;
    ASSERT_TRUE(rig.read());
    const IfcModelSummary& summary = *rig.state->summary();
    auto* search = rig.find<QLineEdit>(QStringLiteral("bim.search"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), "Bauteil suchen (Name, Typ, Material, Kennung, GUID) …");
    auto* count = rig.find<QLabel>(QStringLiteral("bim.count"));

    int walls = 0;
    for (const IfcElementInfo& element : summary.elements)
        walls += element.ifcType.startsWith(QLatin1String("IfcWall")) ? 1 : 0;
    ASSERT_GT(walls, 0);
    search->setText(QStringLiteral("WAND"));
    // The wall count is only a lower bound, since the search also looks at names and materials and
    // may find other elements. The loop then checks each hit against the lower-case term.
    EXPECT_GE(rig.state->filtered().size(), size_t(walls));
    for (const int at : rig.state->filtered())
        EXPECT_TRUE(BimBrowser::matchesSearch(summary.elements.at(at), QStringLiteral("wand")));
    const IfcElementInfo& door = summary.elements.at(1);
    // A GUID is found regardless of case, but only as a whole: with its last character missing,
    // the search below finds nothing.
    search->setText(door.guid.toLower());
    ASSERT_EQ(rig.state->filtered().size(), 1U);
    EXPECT_EQ(count->text(), "1");
    search->setText(door.guid.left(door.guid.size() - 1));
    EXPECT_TRUE(rig.state->filtered().empty());
    EXPECT_EQ(count->text(), "0");
    EXPECT_TRUE(rig.shown(QStringLiteral("bim.noElements")));
    search->clear();
    EXPECT_EQ(rig.state->filtered().size(), size_t(summary.elements.size()));
    EXPECT_FALSE(rig.shown(QStringLiteral("bim.noElements")));

    // A row pressed shows its element; a type keeps it, another storey clears type and element.
    auto* table = rig.page->browser()->table();
    // With search and filters cleared, row 1 stands for elements.at(1), the same element as door
    // above.
    ASSERT_TRUE(table->hitRect(QStringLiteral("bim.row.1")));
    EXPECT_FALSE(table->hitRect(QStringLiteral("bim.row.99999")));
    ASSERT_TRUE(table->press(QStringLiteral("bim.row.1")));
    ASSERT_TRUE(rig.state->selectedElement());
    EXPECT_EQ(rig.state->selectedElement()->guid, door.guid);
    EXPECT_TRUE(rig.shown(QStringLiteral("bim.properties")));
    // The first type that differs from the chosen element's own. Filtering by it takes that
    // element out of the table, which shows that the selection does not depend on its row being
    // listed.
    QString otherType;
    for (const auto& chip : rig.state->typeChips())
        if (chip.first != door.ifcType && otherType.isEmpty())
            otherType = chip.first;
    ASSERT_FALSE(otherType.isEmpty());
    rig.find<QPushButton>(QStringLiteral("bim.type.") + otherType)->click();
    EXPECT_EQ(rig.state->typeFilter(), otherType);
    EXPECT_EQ(rig.state->selectedElement()->guid, door.guid);
    EXPECT_TRUE(rig.shown(QStringLiteral("bim.properties")));
    // A second click on the active type lifts the filter. The button is looked up by name each
    // time, so no pointer is kept across a rebuild of the chips.
    rig.find<QPushButton>(QStringLiteral("bim.type.") + otherType)->click();
    EXPECT_FALSE(rig.state->typeFilter());
    // Sets the filter once more, so that the storey pressed next has both a type and an element to
    // clear.
    rig.find<QPushButton>(QStringLiteral("bim.type.") + otherType)->click();
    ASSERT_TRUE(rig.storeys()->press(QStringLiteral("bim.storey.") + summary.storeys.last().guid));
    EXPECT_FALSE(rig.state->typeFilter());
    EXPECT_FALSE(rig.state->selectedElement());
    const QString last = summary.storeys.last().guid;
    // Counted independently from the summary: the figure on the "Alle" chip has to follow the
    // chosen storey, not the whole model.
    const auto onLast = std::count_if(summary.elements.cbegin(), summary.elements.cend(),
                                      [&last](const IfcElementInfo& element) { return element.storeyGuid == last; });
    EXPECT_EQ(rig.find<QPushButton>(QStringLiteral("bim.type.all"))->text(), "Alle " + BimPageState::num(onLast));
}

TEST_F(BimBrowserPage, TakeOverCreatesThenReusesAndLinksTheStoreys)
{
    BrowserRig rig;
    ASSERT_TRUE(rig.read());
    // The link mark has a hit area of its own inside the storey row, named after the row with
    // ".link" added. Before a take-over it does not exist.
    const QString linkKey =
        QStringLiteral("bim.storey.") + rig.state->summary()->storeys[0].guid + QStringLiteral(".link");
    EXPECT_FALSE(rig.storeys()->hitRect(linkKey));
    rig.takeOver(QStringLiteral("a"));
    ASSERT_EQ(rig.said.size(), 1);
    // The typed "a" becomes the code "A". Nothing existed before, so both storeys and all three
    // rooms are new and none is merely linked.
    EXPECT_EQ(rig.said.last(), "Projektstruktur: Haus „Haus A“ angelegt, 2 Geschosse neu, 3 Räume neu, 0 Geschosse "
                               "und 0 Räume verknüpft.");
    ASSERT_EQ(rig.structure.buildings.size(), 1);
    const BuildingInfo& house = rig.structure.buildings[0];
    EXPECT_EQ(house.code, "A");
    ASSERT_EQ(house.levels.size(), 2);
    EXPECT_EQ(house.levels[0].code, "EG");
    EXPECT_EQ(house.levels[1].code, "1.OG");
    // The links live in the model's own tables: level_id on a storey and room_id on a space point
    // into the project structure.
    EXPECT_EQ(scalar("SELECT level_id FROM bim_storeys WHERE id = ?", {storeyId("EG")}).toString(), house.levels[0].id);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM bim_spaces WHERE model_id = ? AND room_id <> ''", {model.id}).toInt(), 3);
    // The success message may come before the rows have been refreshed, so the mark is waited for.
    ASSERT_TRUE(ZarnSettle::until([&] { return rig.titles().value(1).endsWith(" | link"); }));
    EXPECT_TRUE(rig.titles().value(2).endsWith(" | link"));
    QCoreApplication::processEvents();
    const std::optional<QRect> mark = rig.storeys()->hitRect(linkKey);
    ASSERT_TRUE(mark);
    EXPECT_EQ(rig.storeys()->toolTipAt(mark->center()), "Mit Projektstruktur verknüpft");
    // A point 40 pixels to the left has no tooltip: the text belongs to the mark, not to the row.
    EXPECT_EQ(rig.storeys()->toolTipAt(mark->center() - QPoint(40, 0)), "");

    // The rig's structure still holds house A, so the same name now matches: 0 new, 2 storeys and
    // 3 rooms linked, and still one building.
    rig.takeOver(QStringLiteral("a"));
    EXPECT_EQ(rig.said.last(), "Projektstruktur: 0 Geschosse neu, 0 Räume neu, 2 Geschosse und 3 Räume verknüpft.");
    EXPECT_EQ(rig.structure.buildings.size(), 1);

    // A re-import keeps the links.
    BimRepository().saveModel(QStringLiteral("p1"), path, *rig.state->summary());
    // The lookup goes by the old model id, so it also shows that saving the same path again
    // updates that model instead of adding another.
    EXPECT_EQ(scalar("SELECT level_id FROM bim_storeys WHERE id = ?", {storeyId("OG")}).toString(), house.levels[1].id);
}

TEST_F(BimBrowserPage, TheDialogFollowsItsTicksAndAnUntickedLevelStaysOut)
{
    BrowserRig rig;
    ASSERT_TRUE(rig.read());
    rig.state->applyStructure(*rig.state->selected());
    QDialog* dialog = rig.dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("bim.structure.building"))->text(), model.building);
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("bim.structure.ok"));
    auto* eg = dialog->findChild<QCheckBox*>(QStringLiteral("bim.structure.level.") + storeyId("EG"));
    auto* og = dialog->findChild<QCheckBox*>(QStringLiteral("bim.structure.level.") + storeyId("OG"));
    ASSERT_TRUE(ok && eg && og);
    EXPECT_EQ(eg->text(), "EG");
    EXPECT_EQ(og->text(), "1.OG");
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("bim.structure.level.sub.") + storeyId("EG"))->text(),
              "2 Räume");
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("bim.structure.hint")));
    EXPECT_TRUE(eg->isChecked() && og->isChecked());
    eg->click();
    og->click();
    // With no level ticked there is nothing to take over, so OK is locked; ticking one level is
    // enough to release it.
    EXPECT_FALSE(ok->isEnabled());
    og->click();
    EXPECT_TRUE(ok->isEnabled());
    dialog->findChild<QLineEdit*>(QStringLiteral("bim.structure.building"))->setText(QStringLiteral("nord"));
    ok->click();
    ASSERT_TRUE(ZarnSettle::until([&] { return !rig.said.isEmpty(); }));
    // Only OG is left ticked, which gives one storey and its one room. The storey word changes to
    // the singular, the room word does not.
    EXPECT_EQ(rig.said.last(), "Projektstruktur: Haus „NORD“ angelegt, 1 Geschoss neu, 1 Räume neu, 0 Geschosse und 0 "
                               "Räume verknüpft.");
    EXPECT_EQ(rig.structure.buildings[0].name, "NORD");
    // An unticked level gets no link, and neither do its rooms: of the three spaces only the one
    // on OG has a room_id.
    EXPECT_EQ(scalar("SELECT level_id FROM bim_storeys WHERE id = ?", {storeyId("EG")}).toString(), "");
    EXPECT_NE(scalar("SELECT level_id FROM bim_storeys WHERE id = ?", {storeyId("OG")}).toString(), "");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM bim_spaces WHERE model_id = ? AND room_id <> ''", {model.id}).toInt(), 1);

    // Cancelled: nothing changes.
    rig.state->applyStructure(*rig.state->selected());
    dialog = rig.dialog();
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("bim.structure.cancel"))->click();
    // The condition is never true, so this just runs the event loop for 200 ms and gives a wrongly
    // sent message time to arrive.
    ZarnSettle::until([] { return false; }, 200);
    // The single message is the one from the take-over above.
    EXPECT_EQ(rig.said.size(), 1);
}

TEST_F(BimBrowserPage, AFailedTakeOverSaysSoAndStoresNoLink)
{
    BrowserRig rig;
    ASSERT_TRUE(rig.read());
    rig.refusal = QStringLiteral("Die Projektstruktur wurde nicht gespeichert.");
    // Returns once the failure is recorded, because takeOver() counts failures as well as
    // messages.
    rig.takeOver(QStringLiteral("A"));
    EXPECT_EQ(
        rig.failures,
        QStringList{"In Projektstruktur übernehmen fehlgeschlagen: Die Projektstruktur wurde nicht gespeichert."});
    EXPECT_TRUE(rig.said.isEmpty());
    // Links may be stored only after the structure has been accepted; otherwise storeys would
    // point to levels that were never saved.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM bim_storeys WHERE model_id = ? AND level_id <> ''", {model.id}).toInt(), 0);
}

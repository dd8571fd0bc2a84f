// The tool chest tab on the page: its painted list, the regions of its rows, the menus, the undo
// of a deletion in the snack bar and the name dialog.
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/tools/plan_tool_chest_sidebar.h"

#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace ViewerPageEnv;

namespace {

// Shared setup: a page with the tool chest tab open, and helpers for its list and menus. The
// environment comes before the page so that it is destroyed last, and the session reference needs
// the page to exist. The list paints its rows, so there are no row widgets to find; the tests read
// the model and address regions by key.
struct ChestPage {
    Env env;
    std::unique_ptr<PlanViewerPage> page = loadedPage({}, QSize(1400, 800));
    PlanViewerSession& session = page->session();

    ChestPage()
    {
        session.navigation().setLeftSidebarTab(1);
        // Lets pending events run, so that the tab's content is in place before the first lookup.
        QCoreApplication::processEvents();
    }
    PlanToolChestView* view() const { return page->findChild<PlanToolChestView*>(QStringLiteral("pv.toolChest.list")); }
    // The display texts of all rows from top to bottom. Section headings are rows too and count in
    // the positions used below.
    QStringList texts() const
    {
        QStringList out;
        const PlanToolChestModel* model = view()->chestModel();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }
    QStringList entries(QMenu* menu) const
    {
        QStringList out;
        for (QAction* action : menu->actions())
            out << action->text();
        return out;
    }
    // Opens the menu behind a region's key and triggers the entry with exactly this text. A
    // missing entry is a failure, not a silent return. If the entry opens a modal dialog, this
    // call returns only after the dialog has closed, so its handler must be set up beforehand.
    void choose(const QString& key, const QString& entry)
    {
        ASSERT_TRUE(view()->press(key)) << key.toStdString();
        QMenu* menu = view()->openMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == entry) {
                // Triggering by code does not close the menu, so it is hidden first and is out of
                // the way of a dialog the action may open.
                menu->hide();
                action->trigger();
                return;
            }
        FAIL() << entry.toStdString();
    }
    ZarnSnackBar* snack() const { return page->findChild<ZarnSnackBar*>(QStringLiteral("pv.snack")); }
};

} // namespace

TEST(PlanToolChestSidebar, ListsPresetsAndToolsAsPaintedRowsAndRebuildsOnlyWhenTheyChange)
{
    ChestPage c;
    ASSERT_NE(c.view(), nullptr);
    // Compared in two slices: the start of the presets, then rows 9 and 10, where the tools begin
    // with their own heading.
    EXPECT_EQ(c.texts().mid(0, 4), (QStringList{"VORLAGEN · BAUSTELLE", "Mangel – rote Wolke", "Hinweis – Callout blau",
                                                "VORLAGEN · PRÜFUNG"}));
    EXPECT_EQ(c.texts().mid(9, 2), (QStringList{"BAUTEILE", "Türen"}));
    EXPECT_EQ(c.page->findChild<QLineEdit*>(QStringLiteral("pv.toolChest.search"))->height(), 31);

    // A pointer move refreshes everything; the list stays as it is.
    QSignalSpy changed(c.view()->chestModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(c.view()->chestModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(c.view()->chestModel(), &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 5; ++i)
        c.session.refresh();
    // Summed over all three signals, so neither a reset nor a changed or inserted row goes
    // unnoticed.
    EXPECT_EQ(changed.count() + reset.count() + inserted.count(), 0);

    // A tap arms the preset and highlights only its row.
    const std::optional<QRect> row = c.view()->hitRect(QStringLiteral("pv.preset.default-mangel-wolke"));
    ASSERT_TRUE(row);
    // The region is given in viewport coordinates, so the click goes to the viewport and not to
    // the view.
    QTest::mouseClick(c.view()->viewport(), Qt::LeftButton, {}, row->center());
    EXPECT_EQ(c.session.selection().markupKind, PlanMarkupKind::cloud);
    EXPECT_EQ(c.session.state().colorValue, 0xFFD32F2F);
    const PlanToolChestModel* model = c.view()->chestModel();
    EXPECT_TRUE(model->find(QStringLiteral("pv.preset.default-mangel-wolke"))->active);
    EXPECT_FALSE(model->find(QStringLiteral("pv.preset.default-hinweis-callout"))->active);
    EXPECT_EQ(changed.count(), 1) << "one row changed, not the list";

    // The search field filters by name.
    auto* search = c.page->findChild<QLineEdit*>(QStringLiteral("pv.toolChest.search"));
    search->setText(QStringLiteral("zzz"));
    // Nothing matches, yet the headings of the tools stay, while those of the presets vanish with
    // their entries.
    EXPECT_EQ(c.texts(), (QStringList{"BAUTEILE", "BODENBELÄGE", "TROCKENBAU"}));
    search->clear();
    // Presets, tools and headings together; clearing the field brings all of them back.
    EXPECT_EQ(c.texts().size(), 17);
}

TEST(PlanToolChestSidebar, RowMenusDeleteWithUndoInTheSnackBarAndRenameThroughTheNameDialog)
{
    ChestPage c;
    ASSERT_NE(c.view(), nullptr);
    // Two deletions in a row, so that two messages compete for the snack bar. The first stays in
    // view and the second waits its turn.
    c.choose(QStringLiteral("pv.preset.default-hinweis-callout.menu"), QStringLiteral("Löschen"));
    c.choose(QStringLiteral("pv.preset.default-marker-gelb.menu"), QStringLiteral("Löschen"));
    EXPECT_EQ(c.view()->chestModel()->indexOf(QStringLiteral("pv.preset.default-hinweis-callout")), -1);
    ASSERT_NE(c.snack(), nullptr);
    EXPECT_EQ(c.snack()->text(), "Vorlage „Hinweis – Callout blau“ gelöscht.");
    auto* undo = c.page->findChild<QPushButton*>(QStringLiteral("pv.snack.action"));
    ASSERT_TRUE(undo && undo->isVisible());
    QTest::mouseClick(undo, Qt::LeftButton);
    // The undo puts the preset back in its old place, row 2 behind the heading and "Mangel – rote
    // Wolke", and not at the end. Only then does the second message appear.
    EXPECT_EQ(c.view()->chestModel()->indexOf(QStringLiteral("pv.preset.default-hinweis-callout")), 2);
    EXPECT_EQ(c.snack()->text(), "Vorlage „Markieren – gelber Marker“ gelöscht.");

    // The name dialog: its field, focused, and "Speichern".
    std::optional<int> fieldWidth;
    bool focused = false;
    // Has to be set up before the menu entry is chosen, because the dialog blocks until it closes.
    // The values are carried out in the variables above; if the handler never ran, the width would
    // stay empty and fail below.
    whenModal<QDialog>([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Vorlage umbenennen");
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("pv.toolName.name"));
        ASSERT_NE(field, nullptr);
        fieldWidth = field->width();
        focused = dialog->focusWidget() == field;
        EXPECT_EQ(field->text(), "Mangel – rote Wolke");
        // The surrounding blanks are trimmed on saving: "  Mangel groß " becomes "Mangel groß".
        field->setText(QStringLiteral("  Mangel groß "));
        dialog->findChild<QPushButton*>(QStringLiteral("pv.toolName.save"))->click();
    });
    c.choose(QStringLiteral("pv.preset.default-mangel-wolke.menu"), QStringLiteral("Umbenennen"));
    EXPECT_EQ(fieldWidth, 360);
    EXPECT_TRUE(focused);
    EXPECT_EQ(c.view()->chestModel()->find(QStringLiteral("pv.preset.default-mangel-wolke"))->title, "Mangel groß");
    // "Abbrechen" keeps the name.
    whenModal<QDialog>([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("pv.toolName.name"))->setText(QStringLiteral("Anders"));
        dialog->findChild<QPushButton*>(QStringLiteral("pv.toolName.cancel"))->click();
    });
    c.choose(QStringLiteral("pv.preset.default-mangel-wolke.menu"), QStringLiteral("Umbenennen"));
    EXPECT_EQ(c.view()->chestModel()->find(QStringLiteral("pv.preset.default-mangel-wolke"))->title, "Mangel groß");
}

TEST(PlanToolChestSidebar, ToolRowsActivateOnATapOpenTheEditorOnALongPressAndOfferDeleteOnlyForOwnTools)
{
    ChestPage c;
    ASSERT_NE(c.view(), nullptr);
    // Turns the first tool into one generated from the LV. Its menu then edits the LV position and
    // has no "Löschen", unlike that of the doors. The refresh is needed because the flag is set
    // directly.
    arrangeDocument(c.session).quantityTools.front().generatedFromLv = true;
    c.session.refresh();
    const QString generated = QStringLiteral("pv.tool.") + c.session.document().data().quantityTools.front().id;
    ASSERT_TRUE(c.view()->press(generated + QStringLiteral(".menu")));
    ASSERT_NE(c.view()->openMenu(), nullptr);
    EXPECT_EQ(c.entries(c.view()->openMenu()),
              (QStringList{"LV-Position bearbeiten", "Als eigenes Werkzeug duplizieren"}));
    c.view()->openMenu()->close();
    ASSERT_TRUE(c.view()->press(QStringLiteral("pv.tool.doors.menu")));
    EXPECT_EQ(c.entries(c.view()->openMenu()),
              (QStringList{"Bearbeiten", "Als eigenes Werkzeug duplizieren", "Löschen"}));
    c.view()->openMenu()->close();

    // The same rectangle serves the tap and the long press below, as the list does not move in
    // between.
    const std::optional<QRect> doors = c.view()->hitRect(QStringLiteral("pv.tool.doors"));
    ASSERT_TRUE(doors);
    QTest::mouseClick(c.view()->viewport(), Qt::LeftButton, {}, doors->center());
    ASSERT_TRUE(c.session.selection().activeQuantityTool);
    EXPECT_EQ(c.session.selection().activeQuantityTool->id, "doors");
    EXPECT_TRUE(c.view()->chestModel()->find(QStringLiteral("pv.tool.doors"))->active);

    // The editor opens inside the press, after the hold time.
    QString editor;
    // The press does not return to the test while the editor is open, so a repeating timer watches
    // for the dialog, notes its name and rejects it. It is declared after the string it writes to
    // and is therefore destroyed first.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&editor] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            editor = dialog->objectName();
            dialog->reject();
        }
    });
    closer.start(20);
    QTest::mousePress(c.view()->viewport(), Qt::LeftButton, {}, doors->center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.isEmpty(); }, 3000));
    // The release belongs to the long press, whose editor is already closed by now, and must not
    // count as a tap.
    QTest::mouseRelease(c.view()->viewport(), Qt::LeftButton, {}, doors->center());
    EXPECT_EQ(editor, "quantityToolDialog");
    EXPECT_EQ(c.session.selection().activeQuantityTool->id, "doors") << "the long press is no tap";
}

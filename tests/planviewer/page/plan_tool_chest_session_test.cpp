// The tool chest without widgets: the list of presets and tools, the preset operations and their
// storage, saving the current style as a preset or tool, and the author of new markups.
#include "core/data/controlling/master_classification_service.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/markup_preset_store.h"
#include "core/plan/planviewer_storage.h"
#include "core/util/zarn_clock.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_menu_controller.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/tools/plan_tool_chest_controller.h"
#include "support/qt_printers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Entry = PlanToolChestController::Entry;
using Kind = Entry::Kind;

// The author test uses it again for the state file's name and for a second viewer, so all of them
// mean the same stored project.
const QString chestProject = QStringLiteral("p-tool-chest");
const QString chestPlan = QStringLiteral("/p/EG.pdf");

// A loaded session with a recording host and short ways to its writable state. s(), doc() and
// sel() return references to the live objects, so a test can arrange them without going through a
// controller. host has to stay before loaded, which is given its address.
struct Chest {
    RecordingHost host;
    LoadedSession loaded{chestProject, &host};
    PlanViewerSession& session = *loaded.session;

    PlanViewerPageState& s() { return arrangeState(session); }

    PlanStateDocument& doc() { return arrangeDocument(session); }

    PlanSelection& sel() { return arrangeSelection(session); }

    // "Vorlagen · Baustelle" for a header, the preset's id or the tool's name for a row.
    QStringList lines()
    {
        QStringList out;
        // A header row carries its title, the other rows an index into markupPresets or
        // quantityTools. That index counts in the full list, so it stays right while a search
        // hides rows.
        for (const Entry& e : session.toolChest().toolChestEntries()) {
            if (e.kind == Kind::presetHeader || e.kind == Kind::toolHeader)
                out << e.title;
            else if (e.kind == Kind::preset)
                out << s().markupPresets.at(e.index).id;
            else
                out << QStringLiteral("tool:") + doc().quantityTools.at(size_t(e.index)).name;
        }
        return out;
    }

    // The ids in the order of the list in use. Comparing them with storedIds() shows whether
    // memory and database agree.
    QStringList presetIds()
    {
        QStringList ids;
        for (const MarkupPreset& p : s().markupPresets)
            ids << p.id;
        return ids;
    }

    // The reference points into the list in use and is good until that list changes. An unknown id
    // is recorded as a failure and answered with the first preset, so the test can run on; this
    // needs a list that is not empty.
    const MarkupPreset& preset(const QString& id)
    {
        for (const MarkupPreset& p : s().markupPresets)
            if (p.id == id)
                return p;
        ADD_FAILURE() << "no preset " << id.toStdString();
        return s().markupPresets.first();
    }

    // What the database holds, once the worker is done.
    static ordered_json storedPresets()
    {
        // Presets are written by a worker, so a read before it is idle could see the older value.
        // Without a stored setting the result is a JSON null, and at("presets") in storedIds()
        // would throw on it.
        ZarnAsync::waitForIdle();
        const std::optional<QString> stored =
            WorkspaceRepository(ZarnDatabase::instance()).stored(MarkupPresetStore::presetsSetting);
        return stored ? ZarnJson::parse(stored->toUtf8()) : ordered_json();
    }

    static QStringList storedIds()
    {
        QStringList ids;
        // Kept in a local because the loop walks a reference into it; a temporary could be gone
        // before the first pass.
        const ordered_json stored = storedPresets();
        for (const ordered_json& p : stored.at("presets"))
            ids << ZarnJson::toQString(p.at("id").get<std::string>());
        return ids;
    }

    // Appends to the active plan's list without a controller. The markup carries chestPlan, so
    // that plan has to be the active one. Use the returned reference only until the list changes
    // again. createdAt is a parameter because the author test depends on it.
    PlanMarkup& addMarkup(const QString& id, PlanMarkupKind kind, const ZarnDateTime& createdAt)
    {
        PlanMarkup markup(id, chestPlan, kind, createdAt, QPointF(20, 20), 0.8);
        markup.end = QPointF(80, 60);
        session.document().activeMarkups()->push_back(markup);
        return session.document().activeMarkups()->back();
    }
};

const QStringList defaultIds{"default-mangel-wolke",     "default-hinweis-callout", "default-freigabe-stempel",
                             "default-geprueft-stempel", "default-marker-gelb",     "default-abbruch-rechteck"};

} // namespace

TEST(PlanToolChestSession, FreshDatabaseListsTheBuiltInPresetsByGroupThenTheToolGroups)
{
    Chest c;
    // Three preset groups of two, then three tool groups with one, three and one tool. Comparing
    // the whole list checks the order and that each header stands before its own rows.
    EXPECT_EQ(c.lines(), (QStringList{"Vorlagen · Baustelle", "default-mangel-wolke", "default-hinweis-callout",
                                      "Vorlagen · Prüfung", "default-freigabe-stempel", "default-geprueft-stempel",
                                      "Vorlagen · Planprüfung", "default-marker-gelb", "default-abbruch-rechteck",
                                      "Bauteile", "tool:Türen", "Bodenbeläge", "tool:Parkett", "tool:Fliesen",
                                      "tool:Teppich", "Trockenbau", "tool:GK-Wand"}));

    // The search runs over names, any case; a tool group keeps its header without a match.
    c.session.toolChest().setToolSearchText(QStringLiteral("STEMPEL"));
    // Two of the six preset names match, so the other two preset headers vanish, while all three
    // tool headers stay without a tool below them.
    EXPECT_EQ(c.lines(), (QStringList{"Vorlagen · Prüfung", "default-freigabe-stempel", "default-geprueft-stempel",
                                      "Bauteile", "Bodenbeläge", "Trockenbau"}));
    // No preset matches this word, which leaves the preset section empty, headers included.
    c.session.toolChest().setToolSearchText(QStringLiteral("fliesen"));
    EXPECT_EQ(c.lines(), (QStringList{"Bauteile", "Bodenbeläge", "tool:Fliesen", "Trockenbau"}));
    EXPECT_TRUE(c.session.toolChest().markupPresetSection().isEmpty());
}

TEST(PlanToolChestSession, RenameStoresTheNameAsVersionOneAndABlankOrCancelledNameChangesNothing)
{
    Chest c;
    // One answer is used up per question, in this order: a name with blanks around it, blanks
    // alone, and a cancelled dialog. The first serves the call below, the other two the loop at
    // the end.
    c.host.toolNames = {QStringLiteral("  Mangel groß  "), QStringLiteral("   "), std::nullopt};
    c.session.toolChest().renameMarkupPreset(c.preset(QStringLiteral("default-mangel-wolke")));
    ASSERT_EQ(c.host.toolNameQuestions.size(), 1);
    // The pair holds the dialog's title and the name it starts with, here the preset's present
    // one.
    EXPECT_EQ(c.host.toolNameQuestions[0],
              std::pair(QStringLiteral("Vorlage umbenennen"), QStringLiteral("Mangel – rote Wolke")));
    EXPECT_EQ(c.preset(QStringLiteral("default-mangel-wolke")).name, "Mangel groß");
    const ordered_json stored = Chest::storedPresets();
    EXPECT_EQ(stored.at("version"), 1);
    EXPECT_EQ(stored.at("presets").at(0).at("name"), "Mangel groß");
    // Renaming one preset writes the whole list, so the five others have to be in the stored value
    // too.
    EXPECT_EQ(stored.at("presets").size(), 6u);

    // The database is read again after both rounds, since a blank name written there would not
    // show in the list in use.
    for (int i = 0; i < 2; ++i)
        c.session.toolChest().renameMarkupPreset(c.preset(QStringLiteral("default-mangel-wolke")));
    EXPECT_EQ(c.preset(QStringLiteral("default-mangel-wolke")).name, "Mangel groß");
    EXPECT_EQ(Chest::storedPresets().at("presets").at(0).at("name"), "Mangel groß");
}

TEST(PlanToolChestSession, UndoOfTheFirstOfTwoDeletionsPutsItBackAtItsPlaceThenRestoreAddsTheRest)
{
    Chest c;
    // Activated first, so that the deletion has a selected id to clear.
    c.session.activateMarkupPreset(c.preset(QStringLiteral("default-hinweis-callout")));
    c.session.toolChest().deleteMarkupPreset(c.preset(QStringLiteral("default-hinweis-callout")));
    EXPECT_FALSE(c.sel().selectedMarkupPresetId);
    c.session.toolChest().deleteMarkupPreset(c.preset(QStringLiteral("default-marker-gelb")));
    // Each deletion offers an undo of its own, and the older one still works after a later
    // deletion.
    ASSERT_EQ(c.host.actionSnacks.size(), 2);
    EXPECT_EQ(c.host.actionSnacks[0].text, "Vorlage „Hinweis – Callout blau“ gelöscht.");
    EXPECT_EQ(c.host.actionSnacks[0].actionLabel, "Rückgängig");
    EXPECT_EQ(Chest::storedIds(), (QStringList{"default-mangel-wolke", "default-freigabe-stempel",
                                               "default-geprueft-stempel", "default-abbruch-rechteck"}));

    // The callout was at index 1 when it was deleted, so it returns between the cloud and the
    // first stamp. The marker from the second deletion stays away.
    c.host.actionSnacks[0].onAction();
    const QStringList afterUndo{"default-mangel-wolke", "default-hinweis-callout", "default-freigabe-stempel",
                                "default-geprueft-stempel", "default-abbruch-rechteck"};
    EXPECT_EQ(c.presetIds(), afterUndo);
    EXPECT_EQ(Chest::storedIds(), afterUndo);
    EXPECT_FALSE(c.sel().selectedMarkupPresetId) << "the selection is not restored";

    // Emptied so that the comparison below sees the two restore messages and not those of the
    // deletions.
    c.host.snacks.clear();
    // The first call finds one built-in preset missing and appends it at the end, not at its old
    // index 4. The second finds nothing to add and only says so.
    c.session.toolChest().restoreDefaultMarkupPresets();
    c.session.toolChest().restoreDefaultMarkupPresets();
    EXPECT_EQ(c.host.snacks, (QStringList{"1 Startvorlagen hinzugefügt.", "Alle Startvorlagen sind vorhanden."}));
    EXPECT_EQ(c.presetIds(), afterUndo + QStringList{"default-marker-gelb"});
    EXPECT_EQ(Chest::storedIds(), c.presetIds());

    // The marker came back through the restore: its late undo must not list it twice.
    c.host.actionSnacks[1].onAction();
    EXPECT_EQ(c.presetIds().count(QStringLiteral("default-marker-gelb")), 1);
}

TEST(PlanToolChestSession, UndoInAShorterListPutsThePresetAtTheEndAndRestoreKeepsRenamedBuiltIns)
{
    Chest c;
    // Deleted at index 5 of six. When its undo runs, three presets are left, so that index no
    // longer exists and it goes to the end, index 3.
    c.session.toolChest().deleteMarkupPreset(c.preset(QStringLiteral("default-abbruch-rechteck")));
    c.session.toolChest().deleteMarkupPreset(c.preset(QStringLiteral("default-mangel-wolke")));
    c.session.toolChest().deleteMarkupPreset(c.preset(QStringLiteral("default-hinweis-callout")));
    c.host.actionSnacks[0].onAction();
    EXPECT_EQ(c.presetIds(), (QStringList{"default-freigabe-stempel", "default-geprueft-stempel", "default-marker-gelb",
                                          "default-abbruch-rechteck"}));

    c.host.toolNames = {QStringLiteral("Freigabe grün")};
    c.session.toolChest().renameMarkupPreset(c.preset(QStringLiteral("default-freigabe-stempel")));
    c.host.snacks.clear();
    // Presence is judged by id and not by name: the renamed stamp counts as there and keeps its
    // new name, so two presets are added and not three.
    c.session.toolChest().restoreDefaultMarkupPresets();
    EXPECT_EQ(c.host.snacks, QStringList{"2 Startvorlagen hinzugefügt."});
    // The four presets in the list keep their places, so the restored ones start at index 4, in
    // their built-in order.
    EXPECT_EQ(c.presetIds().mid(4), (QStringList{"default-mangel-wolke", "default-hinweis-callout"}));
    EXPECT_EQ(c.preset(QStringLiteral("default-freigabe-stempel")).name, "Freigabe grün");
}

TEST(PlanToolChestSession, ActivatingAPresetArmsItsKindWithItsStyleAndAStampWithoutTextSaysGeprueft)
{
    Chest c;
    // Fields of the same type get different values, such as opacity 0.6 and fillOpacity 0.4, or
    // dot at the start and arrow at the end, so a mix-up between them would show. The text is left
    // empty to reach the fallback.
    MarkupPreset stamp;
    stamp.id = QStringLiteral("preset-stamp");
    stamp.name = QStringLiteral("Stempel leer");
    stamp.kind = PlanMarkupKind::stamp;
    stamp.colorValue = 0xFF6A1B9A;
    stamp.fillColorValue = 0xFF00897B;
    stamp.lineWidth = 4;
    stamp.opacity = 0.6;
    stamp.fillOpacity = 0.4;
    stamp.lineStyle = MeasurementLineStyle::dotted;
    stamp.fillPattern = AreaFillPattern::checker;
    stamp.startSymbol = EndpointSymbol::dot;
    stamp.endSymbol = EndpointSymbol::arrow;
    c.s().markupPresets.append(stamp);
    // Set beforehand to show what activation leaves alone: the font size survives, while the area
    // tool armed next gives way to select.
    c.s().labelFontSize = 17;
    c.session.setTool(PlanTool::area);

    c.session.activateMarkupPreset(stamp);
    // References to the live state, so the checks after the second activation read the new values
    // through them.
    const PlanViewerPageState& s = c.s();
    const PlanSelection& sel = c.sel();
    EXPECT_EQ(sel.markupKind, PlanMarkupKind::stamp);
    EXPECT_EQ(s.tool, PlanTool::select);
    EXPECT_EQ(sel.pendingMarkupText, "GEPRÜFT");
    EXPECT_EQ(sel.selectedMarkupPresetId, "preset-stamp");
    EXPECT_EQ(s.colorValue, 0xFF6A1B9A);
    EXPECT_EQ(s.fillColorValue, 0xFF00897B);
    EXPECT_EQ(s.lineWidth, 4);
    EXPECT_EQ(s.strokeOpacity, 0.6);
    EXPECT_EQ(s.fillOpacity, 0.4);
    EXPECT_EQ(s.lineStyle, MeasurementLineStyle::dotted);
    EXPECT_EQ(s.fillPattern, AreaFillPattern::checker);
    EXPECT_EQ(s.startSymbol, EndpointSymbol::dot);
    EXPECT_EQ(s.endSymbol, EndpointSymbol::arrow);
    EXPECT_EQ(s.labelFontSize, 17) << "not part of a preset";
    ASSERT_TRUE(c.session.markups().activeMarkupPreset());

    // This preset has a text of its own, which is taken in place of the fallback.
    c.session.activateMarkupPreset(c.preset(QStringLiteral("default-freigabe-stempel")));
    EXPECT_EQ(sel.pendingMarkupText, "FREIGEGEBEN");
    // Another kind takes the highlight away but keeps the id.
    c.session.markups().activateMarkup(PlanMarkupKind::cloud);
    // An active preset needs the armed kind to match as well, so selectedMarkupPresetId alone does
    // not tell whether one is active; ask activeMarkupPreset().
    EXPECT_FALSE(c.session.markups().activeMarkupPreset());
    EXPECT_EQ(sel.selectedMarkupPresetId, "default-freigabe-stempel");
}

TEST(PlanToolChestSession, SaveCurrentAsToolFollowsWhatIsArmedOrSelected)
{
    Chest c;
    // addMarkup() further down needs chestPlan to be the active plan.
    c.session.openPdfFromPath(chestPlan);
    PlanViewerPageState& s = c.s();
    PlanSelection& sel = c.sel();

    // Nothing armed, nothing selected.
    c.session.setTool(PlanTool::hand);
    c.session.saveCurrentAsTool();
    EXPECT_EQ(c.host.snacks.last(), "Zuerst ein Markup- oder Messwerkzeug wählen oder ein Markup auswählen.");
    // The refusal comes before the name is asked, so the user does not type one for nothing.
    EXPECT_TRUE(c.host.toolNameQuestions.isEmpty());

    // A measuring tool becomes a quantity tool, armed at once.
    const struct {
        PlanTool tool;
        const char* label;
        const char* unit;
    } tools[] = {
        {PlanTool::area, "Fläche", "m²"}, {PlanTool::count, "Anzahl", "Stk."}, {PlanTool::polyline, "Polylinie", "m"}};
    for (const auto& t : tools) {
        SCOPED_TRACE(t.label);
        c.session.setTool(t.tool);
        // Set after the tool is armed: what gets saved is the style at the moment of saving.
        s.colorValue = 0xFF123456;
        s.fillPattern = AreaFillPattern::dots;
        // The leading blank is there to show that the name is trimmed.
        c.host.toolNames = {QStringLiteral(" Eigenes ") + QString::fromUtf8(t.label)};
        c.session.saveCurrentAsTool();
        EXPECT_EQ(c.host.toolNameQuestions.last(),
                  std::pair(QStringLiteral("Als Mengenwerkzeug speichern"), QString::fromUtf8(t.label)));
        // New tools are appended, so the last one is the one just made. The reference is taken
        // anew in each round because the next save changes the list.
        const QuantityTool& made = c.doc().quantityTools.back();
        EXPECT_EQ(made.name, QStringLiteral("Eigenes ") + QString::fromUtf8(t.label));
        EXPECT_EQ(made.tool, t.tool);
        // The unit follows from the measuring tool and is not asked for.
        EXPECT_EQ(made.unit, QString::fromUtf8(t.unit));
        EXPECT_EQ(made.group, "Eigene Werkzeuge");
        EXPECT_EQ(made.colorValue, 0xFF123456);
        EXPECT_EQ(made.fillPattern, AreaFillPattern::dots);
        EXPECT_FALSE(made.generatedFromLv || made.lvPositionId);
        ASSERT_TRUE(sel.activeQuantityTool);
        EXPECT_EQ(sel.activeQuantityTool->id, made.id);
        EXPECT_EQ(c.host.snacks.last(), "Mengenwerkzeug „" + made.name + "“ im Werkzeugkasten gespeichert.");
    }
    EXPECT_TRUE(c.session.savePending());

    // A name of blanks saves nothing.
    const size_t toolCount = c.doc().quantityTools.size();
    const qsizetype presets = s.markupPresets.size();
    // One blank answer for the armed measuring tool and one for the cloud, so the quantity tool
    // path and the preset path are both tried.
    c.host.toolNames = {QStringLiteral("   "), QStringLiteral("   ")};
    c.session.saveCurrentAsTool();
    c.session.markups().activateMarkup(PlanMarkupKind::cloud);
    c.session.saveCurrentAsTool();
    EXPECT_EQ(c.doc().quantityTools.size(), toolCount);
    EXPECT_EQ(s.markupPresets.size(), presets);

    // The armed stamp with its text, as a preset of the current style.
    c.session.menu().armStamp(QStringLiteral("FREIGEGEBEN"));
    // The colour and line style are changed after arming, and the preset below has to carry these
    // values together with the armed text.
    s.colorValue = 0xFF2E7D32;
    s.lineStyle = MeasurementLineStyle::dashed;
    c.host.toolNames = {QStringLiteral("Freigabe")};
    c.session.saveCurrentAsTool();
    // The armed text becomes part of the suggested name, while the preset is called what the user
    // answers.
    EXPECT_EQ(c.host.toolNameQuestions.last(),
              std::pair(QStringLiteral("Als Werkzeug-Vorlage speichern"), QStringLiteral("Stempel FREIGEGEBEN")));
    const MarkupPreset stamp = s.markupPresets.last();
    // The prefix keeps saved presets apart from the built-in ones, whose ids start with default-.
    EXPECT_TRUE(stamp.id.startsWith(QStringLiteral("preset-")));
    EXPECT_EQ(stamp.name, "Freigabe");
    EXPECT_EQ(stamp.group, "Meine Vorlagen");
    EXPECT_EQ(stamp.kind, PlanMarkupKind::stamp);
    EXPECT_EQ(stamp.text, "FREIGEGEBEN");
    EXPECT_EQ(stamp.colorValue, 0xFF2E7D32);
    EXPECT_EQ(stamp.lineStyle, MeasurementLineStyle::dashed);
    EXPECT_EQ(sel.selectedMarkupPresetId, stamp.id);
    EXPECT_EQ(c.host.snacks.last(), "Vorlage „Freigabe“ im Werkzeugkasten gespeichert (in allen Projekten verfügbar).");
    // Presets go to a setting in the database that all projects share. The quantity tools above
    // belong to the project's document, which is why savePending() is checked for them.
    EXPECT_EQ(Chest::storedIds().last(), stamp.id);

    // Nothing armed: the selected markup is the source; pictures are refused.
    c.session.setTool(PlanTool::select);
    PlanMarkup& cloud = c.addMarkup(QStringLiteral("m-cloud"), PlanMarkupKind::cloud, ZarnClock::nowLocal());
    cloud.colorValue = 0xFFAA0000;
    // Given a text to show that it is left behind: the cloud's preset takes over the colour but
    // has no text.
    cloud.text = QStringLiteral("kein Text für eine Wolke");
    sel.selectedMarkupId = cloud.id;
    c.host.toolNames = {QStringLiteral("Rote Wolke")};
    c.session.saveCurrentAsTool();
    EXPECT_EQ(c.host.toolNameQuestions.last().second, "Wolke");
    EXPECT_EQ(s.markupPresets.last().name, "Rote Wolke");
    EXPECT_EQ(s.markupPresets.last().colorValue, 0xFFAA0000);
    EXPECT_TRUE(s.markupPresets.last().text.isEmpty());
    // With a kind armed, the new preset also becomes the selected one, as the stamp did above.
    // Saving from a selected markup leaves the selection of presets alone.
    EXPECT_NE(sel.selectedMarkupPresetId, s.markupPresets.last().id) << "no kind armed";

    // Counted before the loop, so the last check can show that both refusals came without a
    // question for a name.
    const qsizetype asked = c.host.toolNameQuestions.size();
    for (const PlanMarkupKind kind : {PlanMarkupKind::image, PlanMarkupKind::screenshotEllipse}) {
        const PlanMarkup& picture =
            c.addMarkup(QStringLiteral("m-") + PlanEnum::name(kind), kind, ZarnClock::nowLocal());
        sel.selectedMarkupId = picture.id;
        c.session.saveCurrentAsTool();
        EXPECT_EQ(c.host.snacks.last(), "Bilder und Planausschnitte können nicht als Vorlage gespeichert werden.");
    }
    EXPECT_EQ(c.host.toolNameQuestions.size(), asked);
}

TEST(PlanToolChestSession, ANameChosenForMarkupsIsStoredAndStampedOnlyOnMarkupsMadeSinceTheViewerOpened)
{
    Chest c;
    c.session.openPdfFromPath(chestPlan);
    // Markups get the author's name by their creation time: those made before this moment stay
    // without one.
    const ZarnDateTime opened = c.s().pageOpenedAt;
    c.host.toolNames = {QStringLiteral(" Eva Muster ")};
    c.session.editCurrentUserName();
    // No name has been stored at this point, so the question starts with the fallback.
    EXPECT_EQ(c.host.toolNameQuestions.last(),
              std::pair(QStringLiteral("Mein Name für Markups und Antworten"), CurrentUser::fallbackName()));
    // The name is in use at once, before the worker has stored it. CurrentUser::load() below reads
    // the stored one and is therefore called after the waits.
    EXPECT_EQ(c.s().currentUserName, "Eva Muster");
    ZarnAsync::waitForIdle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.host.snacks.isEmpty(); }, 2000));
    EXPECT_EQ(c.host.snacks.last(), "Neue Markups und Antworten erscheinen unter „Eva Muster“.");
    EXPECT_EQ(CurrentUser::load(), "Eva Muster");

    // Sixty million microseconds are one minute, which puts this markup clearly before the
    // opening.
    c.addMarkup(QStringLiteral("before"), PlanMarkupKind::cloud, opened.addMicros(-60'000'000));
    c.addMarkup(QStringLiteral("after"), PlanMarkupKind::cloud, ZarnClock::nowLocal());
    // Set up before the save is scheduled, so the signal cannot be missed.
    QSignalSpy saved(&c.session, &PlanViewerSession::stateSaved);
    c.session.scheduleSave();
    ASSERT_TRUE(saved.wait(5000));
    QFile file(ZarnDatabase::instance().dataDirectory() + QLatin1Char('/') +
               PlanviewerStorage::stateFileName(chestProject));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ordered_json markups = ZarnJson::parse(file.readAll()).at("markupsByPlan").at(chestPlan.toStdString());
    ASSERT_EQ(markups.size(), 2u);
    // For the older markup the key is left out altogether, not written as an empty string. The
    // file keeps the order of the list, so index 0 is "before" and index 1 "after".
    EXPECT_FALSE(markups.at(0).contains("author")) << "made before the viewer opened";
    EXPECT_EQ(markups.at(1).at("author"), "Eva Muster");

    // The next viewer reads the stored name when it starts.
    PlanViewerParams params;
    params.projectId = chestProject;
    // Built without the fixture, so start() has to be called here, and the name is read only once
    // loaded is set.
    PlanViewerSession next(std::move(params));
    next.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.state().loaded; }, 5000));
    EXPECT_EQ(next.state().currentUserName, "Eva Muster");
}

TEST(PlanToolChestSession, StorageFailuresOnlyReachTheLogAndTheChangeStaysInUse)
{
    Chest c;
    // The log has to exist before the first failure, since the last checks look for both messages
    // in it.
    ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    // Every write of the two settings fails from here on.
    ZarnDatabase::instance().database().execute(
        QStringLiteral("CREATE TRIGGER refuse_user_settings BEFORE INSERT ON app_metadata "
                       "WHEN NEW.key LIKE '%markup_presets%' OR NEW.key LIKE '%display_name%' "
                       "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));

    c.session.toolChest().deleteMarkupPreset(c.preset(QStringLiteral("default-mangel-wolke")));
    c.host.toolNames = {QStringLiteral("Eva")};
    c.session.editCurrentUserName();
    ZarnAsync::waitForIdle();
    // The deletion's message counts here too: one with an action is listed in snacks as well as in
    // actionSnacks. The whole list is then compared, so a message about a failed write would show
    // as an extra entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.host.snacks.size() == 2; }, 2000));
    EXPECT_EQ(c.host.snacks, (QStringList{"Vorlage „Mangel – rote Wolke“ gelöscht.",
                                          "Neue Markups und Antworten erscheinen unter „Eva“."}));
    // A failed write does not roll the change back: five of the six presets are left and the new
    // name stays.
    EXPECT_EQ(c.s().markupPresets.size(), 5);
    EXPECT_EQ(c.s().currentUserName, "Eva");
    // Joined into one text, so each message is found whichever line it is on.
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("ZARNOVA markup presets could not be saved: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ZARNOVA user name could not be saved: "))) << log.toStdString();
}

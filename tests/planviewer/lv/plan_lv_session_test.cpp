// The LV, quantity tool, correction, revision link and project standard operations of the session,
// with a host that answers the dialogs.
#include "core/plan/plan_measurement.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/support/session_state_access.h"

#include <gtest/gtest.h>

namespace {

const QString lvPlanA = QStringLiteral("/p/A-101.pdf");
const QString lvPlanB = QStringLiteral("/p/A-101_b.pdf");

// Answers the dialogs of the session from preset values and records what each was opened with, so
// a test can check both the question and the effect of the answer.
class LvHost : public PlanViewerSessionHost {
public:
    QStringList snacks;
    void showSnack(const QString& text, int) override { snacks << text; }
    void hideSnack() override {}
    void focusPlanArea() override {}
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<double> askReferenceLengthMeters() override { return std::nullopt; }
    std::optional<double> askLocalScaleDenominator() override { return std::nullopt; }
    bool confirmDelete(const QString&, const QString&, const QString&) override { return false; }

    // Each dialog: what it was shown, and how the user answers (none cancels).
    QList<LvPositionForm> lvShown;
    // Cancels unless a test replaces it. As a function it can build the answer from the form it
    // was shown, changing just the fields of interest.
    std::function<std::optional<LvPositionForm>(LvPositionForm)> lvAnswer = [](LvPositionForm) { return std::nullopt; };
    std::optional<LvPositionForm> askLvPosition(const LvPositionForm& start) override
    {
        lvShown << start;
        return lvAnswer(start);
    }
    QList<QuantityToolEdit> toolShown;
    std::function<std::optional<QuantityToolEdit>(QuantityToolEdit)> toolAnswer = [](QuantityToolEdit) {
        return std::nullopt;
    };
    std::optional<QuantityToolEdit> askQuantityTool(const QuantityToolEdit& start,
                                                    const std::vector<LvPosition>&) override
    {
        toolShown << start;
        return toolAnswer(start);
    }
    // One answer serves both correction forms; adjustmentForms records which was opened, with true
    // for a deduction.
    std::optional<QuantityAdjustmentInput> adjustment;
    QList<bool> adjustmentForms;
    std::optional<QuantityAdjustmentInput> askQuantityAdjustment(bool subtract, const std::vector<LvPosition>&) override
    {
        adjustmentForms << subtract;
        return adjustment;
    }
    std::optional<ProjectCountry> country;
    std::optional<ProjectCountry> askProjectStandard(ProjectCountry) override { return country; }
    std::optional<QString> projectName;
    std::optional<QString> askProjectName(const QString&) override { return projectName; }
    // The plan labels and the two preselected indices with which the link dialog was opened.
    struct LinkQuestion {
        QStringList labels;
        int newIndex = 0;
        int oldIndex = 0;
    };
    QList<LinkQuestion> linkQuestions;
    // The answer holds the old plan first and the new one second, the reverse of the order in
    // which askRevisionLink receives its indices. So pair(0, 1) makes the first plan old and the
    // second new.
    std::optional<std::pair<int, int>> link;
    std::optional<std::pair<int, int>> askRevisionLink(const QStringList& labels, int newIndex, int oldIndex) override
    {
        linkQuestions.append({labels, newIndex, oldIndex});
        return link;
    }
};

// A session that was never started: its state is set by hand and nothing is saved.
struct LvEnv {
    LvEnv()
    {
        session.setHost(&host);
        PlanStateDocument& d = doc();
        d.openPdfPaths = {lvPlanA, lvPlanB};
        d.openPdfNames = {QStringLiteral("A-101"), QStringLiteral("A-101 b")};
        // The first plan is active, which decides where corrections go and which plan the link
        // dialog proposes as old.
        d.activePdfIndex = 0;
    }
    PlanStateDocument& doc() { return arrangeDocument(session); }
    void addRecord(const QString& path, const QString& revision)
    {
        PlanRecord r;
        r.path = path;
        r.revision = revision;
        // Differs from both states that linking sets, so a change of either record shows.
        r.status = QStringLiteral("Entwurf");
        doc().planRecords.insert(path, r);
    }

    // Declared before the session, which keeps its address, so that it is destroyed after it.
    LvHost host;
    PlanViewerSession session{PlanViewerParams{}};
};

// Returns null when no tool has this id. The pointer leads into the document's vector, so a test
// looks the tool up again after an operation that may add or remove tools.
const QuantityTool* toolById(const PlanStateDocument& d, const QString& id)
{
    for (const QuantityTool& t : d.quantityTools)
        if (t.id == id)
            return &t;
    return nullptr;
}

} // namespace

TEST(PlanLvSession, CreatingAPositionMakesItsToolAndEditingFollowsIt)
{
    LvEnv env;
    // Replaces the Austrian default, so that the summary shown in the form must come from this
    // document.
    arrangeDocument(env.session).projectStandardProfile = ProjectStandardProfile::builtIn(ProjectCountry::germany);
    // Cancelled, and confirmed with a blank title: nothing.
    env.session.lv().createLvPosition();
    // Confirms the form exactly as it was opened, that is with an empty title.
    env.host.lvAnswer = [](LvPositionForm f) { return std::optional(f); };
    env.session.lv().createLvPosition();
    EXPECT_TRUE(env.doc().lvPositions.empty());
    EXPECT_EQ(env.host.lvShown.first().projectStandardSummary, "DE · DIN 276 · STLB-Bau");

    env.host.lvAnswer = [](LvPositionForm f) {
        // The blanks around the number are removed on creation: " 01.02 " is stored as "01.02".
        f.number = QStringLiteral(" 01.02 ");
        f.title = QStringLiteral("Estrich");
        return std::optional(f);
    };
    env.session.lv().createLvPosition();
    ASSERT_EQ(env.doc().lvPositions.size(), 1u);
    // A copy, kept for its id, which stays the same when the position is edited.
    const LvPosition made = env.doc().lvPositions.front();
    EXPECT_EQ(made.number, "01.02");
    const QuantityTool* tool = toolById(env.doc(), QStringLiteral("lv_") + made.id);
    ASSERT_NE(tool, nullptr);
    // The tool's name joins number and title, and its kind follows the area rule a new form starts
    // with.
    EXPECT_EQ(tool->name, "01.02 · Estrich");
    EXPECT_EQ(tool->tool, PlanTool::area);

    // Editing the generated tool opens its position's editor; a volume rule removes the tool.
    env.host.lvAnswer = [](LvPositionForm f) {
        // Choosing the rule changes the form's unit too, which is why the stored position shows
        // "m³" below.
        f.chooseRule(QStringLiteral("mr_volume_m3"));
        return std::optional(f);
    };
    // The tool is generated, so the host is asked with the position's form, in edit mode, and not
    // with the tool's form.
    env.session.lv().editQuantityTool(*tool);
    EXPECT_EQ(env.host.lvShown.last().mode, LvPositionForm::Mode::edit);
    EXPECT_EQ(env.doc().lvPositions.front().unit, "m³");
    // Looked up by id again, because the edit removed the tool that the earlier pointer led to.
    EXPECT_EQ(toolById(env.doc(), QStringLiteral("lv_") + made.id), nullptr);
    // lvById returns the document's own entry, not a copy; without an id it returns null.
    EXPECT_EQ(env.session.document().lvById(made.id), &env.doc().lvPositions.front());
    EXPECT_EQ(env.session.document().lvById(QString()), nullptr);
}

TEST(PlanLvSession, DeletingAPositionUnlinksEverythingButMarkupsAndCorrections)
{
    LvEnv env;
    PlanStateDocument& d = env.doc();
    LvPosition p(QStringLiteral("lv1"), QStringLiteral("1"), QStringLiteral("Boden"), QString(), QStringLiteral("m²"));
    p.measurementRuleId = QStringLiteral("mr_area_m2");
    // The second position has to come through the deletion with its own links untouched.
    d.lvPositions = {p, LvPosition(QStringLiteral("lv2"), {}, QStringLiteral("Rest"), {}, QStringLiteral("m"))};
    // Creates the generated tool "lv_lv1", which goes with the position, whereas the user's tool
    // below is merely linked to it.
    env.session.lv().syncLvQuantityTool(p);
    QuantityTool own = LvQuantityTools::newUserTool(QStringLiteral("own"));
    own.lvPositionId = QStringLiteral("lv1");
    d.quantityTools.push_back(own);
    // The test keeps its share of the measurement, so the cleared link can be read from m after
    // the deletion.
    auto m = std::make_shared<AreaMeasurement>();
    m->id = QStringLiteral("m1");
    m->lvPositionId = QStringLiteral("lv1");
    // Stored under the second plan while the first is active, so unlinking must reach beyond the
    // active plan.
    d.measurementsByPlan.insert(lvPlanB, makePlanList<PlanMeasurementPtr>({m}));
    PlanMarkup markup;
    markup.id = QStringLiteral("k1");
    markup.lvPositionId = QStringLiteral("lv1");
    d.markupsByPlan.insert(lvPlanA, makePlanList<PlanMarkup>({markup}));
    QuantityAdjustment adjustment;
    adjustment.lvPositionId = QStringLiteral("lv1");
    d.adjustmentsByPlan.insert(lvPlanA, makePlanList<QuantityAdjustment>({adjustment}));
    QuantitySourceLink link;
    link.lvPositionId = QStringLiteral("lv1");
    link.sourceKind = QuantitySourceKind::room;
    link.sourceId = QStringLiteral("r1|floorArea");
    d.quantitySourceLinks = {link};
    // The two assignments name the same room and quantity and differ in their position, so removal
    // has to go by position and not by room.
    d.roomLvAssignments = {
        {QStringLiteral("a"), QStringLiteral("r1"), QStringLiteral("floorArea"), QStringLiteral("lv1"), {}},
        {QStringLiteral("b"), QStringLiteral("r1"), QStringLiteral("floorArea"), QStringLiteral("lv2"), {}}};

    // p is the test's own copy, so it remains valid while the entry in the document is erased.
    env.session.lv().deleteLvPosition(p);
    ASSERT_EQ(d.lvPositions.size(), 1u);
    EXPECT_EQ(d.lvPositions.front().id, "lv2");
    EXPECT_EQ(toolById(d, QStringLiteral("lv_lv1")), nullptr);
    ASSERT_NE(toolById(d, QStringLiteral("own")), nullptr);
    // A user's tool loses its link but stays in the list.
    EXPECT_EQ(toolById(d, QStringLiteral("own"))->lvPositionId, std::nullopt);
    EXPECT_EQ(m->lvPositionId, std::nullopt);
    // Source links and room assignments serve only to connect something with a position, so they
    // are removed whole instead of being emptied.
    EXPECT_TRUE(d.quantitySourceLinks.empty());
    ASSERT_EQ(d.roomLvAssignments.size(), 1u);
    EXPECT_EQ(d.roomLvAssignments.front().lvPositionId, "lv2");
    // Markups and corrections keep the id "lv1" although no position has it any more, so code that
    // follows their link must cope with finding none.
    EXPECT_EQ((*d.markupsByPlan.find(lvPlanA))->front().lvPositionId, "lv1");
    EXPECT_EQ((*d.adjustmentsByPlan.find(lvPlanA))->front().lvPositionId, "lv1");
    // The deletion leaves no undo entry.
    EXPECT_TRUE(env.session.history().undoEntries().empty());
}

TEST(PlanLvSession, UserToolsAreMadeCopiedAndDeletedGeneratedOnesRefused)
{
    LvEnv env;
    PlanStateDocument& d = env.doc();
    // A new document already comes with tools, so the test counts from there.
    const size_t defaults = d.quantityTools.size();
    // The host cancels the dialog, and still the tool remains: it is added before the question,
    // and cancelling leaves it under its initial name.
    env.session.lv().createQuantityTool();
    ASSERT_EQ(d.quantityTools.size(), defaults + 1);
    EXPECT_EQ(d.quantityTools.back().name, "Neues Werkzeug");
    EXPECT_EQ(env.host.toolShown.size(), 1);

    env.host.toolAnswer = [](QuantityToolEdit e) {
        e.tool = PlanTool::count;
        return std::optional(e);
    };
    env.session.lv().editQuantityTool(d.quantityTools.back());
    // The unit follows the new kind of tool, without being set in the answer.
    EXPECT_EQ(d.quantityTools.back().unit, "Stk.");

    LvPosition p(QStringLiteral("lv1"), QStringLiteral("1"), QStringLiteral("Wand"), {}, QStringLiteral("m"));
    p.measurementRuleId = QStringLiteral("mr_length_m");
    d.lvPositions = {p};
    env.session.lv().syncLvQuantityTool(p);
    // A copy, because duplicating appends to the list and may move its elements in memory.
    const QuantityTool generated = *toolById(d, QStringLiteral("lv_lv1"));
    // A generated tool is not deleted here; the message sends the user to the position instead.
    env.session.lv().deleteQuantityTool(generated);
    EXPECT_EQ(env.host.snacks.last(),
              "Dieses Werkzeug wird aus der LV-Position erzeugt. Bitte die LV-Position bearbeiten oder löschen.");
    ASSERT_NE(toolById(d, QStringLiteral("lv_lv1")), nullptr);

    // Back to cancelling, so the duplicate keeps exactly what the copying gave it.
    env.host.toolAnswer = [](QuantityToolEdit) { return std::nullopt; };
    env.session.lv().duplicateQuantityTool(generated);
    const QuantityTool copy = d.quantityTools.back();
    EXPECT_EQ(copy.name, "1 · Wand Kopie");
    // The copy counts as the user's own tool although it is still linked to the position, which is
    // why it can be deleted below.
    EXPECT_FALSE(copy.generatedFromLv);
    EXPECT_EQ(copy.lvPositionId, "lv1");
    EXPECT_EQ(env.host.toolShown.last().name, "1 · Wand Kopie");

    // Deleting the active tool clears it but keeps the measuring tool.
    env.session.activateQuantityTool(copy);
    env.session.lv().deleteQuantityTool(copy);
    EXPECT_EQ(toolById(d, copy.id), nullptr);
    EXPECT_FALSE(env.session.selection().activeQuantityTool);
    // Activating the copy switched to measuring lengths, the kind given by the rule mr_length_m,
    // and deleting it leaves that setting in place.
    EXPECT_EQ(env.session.state().tool, PlanTool::length);
}

TEST(PlanLvSession, CorrectionsGoToTheActivePlanAndCount)
{
    LvEnv env;
    PlanStateDocument& d = env.doc();
    d.lvPositions = {LvPosition(QStringLiteral("lv1"), {}, QStringLiteral("Boden"), {}, QStringLiteral("m²"))};
    QuantityAdjustmentInput in;
    // A plain correction may be negative as typed.
    in.quantityText = QStringLiteral("-3");
    in.lvPositionId = QStringLiteral("lv1");
    env.host.adjustment = in;
    env.session.lv().addQuantityAdjustment();
    // With both a point and a comma the text adds no correction: the dialog is opened three times
    // but the list ends with two entries.
    in.quantityText = QStringLiteral("1.250,5");
    env.host.adjustment = in;
    env.session.lv().addQuantityAdjustment();
    in.quantityText = QStringLiteral("2");
    env.host.adjustment = in;
    // The input is the same kind as before; the argument true makes it a deduction, so 2 is stored
    // as -2.
    env.session.lv().addQuantityAdjustment(true);
    EXPECT_EQ(env.host.adjustmentForms, (QList<bool>{false, false, true}));

    const AdjustmentList list = env.session.document().activeAdjustments();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->at(0).planPath, lvPlanA);
    EXPECT_DOUBLE_EQ(list->at(1).value, -2);
    // The sum is -3 and -2. The result for one position and the table for the whole LV must agree.
    EXPECT_DOUBLE_EQ(env.session.lv().lvQuantityResult(d.lvPositions.front()).adjustments, -5);
    EXPECT_DOUBLE_EQ(env.session.lv().lvQuantityResults().value("lv1").adjustments, -5);

    // No active plan: no dialog.
    d.openPdfPaths.clear();
    // Index -1 means no active plan. The number of opened forms staying at 3 shows that the user
    // is not asked in vain.
    d.activePdfIndex = -1;
    env.session.lv().addQuantityAdjustment();
    EXPECT_EQ(env.host.adjustmentForms.size(), 3);
}

TEST(PlanLvSession, HighlightTogglesAndSelectsTheFirstLinkedMeasurement)
{
    LvEnv env;
    const LvPosition p(QStringLiteral("lv1"), {}, QStringLiteral("Boden"), {}, QStringLiteral("m²"));
    env.doc().lvPositions = {p};
    // Stands first in the list but has no link, so picking simply the first measurement would fail
    // the test.
    auto other = std::make_shared<LengthMeasurement>();
    other->id = QStringLiteral("m0");
    auto first = std::make_shared<LengthMeasurement>();
    first->id = QStringLiteral("m1");
    first->lvPositionId = p.id;
    // Copied with its link, so two measurements qualify and the order in the list decides.
    auto second = std::make_shared<LengthMeasurement>(*first);
    second->id = QStringLiteral("m2");
    env.doc().measurementsByPlan.insert(lvPlanA, makePlanList<PlanMeasurementPtr>({other, first, second}));

    env.session.lv().highlightLv(p);
    EXPECT_EQ(env.session.selection().highlightedLvId, "lv1");
    EXPECT_EQ(env.session.selection().selectedMeasurementId, "m1");
    // Moves the selection away, so the next call has to set it again to pass.
    arrangeSelection(env.session).selectedMeasurementId = QStringLiteral("m0");
    env.session.lv().highlightLv(p);
    // The second call turns the highlight off but still selects the first linked measurement.
    EXPECT_EQ(env.session.selection().highlightedLvId, std::nullopt);
    EXPECT_EQ(env.session.selection().selectedMeasurementId, "m1");
}

TEST(PlanLvSession, LinkingRevisions)
{
    LvEnv env;
    PlanStateDocument& d = env.doc();
    // With a single open plan there is nothing to link, so a message appears instead of the
    // dialog.
    d.openPdfPaths = {lvPlanA};
    d.openPdfNames = {QStringLiteral("A-101")};
    env.session.revisions().linkRevision();
    EXPECT_EQ(env.host.snacks.last(), "Öffne zuerst mindestens zwei Planrevisionen.");
    EXPECT_TRUE(env.host.linkQuestions.isEmpty());

    d.openPdfPaths = {lvPlanA, lvPlanB};
    d.openPdfNames = {QStringLiteral("A-101"), QStringLiteral("A-101 b")};
    d.activePdfIndex = 0;
    env.addRecord(lvPlanA, QStringLiteral("A"));
    env.addRecord(lvPlanB, QStringLiteral("B"));
    // The same plan twice, or a cancel: nothing.
    env.host.link = std::pair(1, 1);
    env.session.revisions().linkRevision();
    env.host.link.reset();
    env.session.revisions().linkRevision();
    // Neither answer creates a link or opens the split view, although the dialog was shown both
    // times.
    EXPECT_TRUE(d.revisionLinks.empty());
    EXPECT_FALSE(env.session.state().splitViewEnabled);
    ASSERT_EQ(env.host.linkQuestions.size(), 2);
    EXPECT_EQ(env.host.linkQuestions[0].labels, (QStringList{"A-101", "A-101 b"}));
    // The active plan is proposed as the old one and the other as the new one.
    EXPECT_EQ(env.host.linkQuestions[0].oldIndex, 0);
    EXPECT_EQ(env.host.linkQuestions[0].newIndex, 1);

    env.host.link = std::pair(0, 1);
    env.session.revisions().linkRevision();
    ASSERT_EQ(d.revisionLinks.size(), 1u);
    const PlanRevisionLink& link = d.revisionLinks.front();
    EXPECT_EQ(link.oldPlanPath, lvPlanA);
    EXPECT_EQ(link.newPlanPath, lvPlanB);
    // The revision letters are copied from the plan records into the link.
    EXPECT_EQ(link.oldRevision, "A");
    EXPECT_EQ(link.newRevision, "B");
    // Linking also changes the records: the old plan goes from "Entwurf" to "Archiviert", the new
    // one to "Aktuell".
    EXPECT_EQ(d.planRecords.find(lvPlanA)->status, "Archiviert");
    EXPECT_EQ(d.planRecords.find(lvPlanB)->status, "Aktuell");
    // The new plan becomes the active one, and the old one is shown beside it in the split view.
    EXPECT_EQ(d.activePdfIndex, 1);
    EXPECT_TRUE(env.session.state().splitViewEnabled);
    EXPECT_EQ(env.session.state().splitViewIndex, 0);

    // From the second plan the first is preselected as new.
    env.session.revisions().linkRevision();
    // The second plan is active now and is proposed as old. No plan follows it, so the first is
    // proposed as new.
    EXPECT_EQ(env.host.linkQuestions.last().oldIndex, 1);
    EXPECT_EQ(env.host.linkQuestions.last().newIndex, 0);
    // The host still answers pair(0, 1), so the same two plans are linked again; a repeated link
    // adds an entry instead of replacing the first.
    EXPECT_EQ(d.revisionLinks.size(), 2u);
}

TEST(PlanLvSession, ProjectStandardAndName)
{
    LvEnv env;
    // A new document starts with the Austrian standard.
    EXPECT_EQ(env.session.lv().projectStandardSummary(), "AT · ÖNORM B 1801-1 · LB-HB");
    const std::pair<ProjectCountry, const char*> summaries[] = {{ProjectCountry::germany, "DE · DIN 276 · STLB-Bau"},
                                                                {ProjectCountry::switzerland, "CH · BKP · eBKP"},
                                                                {ProjectCountry::liechtenstein, "LI · BKP · eBKP"}};
    for (const auto& [country, summary] : summaries) {
        env.host.country = country;
        env.session.lv().editProjectStandard();
        // Choosing a country replaces the whole profile with the built-in one for it.
        EXPECT_EQ(env.doc().projectStandardProfile, ProjectStandardProfile::builtIn(country));
        EXPECT_EQ(env.session.lv().projectStandardSummary(), QString::fromUtf8(summary));
    }
    // Changes the profile left by the last round of the loop, Liechtenstein. Neither IFC nor bSDD
    // is named in the summary, so only the country code remains.
    env.doc().projectStandardProfile.preferredSystems = {ClassificationSystem::ifc, ClassificationSystem::bsdd};
    EXPECT_EQ(env.session.lv().projectStandardSummary(), "LI");
    env.host.country.reset();
    // A cancelled dialog keeps the profile set by hand; resetting it to the built-in one would
    // bring back "LI · BKP · eBKP".
    env.session.lv().editProjectStandard();
    EXPECT_EQ(env.session.lv().projectStandardSummary(), "LI");

    env.host.projectName = QStringLiteral("  Neubau Schule ");
    env.session.lv().editProjectName();
    EXPECT_EQ(env.doc().projectDisplayName, "Neubau Schule");
    // A name of blanks is ignored and the earlier one stays, while blanks around a real name are
    // trimmed.
    env.host.projectName = QStringLiteral("   ");
    env.session.lv().editProjectName();
    EXPECT_EQ(env.doc().projectDisplayName, "Neubau Schule");
}

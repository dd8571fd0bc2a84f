// The dialog "Vorgang am Bauteil": its lines and hints, the values it gives, and what becomes the
// issue at the element.
#include "bim/ifc_3d_issue_dialog.h"

#include "core/bim/ifc_3d_page_state.h"
#include "core/ui/directory_suggest_field.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The context stays empty here, as for a model whose storey isn't tied to a level of the project.
// Tests that need a level add groundFloor(). The second company has no trade, for the case where
// there is nothing to fill in.
Ifc3dIssueSetup wallSetup()
{
    Ifc3dIssueSetup setup;
    setup.projectId = QStringLiteral("p1");
    setup.modelId = QStringLiteral("m1");
    setup.modelName = QStringLiteral("Haus A Architektur");
    // By position: guid, name, IFC type, type label, storey guid, storey name. The storey is
    // called "E0" in the model while the project level is "EG", so a test can tell which of the
    // two was used.
    setup.element = {QStringLiteral("G-w3"), QStringLiteral("Wand 3"), QStringLiteral("IFCWALL"),
                     QStringLiteral("Wand"), QStringLiteral("S-eg"),   QStringLiteral("E0")};
    setup.companies = {{QStringLiteral("Bau AG"), QStringLiteral("Rohbau")},
                       {QStringLiteral("Maler Huber"), QString()}};
    return setup;
}

// The place in the project structure with two plans. The ground plan comes first and is the one
// preselected; the section has neither a revision nor a file path, so both must be optional.
BimIssueContext groundFloor()
{
    BimIssueContext where;
    where.buildingId = QStringLiteral("b-a");
    where.buildingName = QStringLiteral("Haus A");
    where.levelId = QStringLiteral("l-eg");
    where.levelName = QStringLiteral("EG");
    where.plans = {
        {QStringLiteral("pl-gr"), QStringLiteral("rev-1"), QStringLiteral("A-101"), QStringLiteral("Grundriss EG"),
         QStringLiteral("/p/A-101.pdf")},
        {QStringLiteral("pl-cut"), std::nullopt, QStringLiteral("A-201"), QStringLiteral("Schnitt A-A"), {}}};
    return where;
}

// The dialog open over nothing, with what it answered once it closes.
struct OpenDialog {
    // open() returns at once and answers later through the callback. The callback keeps a pointer
    // to this object, so it must stay where it is while the dialog exists.
    explicit OpenDialog(const Ifc3dIssueSetup& setup)
    {
        dialog = Ifc3dIssueDialog::open(nullptr, setup, [this](std::optional<Ifc3dIssueDraft> draft) {
            // Kept apart from the answer, because a cancelled dialog answers too, with an empty
            // value. Without the flag, cancel and no answer at all would look the same.
            answered = true;
            answer = std::move(draft);
        });
    }
    // The QPointer turns null if the dialog has already deleted itself after closing, and deleting
    // null does nothing. A dialog still open is removed here.
    ~OpenDialog() { delete dialog.data(); }

    // A missing widget fails the test but still returns null. To check that something is absent,
    // tests call findChild on the dialog directly.
    template <class W> W* find(const QString& name) const
    {
        W* widget = dialog ? dialog->findChild<W*>(name) : nullptr;
        EXPECT_TRUE(widget) << name.toStdString();
        return widget;
    }
    QString text(const QString& name) const
    {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    void press(const QString& name) const
    {
        if (auto* button = find<QPushButton>(name))
            button->click();
    }

    QPointer<QDialog> dialog;
    bool answered = false;
    std::optional<Ifc3dIssueDraft> answer;
};

} // namespace

// The names shown in the dialog come from the model's metadata, and gaps in them are bridged: C1
// has a blank name and points to a storey that isn't listed.
TEST(Ifc3dIssueElement, NameTypeAndStoreyFromTheMetadata)
{
    const Ifc3dModelData model = Ifc3dModelData::fromJson(R"({
      "elements": [{"g": "W3", "t": "IFCWALL", "n": "Wand 3", "s": "S-eg"},
                   {"g": "C1", "t": "IFCCOLUMN", "n": " ", "s": "S-gone"}],
      "storeys": [{"g": "S-eg", "n": "E0"}]})");
    const std::optional<Ifc3dIssueElement> wall = Ifc3dIssueElement::of(model, QStringLiteral("W3"));
    ASSERT_TRUE(wall.has_value());
    EXPECT_EQ(wall->name, QStringLiteral("Wand 3"));
    // Compared with the page state's own type name instead of a fixed text, so dialog and page
    // can't drift apart.
    EXPECT_EQ(wall->typeLabel, Ifc3dPageState::typeName(QStringLiteral("IFCWALL")));
    EXPECT_EQ(wall->storeyName, QStringLiteral("E0"));
    const std::optional<Ifc3dIssueElement> column = Ifc3dIssueElement::of(model, QStringLiteral("C1"));
    ASSERT_TRUE(column.has_value());
    EXPECT_EQ(column->name, column->typeLabel) << "without a name the type label stands in";
    EXPECT_EQ(column->storeyName, QString()) << "a storey missing from the metadata";
    // An unknown guid gives no element, rather than one with empty fields.
    EXPECT_FALSE(Ifc3dIssueElement::of(model, QStringLiteral("nope")).has_value());
}

// Goes through three stages: no level, a level with plans, and a level without plans. The first
// and the last have a hint of their own, the middle one needs none.
TEST(Ifc3dIssueDialogRules, PlaceLineAndPlanHints)
{
    Ifc3dIssueSetup setup = wallSetup();
    // Without a project level the line falls back on the model's storey "E0".
    EXPECT_EQ(Ifc3dIssueDialog::placeLine(setup), QStringLiteral("Haus A Architektur · E0"));
    EXPECT_EQ(Ifc3dIssueDialog::planHint(setup.context),
              QStringLiteral("Kein Geschoss der Projektstruktur zugeordnet – „In Projektstruktur übernehmen“ "
                             "verbindet Modell und Pläne."));
    // Now building and level of the project take the place of "E0", and the room is added at the
    // end with the word "Raum" before it.
    setup.context = groundFloor();
    setup.room = BimRoomRef{QStringLiteral("r-1"), QStringLiteral("0.14"), QStringLiteral("Flur")};
    EXPECT_EQ(Ifc3dIssueDialog::placeLine(setup),
              QStringLiteral("Haus A Architektur · Haus A · EG · Raum 0.14 · Flur"));
    EXPECT_EQ(Ifc3dIssueDialog::planHint(setup.context), QString());
    setup.context.plans.clear();
    EXPECT_EQ(Ifc3dIssueDialog::planHint(setup.context), QStringLiteral("Für EG ist noch kein Plan im Projekt."));
}

// The current time is passed in, which keeps the expected dates fixed.
TEST(Ifc3dIssueDialogRules, DeadlinesCountCalendarDaysFromNow)
{
    const ZarnDateTime now = ZarnDateTime::local(2026, 3, 26, 14, 30, 5);
    // Zero days is the entry "keine" and means no deadline, not one that is due now.
    EXPECT_FALSE(Ifc3dIssueDialog::dueAt(0, now).has_value());
    // March has 31 days, so 26 March plus 7 days is 2 April and plus 30 days is 25 April. Where
    // summer time begins on 29 March, adding 7 times 24 hours would give 15:30:05 instead of
    // 14:30:05.
    const std::vector<std::pair<int, ZarnDateTime>> cases = {
        {3, ZarnDateTime::local(2026, 3, 29, 14, 30, 5)},
        // Across the change to summer time and the end of the month: the same time of day.
        {7, ZarnDateTime::local(2026, 4, 2, 14, 30, 5)},
        {14, ZarnDateTime::local(2026, 4, 9, 14, 30, 5)},
        {30, ZarnDateTime::local(2026, 4, 25, 14, 30, 5)},
    };
    for (const auto& [days, expected] : cases)
        EXPECT_EQ(Ifc3dIssueDialog::dueAt(days, now), expected) << days;
    // Label and number of days are joined, as in "1 Woche=7", so one comparison covers texts,
    // values and order.
    QStringList labels;
    for (const auto& [label, days] : Ifc3dIssueDialog::deadlines())
        labels << label + u'=' + QString::number(days);
    EXPECT_EQ(labels, (QStringList{"keine=0", "3 Tage=3", "1 Woche=7", "2 Wochen=14", "30 Tage=30"}));
}

// Takes a draft from its presets to the stored issue without a dialog: initial() fills it in, the
// test changes it as a user would, and issueOf() turns it into the input for the repository.
TEST(Ifc3dIssueDialogRules, TheIssueTakesTheTrimmedValuesAndABlankTitleMakesNone)
{
    Ifc3dIssueSetup setup = wallSetup();
    setup.context = groundFloor();
    setup.room = BimRoomRef{QStringLiteral("r-1"), QStringLiteral("0.14"), QStringLiteral("Flur")};
    Ifc3dIssueDraft draft = Ifc3dIssueDialog::initial(setup);
    // The preset ends in a space so that typing can go on right after it.
    EXPECT_EQ(draft.title, QStringLiteral("Wand 3: "));
    ASSERT_TRUE(draft.plan.has_value());
    EXPECT_EQ(draft.plan->planId, QStringLiteral("pl-gr"));
    // Spaces before and after the text, to show that company and trade are trimmed on both sides
    // when the issue is made.
    draft.company = QStringLiteral(" Bau AG ");
    draft.trade = QStringLiteral("Maurer ");
    draft.kind = ProjectIssueKind::task;
    draft.dueDays = 7;
    const ZarnDateTime now = ZarnDateTime::local(2026, 5, 4, 9, 0);
    const std::optional<NewBimIssue> input = Ifc3dIssueDialog::issueOf(setup, draft, QStringLiteral("Anna"), now);
    ASSERT_TRUE(input.has_value());
    // The untouched preset counts as a title. Only its trailing space is removed.
    EXPECT_EQ(input->title, QStringLiteral("Wand 3:"));
    EXPECT_EQ(input->company, QStringLiteral("Bau AG"));
    EXPECT_EQ(input->trade, QStringLiteral("Maurer"));
    EXPECT_EQ(input->kind, ProjectIssueKind::task);
    // 4 May plus 7 days, at the same time of day.
    EXPECT_EQ(input->dueAt, ZarnDateTime::local(2026, 5, 11, 9, 0));
    // The issue carries the element's name, type label and storey as text, with the model's "E0".
    // The level of the project goes along separately in "where".
    EXPECT_EQ(input->element, QStringLiteral("Wand 3"));
    EXPECT_EQ(input->type, QStringLiteral("Wand"));
    EXPECT_EQ(input->storey, QStringLiteral("E0"));
    EXPECT_EQ(input->roomId, QStringLiteral("r-1"));
    // The label holds number and name without the word "Raum", which belongs to the place line.
    EXPECT_EQ(input->roomLabel, QStringLiteral("0.14 · Flur"));
    EXPECT_EQ(input->actor, QStringLiteral("Anna"));
    ASSERT_TRUE(input->where.has_value());
    EXPECT_EQ(input->where->levelId, QStringLiteral("l-eg"));

    // The rest of the draft stays valid, so the title alone can be the reason that no issue comes
    // out. Tabs and line breaks count as blank too.
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        draft.title = blank;
        EXPECT_FALSE(Ifc3dIssueDialog::issueOf(setup, draft, {}, now).has_value()) << blank.toStdString();
    }
}

// First checks what the dialog shows when it opens, then changes the fields through the widgets
// and compares the draft it gives back.
TEST(Ifc3dIssueDialogView, OpensWithThePresetsAndGivesTheChosenValues)
{
    Ifc3dIssueSetup setup = wallSetup();
    setup.context = groundFloor();
    OpenDialog open(setup);
    ASSERT_TRUE(open.dialog);
    EXPECT_EQ(open.dialog->windowTitle(), QStringLiteral("Vorgang am Bauteil"));
    EXPECT_EQ(open.text(QStringLiteral("ifc3dIssue.element")), QStringLiteral("Wand · Wand 3"));
    EXPECT_EQ(open.text(QStringLiteral("ifc3dIssue.place")), QStringLiteral("Haus A Architektur · Haus A · EG"));
    auto* title = open.find<QLineEdit>(QStringLiteral("ifc3dIssue.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Wand 3: "));
    EXPECT_EQ(open.dialog->focusWidget(), title) << "the title takes the typing";
    auto* plan = open.find<QComboBox>(QStringLiteral("ifc3dIssue.plan"));
    ASSERT_TRUE(plan);
    // Two plans and the entry "ohne Plan" before them. A plan's index in the box is therefore one
    // higher than in the context: index 1 is A-101.
    EXPECT_EQ(plan->count(), 3);
    EXPECT_EQ(plan->itemText(0), QStringLiteral("ohne Plan"));
    EXPECT_EQ(plan->itemText(1), QStringLiteral("A-101 · Grundriss EG"));
    EXPECT_EQ(plan->currentIndex(), 1) << "the ground plan is preselected";
    EXPECT_EQ(open.find<QComboBox>(QStringLiteral("ifc3dIssue.priority"))->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(open.find<QComboBox>(QStringLiteral("ifc3dIssue.due"))->currentText(), QStringLiteral("keine"));
    EXPECT_EQ(open.find<QLineEdit>(QStringLiteral("ifc3dIssue.company.field"))->placeholderText(),
              QStringLiteral("Firma aus dem Projekt wählen"));
    // With plans to choose from there is no hint. find() would report the missing label as a
    // failure, so the dialog is asked directly.
    EXPECT_FALSE(open.dialog->findChild<QLabel*>(QStringLiteral("ifc3dIssue.planHint")));

    open.press(QStringLiteral("ifc3dIssue.kind.task"));
    open.find<QPlainTextEdit>(QStringLiteral("ifc3dIssue.description"))->setPlainText(QStringLiteral("Putz löst sich"));
    // The box opens on "Normal"; its third entry must come back as the priority high.
    open.find<QComboBox>(QStringLiteral("ifc3dIssue.priority"))->setCurrentIndex(2);
    open.find<QComboBox>(QStringLiteral("ifc3dIssue.due"))->setCurrentText(QStringLiteral("1 Woche"));
    // Index 2 is the second plan, the section A-201, so the choice has to win over the preselected
    // ground plan.
    plan->setCurrentIndex(2);
    open.press(QStringLiteral("ifc3dIssue.create"));
    // The answer is there as soon as the click returns, so no waiting is needed.
    ASSERT_TRUE(open.answered);
    ASSERT_TRUE(open.answer.has_value());
    EXPECT_EQ(open.answer->title, QStringLiteral("Wand 3: ")) << "the preset kept; trimmed when stored";
    EXPECT_EQ(open.answer->kind, ProjectIssueKind::task);
    EXPECT_EQ(open.answer->description, QStringLiteral("Putz löst sich"));
    EXPECT_EQ(open.answer->priority, ProjectIssuePriority::high);
    EXPECT_EQ(open.answer->dueDays, 7);
    ASSERT_TRUE(open.answer->plan.has_value());
    EXPECT_EQ(open.answer->plan->planId, QStringLiteral("pl-cut"));
}

// The inner block closes the first dialog before the second one opens.
TEST(Ifc3dIssueDialogView, CancelGivesNothingAndNoPlansShowWhy)
{
    {
        OpenDialog open(wallSetup());
        EXPECT_EQ(open.text(QStringLiteral("ifc3dIssue.planHint")),
                  QStringLiteral("Kein Geschoss der Projektstruktur zugeordnet – „In Projektstruktur übernehmen“ "
                                 "verbindet Modell und Pläne."));
        // Without plans the hint takes the place of the box, as there would be nothing to choose.
        EXPECT_FALSE(open.dialog->findChild<QComboBox*>(QStringLiteral("ifc3dIssue.plan")));
        open.press(QStringLiteral("ifc3dIssue.cancel"));
        // Cancel does answer, but with an empty value, so the caller learns that the dialog is
        // over.
        EXPECT_TRUE(open.answered);
        EXPECT_FALSE(open.answer.has_value());
    }
    Ifc3dIssueSetup setup = wallSetup();
    // With no companies in the project, the field asks for a name to be typed instead of a choice.
    setup.companies.clear();
    setup.context = groundFloor();
    setup.context.plans.clear();
    OpenDialog open(setup);
    EXPECT_EQ(open.text(QStringLiteral("ifc3dIssue.planHint")),
              QStringLiteral("Für EG ist noch kein Plan im Projekt."));
    EXPECT_EQ(open.find<QLineEdit>(QStringLiteral("ifc3dIssue.company.field"))->placeholderText(),
              QStringLiteral("Firmenname"));
    // The preset title is enough to create an issue, and a missing plan doesn't prevent it.
    open.press(QStringLiteral("ifc3dIssue.create"));
    ASSERT_TRUE(open.answer.has_value());
    EXPECT_FALSE(open.answer->plan.has_value());
}

// Picking a company fills in its trade as a help, but never overwrites what was typed. The third
// case picks a company without a trade and leaves the field empty.
TEST(Ifc3dIssueDialogView, APickedCompanyFillsOnlyAnEmptyTrade)
{
    struct Case {
        const char* typed;
        const char* picked;
        const char* trade;
    };
    for (const Case& c :
         {Case{"", "Bau AG", "Rohbau"}, Case{"Maurer", "Bau AG", "Maurer"}, Case{"", "Maler Huber", ""}}) {
        OpenDialog open(wallSetup());
        auto* company = open.find<DirectorySuggestField>(QStringLiteral("ifc3dIssue.company"));
        auto* trade = open.find<QLineEdit>(QStringLiteral("ifc3dIssue.trade"));
        ASSERT_TRUE(company && trade);
        // Set before the company is picked, because the trade field's content at that moment
        // decides whether it is filled.
        trade->setText(QString::fromUtf8(c.typed));
        // As the proposal list hands over a click on an entry.
        emit company->findChild<QCompleter*>()->activated(QString::fromUtf8(c.picked));
        EXPECT_EQ(company->text(), QString::fromUtf8(c.picked));
        EXPECT_EQ(trade->text(), QString::fromUtf8(c.trade)) << c.picked << " over '" << c.typed << "'";
    }
    // "HUB" is found in the middle of "Maler Huber", so the proposals aren't limited to the
    // beginning of a name.
    EXPECT_EQ(DirectorySuggestField::suggest({QStringLiteral("Bau AG"), QStringLiteral("Maler Huber")},
                                             QStringLiteral("HUB")),
              QStringList{QStringLiteral("Maler Huber")})
        << "the proposals contain the typed text, letter case aside";
}

// Uses the setup with plans, where the plan box is shown, and checks the size and position of the
// dialog as well as its keys.
TEST(Ifc3dIssueDialogView, FitsASmallScreenAndEscapeCancels)
{
    Ifc3dIssueSetup setup = wallSetup();
    setup.context = groundFloor();
    OpenDialog open(setup);
    ASSERT_TRUE(open.dialog);
    // The layout, the dialog's own minimum and its size hint can each keep the window from
    // shrinking. The largest of them in either direction is what has to fit into 1024 by 700.
    QSize least = open.dialog->minimumSizeHint().expandedTo(open.dialog->minimumSize());
    least = least.expandedTo(open.dialog->layout()->minimumSize());
    EXPECT_LE(least.width(), 1024);
    EXPECT_LE(least.height(), 700);
    const QRect area = open.dialog->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(open.dialog->geometry())) << "within the screen";
    auto* create = open.find<QPushButton>(QStringLiteral("ifc3dIssue.create"));
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->isDefault()) << "Return creates";
    // The button's corner is mapped into the dialog's coordinates, because its own geometry is
    // relative to its parent widget. A button cut off at the edge would fail here.
    EXPECT_TRUE(open.dialog->rect().contains(QRect(create->mapTo(open.dialog, QPoint(0, 0)), create->size())));
    // The key goes to the widget that has the focus, as in real typing, or to the dialog if none
    // has it. Escape must therefore get through from the title field to the dialog.
    QTest::keyClick(open.dialog->focusWidget() ? open.dialog->focusWidget() : open.dialog.data(), Qt::Key_Escape);
    EXPECT_TRUE(open.answered);
    // Escape gives the same empty answer as the cancel button.
    EXPECT_FALSE(open.answer.has_value());
}

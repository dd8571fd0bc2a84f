/*
 * Prepares, shows and reads the form for a new defect or task at one model element.
 * Ifc3dIssueElement::of() takes the element from the model, and open() builds the form from a
 * setup and the draft of initial(). The filled form comes back as a draft through `answer`, which
 * is all the dialog hands out. issueOf() joins setup and draft into the record to store; open()
 * doesn't call it, and nothing here writes to the database. The other functions hold the rules for
 * texts, trade and deadline and need no widget.
 */
#include "bim/ifc_3d_issue_dialog.h"

#include "core/bim/ifc_3d_element_tab_rules.h"
#include "core/bim/ifc_3d_page_state.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/directory_suggest_field.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <memory>

namespace {

const QString sep = QStringLiteral(" · ");
constexpr int issueDialogWidth = 560;

// Blank parts are dropped before joining, so no separator stands alone: "Haus A", "" and " EG "
// give "Haus A · EG".
QString joined(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept.join(sep);
}

QLabel* mutedSmall(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    QFont font = label->font();
    // Slightly smaller than the dialog's text: 10 pt becomes 9 pt.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

QPushButton* segment(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    // Push buttons in a QDialog are auto-default, so without this Enter could switch the kind
    // instead of creating the issue.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 16px; border: 1px solid %1; background: %2; "
                                    "color: %3; } QPushButton:checked { background: %4; font-weight: 700; }")
                         .arg(css(zarn().border), css(zarn().surface), css(zarn().text), css(zarn().accentSoft)));
    return b;
}

} // namespace

std::optional<Ifc3dIssueElement> Ifc3dIssueElement::of(const Ifc3dModelData& model, const QString& guid)
{
    const auto found = model.indexByGuid.constFind(guid);
    // An unknown GUID and an index outside the element list both give no element, so at() below
    // stays in range.
    if (found == model.indexByGuid.cend() || *found < 0 || *found >= model.elements.size())
        return std::nullopt;
    const QJsonObject& meta = model.elements.at(*found);
    Ifc3dIssueElement element;
    element.guid = guid;
    // A missing key gives an empty string here and for the storey below, not an error.
    element.type = meta.value(QStringLiteral("t")).toString();
    element.typeLabel = Ifc3dPageState::typeName(element.type);
    element.name = Ifc3dElementFigures::elementName(model, guid);
    element.storeyGuid = meta.value(QStringLiteral("s")).toString();
    element.storeyName = Ifc3dElementFigures::storeyName(model, guid);
    return element;
}

namespace Ifc3dIssueDialog {

const QList<std::pair<QString, int>>& deadlines()
{
    // The position in this list is also the index in the deadline field of open(), which reads the
    // days back by it. 0 days means no deadline, see dueAt().
    static const QList<std::pair<QString, int>> list = {{QStringLiteral("keine"), 0},
                                                        {QStringLiteral("3 Tage"), 3},
                                                        {QStringLiteral("1 Woche"), 7},
                                                        {QStringLiteral("2 Wochen"), 14},
                                                        {QStringLiteral("30 Tage"), 30}};
    return list;
}

QString placeLine(const Ifc3dIssueSetup& setup)
{
    const BimIssueContext& where = setup.context;
    // The level of the project goes before the storey name of the model, which only fills in when
    // the level has no name.
    const QString level = where.levelName.trimmed().isEmpty() ? setup.element.storeyName : where.levelName;
    // Without a label the word "Raum" would stand alone, so the part stays empty and joined()
    // drops it.
    const QString room =
        setup.room && !setup.room->label().isEmpty() ? QStringLiteral("Raum ") + setup.room->label() : QString();
    // For the model "Haus A" without a building, on level "EG" and with the room label "1.04",
    // this gives "Haus A · EG · Raum 1.04".
    return joined({setup.modelName, where.buildingName, level, room});
}

QString planHint(const BimIssueContext& context)
{
    // With plans there is nothing to explain, and open() shows the choice instead. The missing
    // level is checked next, because only a known level has a name for the last text.
    if (!context.plans.isEmpty())
        return {};
    if (!context.levelId)
        return QStringLiteral("Kein Geschoss der Projektstruktur zugeordnet – „In Projektstruktur übernehmen“ "
                              "verbindet Modell und Pläne.");
    return QStringLiteral("Für %1 ist noch kein Plan im Projekt.").arg(context.levelName);
}

Ifc3dIssueDraft initial(const Ifc3dIssueSetup& setup)
{
    Ifc3dIssueDraft draft;
    // The title starts with the element's name, and open() puts the cursor behind the colon, so
    // the user only adds what is wrong or to be done.
    draft.title = setup.element.name + QStringLiteral(": ");
    // The first plan is the preselected one; open() relies on this when it marks entry 1 of its
    // list.
    if (!setup.context.plans.isEmpty())
        draft.plan = setup.context.plans.first();
    return draft;
}

QString tradeAfterPick(const QList<Ifc3dIssueCompany>& companies, const QString& picked, const QString& trade)
{
    // A trade already entered is kept. Only a blank field takes over the trade of the picked
    // company.
    if (!trade.trimmed().isEmpty())
        return trade;
    // Names are compared without outer spaces, and the first match wins. With no match the blank
    // trade is returned as it was.
    for (const Ifc3dIssueCompany& company : companies)
        if (company.name.trimmed() == picked.trimmed())
            return company.trade;
    return trade;
}

std::optional<ZarnDateTime> dueAt(int days, const ZarnDateTime& now)
{
    // 0 is the entry "keine" of deadlines().
    if (days <= 0)
        return std::nullopt;
    // Calendar days: the same time of day also across a change of summer time.
    const ZarnDateTime local = now.toLocal();
    // The day is passed on as a plain sum: 30 January and 3 days ask for day 33 of January.
    // ZarnDateTime::local has to carry such a day into the next month.
    return ZarnDateTime::local(local.year(), local.month(), local.day() + days, local.hour(), local.minute(),
                               local.second(), local.millisecond(), local.microsecond());
}

std::optional<NewBimIssue> issueOf(const Ifc3dIssueSetup& setup, const Ifc3dIssueDraft& draft, const QString& actor,
                                   const ZarnDateTime& now)
{
    // Trimmed before the check, so a title of spaces counts as missing. The caller has to be ready
    // for no issue.
    const QString title = draft.title.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    NewBimIssue input;
    input.projectId = setup.projectId;
    input.modelId = setup.modelId;
    input.modelName = setup.modelName;
    input.guid = setup.element.guid;
    input.element = setup.element.name;
    input.type = setup.element.typeLabel;
    // This is the storey of the model; the level of the project travels with the context in
    // `where`.
    input.storey = setup.element.storeyName;
    input.title = title;
    input.description = draft.description.trimmed();
    input.company = draft.company.trimmed();
    input.trade = draft.trade.trimmed();
    input.kind = draft.kind;
    input.priority = draft.priority;
    input.dueAt = dueAt(draft.dueDays, now);
    input.plan = draft.plan;
    input.where = setup.context;
    input.actor = actor;
    // Without a room both fields keep their defaults.
    if (setup.room) {
        input.roomId = setup.room->roomId;
        input.roomLabel = setup.room->label();
    }
    return input;
}

QDialog* open(QWidget* parent, const Ifc3dIssueSetup& setup, std::function<void(std::optional<Ifc3dIssueDraft>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("ifc3dIssue"), QStringLiteral("report_problem"),
                              zarn().accent.toQColor(), QStringLiteral("Vorgang am Bauteil"), issueDialogWidth);
    QDialog* dialog = frame.dialog;
    // The widget that carries the content layout is the parent of the fields, so they are deleted
    // together with the dialog.
    QWidget* body = frame.content->parentWidget();
    const Ifc3dIssueDraft start = initial(setup);

    auto* element = new QLabel(setup.element.typeLabel + sep + setup.element.name, body);
    element->setObjectName(QStringLiteral("ifc3dIssue.element"));
    element->setWordWrap(true);
    QFont bold = element->font();
    bold.setBold(true);
    element->setFont(bold);
    frame.content->addWidget(element);
    frame.content->addWidget(mutedSmall(placeLine(setup), QStringLiteral("ifc3dIssue.place"), body));

    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(0);
    // A QButtonGroup is exclusive by default: checking one kind unchecks the other, and a click on
    // the checked one leaves it checked. So one kind is set at all times.
    auto* group = new QButtonGroup(dialog);
    QPushButton* defect = segment(QStringLiteral("Mangel"), QStringLiteral("ifc3dIssue.kind.defect"), body);
    QPushButton* task = segment(QStringLiteral("Aufgabe"), QStringLiteral("ifc3dIssue.kind.task"), body);
    group->addButton(defect);
    group->addButton(task);
    defect->setChecked(start.kind != ProjectIssueKind::task);
    task->setChecked(start.kind == ProjectIssueKind::task);
    kinds->addWidget(defect);
    kinds->addWidget(task);
    kinds->addStretch(1);
    frame.content->addLayout(kinds);

    QLineEdit* title = ZarnForm::lineField(QStringLiteral("ifc3dIssue.title"), start.title, {}, body);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Titel"), title, body));

    auto* description = new QPlainTextEdit(body);
    description->setObjectName(QStringLiteral("ifc3dIssue.description"));
    // Tab moves on to the next field instead of writing a tab into the text.
    description->setTabChangesFocus(true);
    const int line = QFontMetrics(description->font()).lineSpacing();
    // Between two and three lines high, plus 16 pixels for the border and margins: with a line
    // spacing of 17 that is 50 to 67 pixels.
    description->setMinimumHeight(2 * line + 16);
    description->setMaximumHeight(3 * line + 16);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Beschreibung"), description, body));

    QStringList names;
    for (const Ifc3dIssueCompany& company : setup.companies)
        names << company.name;
    auto* company = new DirectorySuggestField(QStringLiteral("Firma"), names, {}, body);
    company->setObjectName(QStringLiteral("ifc3dIssue.company"));
    company->lineEdit()->setObjectName(QStringLiteral("ifc3dIssue.company.field"));
    // Without companies in the project there is nothing to choose from, so the hint asks for a
    // name instead.
    company->lineEdit()->setPlaceholderText(names.isEmpty() ? QStringLiteral("Firmenname")
                                                            : QStringLiteral("Firma aus dem Projekt wählen"));
    frame.content->addWidget(company);

    QLineEdit* trade = ZarnForm::lineField(QStringLiteral("ifc3dIssue.trade"), {}, {}, body);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Gewerk"), trade, body));
    // The companies are copied, because `setup` is only a reference and the slot may run after
    // open() has returned.
    QObject::connect(company, &DirectorySuggestField::picked, trade,
                     [trade, companies = setup.companies](const QString& picked) {
                         trade->setText(tradeAfterPick(companies, picked, trade->text()));
                     });

    // The order of the entries must match the priority array in the create handler, which is read
    // by index. Entry 1, "Normal", is preselected.
    QComboBox* priority =
        ZarnForm::choiceField(QStringLiteral("ifc3dIssue.priority"),
                              {QStringLiteral("Niedrig"), QStringLiteral("Normal"), QStringLiteral("Hoch")}, 1, body);
    QStringList deadlineLabels;
    for (const auto& [label, days] : deadlines())
        deadlineLabels << label;
    QComboBox* due = ZarnForm::choiceField(QStringLiteral("ifc3dIssue.due"), deadlineLabels, 0, body);
    frame.content->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Priorität"), priority, body), 1},
                                                {ZarnForm::labelled(QStringLiteral("Frist"), due, body), 1}}));

    // Stays null when there are no plans; the create handler checks for that.
    QComboBox* plan = nullptr;
    if (!setup.context.plans.isEmpty()) {
        // "ohne Plan" takes entry 0, so each plan stands one place later here than in the list of
        // the context.
        QStringList planLabels{QStringLiteral("ohne Plan")};
        for (const BimIssuePlan& p : setup.context.plans)
            planLabels << p.label();
        plan = ZarnForm::choiceField(QStringLiteral("ifc3dIssue.plan"), planLabels, start.plan ? 1 : 0, body);
        frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Plan"), plan, body));
    } else {
        frame.content->addWidget(mutedSmall(planHint(setup.context), QStringLiteral("ifc3dIssue.planHint"), body));
    }
    frame.content->addStretch(1);

    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("ifc3dIssue.cancel"), "text");
    QPushButton* create = frame.addButton(QStringLiteral("Anlegen"), QStringLiteral("ifc3dIssue.create"), "filled",
                                          QStringLiteral("add"));
    // Shared by the create handler, which fills it, and the code that answers when the dialog
    // ends. It stays empty when the dialog is cancelled.
    auto given = std::make_shared<std::optional<Ifc3dIssueDraft>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The fields are captured as pointers. They belong to the dialog, which is also the context of
    // the connection, so the handler can't run after they are gone.
    QObject::connect(create, &QPushButton::clicked, dialog, [=, plans = setup.context.plans] {
        Ifc3dIssueDraft draft;
        draft.kind = task->isChecked() ? ProjectIssueKind::task : ProjectIssueKind::defect;
        draft.title = title->text();
        draft.description = description->toPlainText();
        draft.company = company->text();
        draft.trade = trade->text();
        // The clamp keeps the index inside the array, also for -1, which a combo box gives when
        // nothing is chosen.
        draft.priority =
            std::array{ProjectIssuePriority::low, ProjectIssuePriority::normal,
                       ProjectIssuePriority::high}[std::size_t(std::clamp(priority->currentIndex(), 0, 2))];
        // Entry 3, "2 Wochen", gives 14. value() returns a default pair for an index outside the
        // list, so that case means 0 days and no deadline.
        draft.dueDays = deadlines().value(due->currentIndex()).second;
        // Entry 0 leaves the draft without a plan. Entry 2 is the second plan, so plans.at(1).
        if (plan && plan->currentIndex() > 0 && plan->currentIndex() <= plans.size())
            draft.plan = plans.at(plan->currentIndex() - 1);
        *given = std::move(draft);
        // Has to come last: accept() ends the dialog, and the draft must be in `given` by then.
        dialog->accept();
    });
    // Set up before the dialog opens, so that no way of closing it goes unanswered.
    zarnAnswerWhenFinished<Ifc3dIssueDraft>(dialog, given, std::move(answer));
    frame.open();
    // This focus reason leaves the text unselected; with a tab reason QLineEdit would select it,
    // and the first key would wipe out the prefilled name.
    title->setFocus(Qt::OtherFocusReason);
    title->setCursorPosition(int(title->text().size()));
    return dialog;
}

} // namespace Ifc3dIssueDialog

/*
 * Answers free-text questions about a project in a modal dialog. openProjectAsk() has the items
 * gathered asynchronously and builds the panel once they arrive; from then on the panel works on
 * that fixed set. A change of the text runs ask(), which stores a fresh answer in m_answer, and
 * showAnswer() rebuilds the list from it. A click on a line goes through pick(), which closes the
 * dialog before it hands the item to the callback given at construction. showAnswer() relies on
 * the page order of the stack and on the stretch that ends the list.
 */
#include "assistant/project_ask_panel.h"

#include "assistant/shell_ask.h"
#include "core/bim/ifc_3d_4d_rules.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/shell_context.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The position in this list becomes part of the chip's object name, starting at ask.example.0, so
// reordering the entries also moves the names.
const QStringList examples = {QStringLiteral("Offene Mängel"), QStringLiteral("Was ist diese Woche fällig?"),
                              QStringLiteral("Überfällige Aufgaben und Mängel"), QStringLiteral("Pläne Haus C EG"),
                              QStringLiteral("Wie lege ich ein Projekt an?")};

// Gives the icon name and colour for a line. The help case breaks out of the switch to the last
// return, which therefore also serves a value outside the listed kinds.
std::pair<QString, QColor> kindIcon(AskKind kind)
{
    switch (kind) {
    case AskKind::defect:
        return {QStringLiteral("warning"), zarn().danger.toQColor()};
    case AskKind::task:
        return {QStringLiteral("check"), zarn().accent.toQColor()};
    case AskKind::rfi:
        return {QStringLiteral("help"), zarn().warning.toQColor()};
    case AskKind::schedule:
        return {QStringLiteral("calendar_month"), zarn().accent.toQColor()};
    case AskKind::plan:
        return {QStringLiteral("picture_as_pdf"), zarn().danger.toQColor()};
    case AskKind::lv:
        return {QStringLiteral("format_list_numbered"), zarn().textMuted.toQColor()};
    case AskKind::company:
        return {QStringLiteral("apartment"), zarn().textMuted.toQColor()};
    case AskKind::help:
        break;
    }
    return {QStringLiteral("menu_book"), zarn().success.toQColor()};
}

// The shared date formatter takes a ZarnDateTime, so the day is rebuilt from its year, month and
// day as a local time.
QString shortDate(const QDate& day)
{
    return Ifc3d4dRules::date(ZarnDateTime::local(day.year(), day.month(), day.day()));
}

// A label that shows its text on one line, cut with an ellipsis when narrow.
class AskElidedLabel : public QLabel {
public:
    AskElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setToolTip(text);
        setMinimumWidth(40);
        // Ignoring the width hint lets the layout shrink the label below its text. It also keeps
        // the text change in resizeEvent() from asking the layout for another width; the minimum
        // of 40 pixels stops it from vanishing.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(text);
    }
    const QString& fullText() const { return m_full; }

protected:
    // Cuts from m_full and not from the text on display, so a label that was shortened gets its
    // words back when it grows wider.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// One line of the answer; a click anywhere on it picks the item.
class AskLine : public QFrame {
public:
    // Everything shown is fixed here: the line is never updated, showAnswer() deletes it and
    // builds a new one. The caller passes the date, so one answer judges its lines by the same
    // day.
    AskLine(const AskItem& item, const QDate& today, std::function<void()> picked, QWidget* parent)
        : QFrame(parent), m_picked(std::move(picked))
    {
        setObjectName(QStringLiteral("ask.item.") + askKindName(item.kind) + QLatin1Char('.') + item.id);
        setCursor(Qt::PointingHandCursor);
        // Has Qt repaint the frame when the pointer enters or leaves, which the :hover rule below
        // depends on.
        setAttribute(Qt::WA_Hover);
        // The style sheet selects by this property because QLabel is itself a QFrame: a plain
        // QFrame selector would also draw the border and hover colour on the labels inside.
        setProperty("askLine", true);
        setStyleSheet(QStringLiteral("QFrame[askLine=\"true\"] { border: none; border-bottom: 1px solid %1; }"
                                     "QFrame[askLine=\"true\"]:hover { background: %2; }")
                          .arg(css(zarn().border), css(zarn().surfaceAlt)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        const auto [iconName, colour] = kindIcon(item.kind);
        auto* icon = new QLabel(this);
        icon->setPixmap(ZarnIcons::pixmap(iconName, 20, colour, devicePixelRatioF()));
        icon->setFixedSize(24, 24);
        row->addWidget(icon);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new AskElidedLabel(
            item.number.isEmpty() ? item.title : item.number + QStringLiteral(" · ") + item.title, this);
        title->setObjectName(QStringLiteral("ask.line.title"));
        title->setFont(zarnFont(zarnText().bodyMedium));
        auto* detail = new AskElidedLabel(ProjectAskPanel::lineDetail(item), this);
        detail->setObjectName(QStringLiteral("ask.line.detail"));
        detail->setFont(zarnFont(zarnText().bodySmall));
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        texts->addWidget(title);
        texts->addWidget(detail);
        // The stretch gives the texts the width that the icon, the badge and the chevron leave
        // over, so the badge and chevron sit at the right edge.
        row->addLayout(texts, 1);

        if (item.overdueOn(today)) {
            auto* badge = new ZarnPill(QStringLiteral("überfällig"), zarn().danger.toQColor(), this);
            badge->setObjectName(QStringLiteral("ask.line.overdue"));
            badge->setStyleSheet(QStringLiteral("color: white; padding: 2px 8px;"));
            badge->setFont(zarnFont(zarnText().labelSmall));
            row->addWidget(badge);
        }
        auto* chevron = new QLabel(this);
        chevron->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("chevron_right"), 18, zarn().textMuted.toQColor(), devicePixelRatioF()));
        row->addWidget(chevron);
    }

protected:
    // Picks on release, and only with the pointer still inside the line, so a press can be
    // cancelled by dragging away. Clicks on the labels arrive here too, because a plain QLabel
    // ignores mouse events and Qt passes them to the parent.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_picked)
            m_picked();
    }

private:
    std::function<void()> m_picked;
};

} // namespace

// Builds the widget tree once; later on just texts, visibility and the list lines change. The
// closing call of ask() uses m_clear, m_body, both labels and the list layout, so it has to stay
// behind their creation.
ProjectAskPanel::ProjectAskPanel(const QList<AskItem>& items, OpenAction onOpen, const QString& initialQuestion,
                                 const QString& projectLabel, QWidget* parent)
    : QDialog(parent), m_index(items), m_open(std::move(onOpen))
{
    setObjectName(QStringLiteral("ask.panel"));
    setWindowTitle(QStringLiteral("Projekt fragen"));
    setModal(true);
    // At most 860 × 720, 60 and 40 pixels inside the window it opens over.
    const QSize room = parent ? parent->window()->size() - QSize(120, 80) : QSize(860, 720);
    // The lower bounds win over the margins in a small window. A parent of 1200 × 700 leaves 1080
    // × 620 and gives 860 × 620; a parent of 560 × 460 leaves 440 × 380 and gives 480 × 400.
    resize(std::clamp(room.width(), 480, 860), std::clamp(room.height(), 400, 720));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    layout->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("forum"), 22, zarn().accent.toQColor(), devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Projekt fragen"), this);
    title->setFont(zarnFont(zarnText().titleLarge));
    titleRow->addWidget(title);
    if (!projectLabel.isEmpty()) {
        auto* project = new AskElidedLabel(projectLabel, this);
        project->setObjectName(QStringLiteral("ask.project"));
        project->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        titleRow->addWidget(project, 1);
    } else {
        // Takes the place of the project label, which has the same stretch, so the close button
        // stays at the right edge in both cases.
        titleRow->addStretch(1);
    }
    QToolButton* close = zarnIconButton(ZarnIcons::icon(QStringLiteral("close"), 20, zarn().textMuted.toQColor()), 20,
                                        QStringLiteral("Schließen"), QStringLiteral("ask.close"), this);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    // The initial text is set before textChanged is connected, so it triggers no answer by itself;
    // the explicit ask() at the end of the constructor does that.
    m_input = new QLineEdit(initialQuestion, this);
    m_input->setObjectName(QStringLiteral("ask.input"));
    m_input->setPlaceholderText(
        QStringLiteral("z. B. „Offene Mängel Estrich Haus C“ oder „Was ist diese Woche fällig?“"));
    m_input->setFixedHeight(38);
    m_input->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, zarn().textMuted.toQColor()),
                       QLineEdit::LeadingPosition);
    m_clear = m_input->addAction(ZarnIcons::icon(QStringLiteral("close"), 18, zarn().textMuted.toQColor()),
                                 QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("ask.clear"));
    m_clear->setToolTip(QStringLiteral("Leeren"));
    m_clear->setText(QStringLiteral("Leeren"));
    // Emptying the field asks the empty question.
    connect(m_clear, &QAction::triggered, m_input, &QLineEdit::clear);
    // textChanged also fires for changes made by code, so the clear action and the example chips
    // need no call of ask() of their own.
    connect(m_input, &QLineEdit::textChanged, this, &ProjectAskPanel::ask);
    // Return leaves the text as it is and so emits no textChanged; this asks the same question
    // again, with the current time.
    connect(m_input, &QLineEdit::returnPressed, this, [this] { ask(m_input->text()); });
    layout->addWidget(m_input);

    m_body = new QStackedWidget(this);
    // While the question is blank: the examples and what can be asked.
    auto* start = new QWidget(m_body);
    auto* startColumn = new QVBoxLayout(start);
    startColumn->setContentsMargins(0, 4, 0, 0);
    startColumn->setSpacing(12);
    QList<QWidget*> chips;
    for (int i = 0; i < examples.size(); ++i) {
        auto* chip = new QPushButton(examples[i], start);
        chip->setObjectName(QStringLiteral("ask.example.") + QString::number(i));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: 14px; padding: 5px 12px; }"
                                           "QPushButton:hover { border-color: %2; }")
                                .arg(css(zarn().accentSoft), css(zarn().accent), css(zarn().border)));
        // The text is captured by value, since the loop variable is gone when the chip is clicked.
        // Setting it in the field starts the question through textChanged.
        connect(chip, &QPushButton::clicked, this, [this, text = examples[i]] { m_input->setText(text); });
        chips << chip;
    }
    startColumn->addWidget(new ZarnWrapRow(chips, 8, false, start));
    auto* explain = new QLabel(
        QStringLiteral("Fragen Sie nach Mängeln, Aufgaben, Rückfragen, Terminen, Plänen, LV-Positionen oder Firmen – "
                       "mit Status (offen, erledigt, überfällig), Zeitraum (heute, diese Woche, nächste Woche), Haus "
                       "und Geschoss oder dem Namen einer Firma bzw. eines Gewerks."),
        start);
    explain->setObjectName(QStringLiteral("ask.explain"));
    explain->setWordWrap(true);
    explain->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    startColumn->addWidget(explain);
    startColumn->addStretch(1);
    // Added first, so this page has index 0, the number showAnswer() uses for a blank question.
    m_body->addWidget(start);

    // Otherwise: the answer box and the items.
    auto* answer = new QWidget(m_body);
    auto* answerColumn = new QVBoxLayout(answer);
    answerColumn->setContentsMargins(0, 0, 0, 0);
    answerColumn->setSpacing(8);
    auto* box = new QFrame(answer);
    box->setObjectName(QStringLiteral("ask.answer"));
    // Same device as in AskLine: without the property in the selector, the headline and note
    // labels would get the box's border as well.
    box->setProperty("askAnswer", true);
    box->setStyleSheet(QStringLiteral("QFrame[askAnswer=\"true\"] { background: %1; border: 1px solid %2; "
                                      "border-radius: 8px; }")
                           .arg(css(zarn().accentSoft), css(zarn().border)));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 10, 12, 10);
    boxColumn->setSpacing(4);
    m_headline = new QLabel(box);
    m_headline->setObjectName(QStringLiteral("ask.headline"));
    m_headline->setWordWrap(true);
    QFont bold = zarnFont(zarnText().bodyLarge);
    bold.setBold(true);
    m_headline->setFont(bold);
    m_note = new QLabel(box);
    m_note->setObjectName(QStringLiteral("ask.note"));
    m_note->setWordWrap(true);
    m_note->setFont(zarnFont(zarnText().bodySmall));
    m_note->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    boxColumn->addWidget(m_headline);
    boxColumn->addWidget(m_note);
    answerColumn->addWidget(box);
    auto* scroll = new QScrollArea(answer);
    scroll->setObjectName(QStringLiteral("ask.results"));
    // The list takes the width of the viewport. With the horizontal scroll bar off, long titles
    // are cut by their elided labels instead of widening the list.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines = new QWidget(scroll);
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(0);
    // Pushes the lines to the top when there are few of them. It must remain the last entry of the
    // layout, since showAnswer() clears down to one entry and inserts in front of it.
    m_linesLayout->addStretch(1);
    scroll->setWidget(m_lines);
    answerColumn->addWidget(scroll, 1);
    // Becomes index 1, the page for a question that is not blank.
    m_body->addWidget(answer);
    layout->addWidget(m_body, 1);

    auto* footer = new QLabel(
        QStringLiteral("Antwort direkt aus den Projektdaten – ohne Cloud-KI. Klick auf einen Eintrag öffnet ihn."),
        this);
    footer->setObjectName(QStringLiteral("ask.footer"));
    footer->setFont(zarnFont(zarnText().bodySmall));
    footer->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    layout->addWidget(footer);

    // Needed even for an empty question: it selects the start page and sets the visibility of the
    // clear action and the note.
    ask(initialQuestion);
    m_input->setFocus();
}

QString ProjectAskPanel::question() const
{
    return m_input->text();
}

// Joins the parts that are present with a middle dot and leaves out empty ones without a gap. An
// item with status „offen“, house C and level EG and nothing else set reads: kind noun · offen ·
// Haus C · EG.
QString ProjectAskPanel::lineDetail(const AskItem& item)
{
    QStringList parts{askKindNoun(item.kind)};
    if (!item.status.isEmpty())
        parts << item.status;
    // A range needs a schedule item with both dates. A schedule item that lacks one falls through
    // to the single date, if date() yields one.
    if (item.kind == AskKind::schedule && item.start && item.end)
        parts << shortDate(*item.start) + QStringLiteral(" – ") + shortDate(*item.end);
    else if (const std::optional<QDate> due = item.date())
        parts << QStringLiteral("Frist ") + shortDate(*due);
    if (!item.company.isEmpty())
        parts << item.company;
    if (!item.house.isEmpty())
        parts << QStringLiteral("Haus ") + item.house;
    if (!item.level.isEmpty())
        parts << item.level;
    return parts.join(QStringLiteral(" · "));
}

void ProjectAskPanel::ask(const QString& text)
{
    // The index is filled once in the constructor, so changes to the project show up only in a
    // newly opened panel. The time is read anew for each question, which keeps relative periods
    // right in a panel that stays open.
    m_answer = ProjectQuestionEngine::ask(text, m_index, ZarnClock::nowLocal());
    showAnswer();
}

void ProjectAskPanel::showAnswer()
{
    // Decides by the trimmed field text: a field holding just spaces counts as blank, shows the
    // examples and hides the clear action.
    const bool blank = m_input->text().trimmed().isEmpty();
    m_clear->setVisible(!m_input->text().isEmpty() && !blank);
    m_body->setCurrentIndex(blank ? 0 : 1);
    m_headline->setText(m_answer.headline);
    m_note->setText(m_answer.note);
    m_note->setVisible(!m_answer.note.isEmpty());
    // The lines of the last answer go; the stretch at the end stays.
    while (m_linesLayout->count() > 1) {
        // takeAt() releases just the layout item, while the widget stays a child of m_lines. Both
        // have to be deleted, or old lines would remain visible. With three lines and the stretch,
        // the count goes from 4 to 1 and the loop ends.
        QLayoutItem* line = m_linesLayout->takeAt(0);
        delete line->widget();
        delete line;
    }
    const QDate today = ZarnClock::today();
    for (qsizetype i = 0; i < m_answer.items.size(); ++i) {
        const AskItem item = m_answer.items[i];
        // Inserting at i keeps the order of the answer and leaves the stretch behind the last
        // line. The callback holds its own copy of the item, so it does not depend on m_answer,
        // which the next question replaces.
        m_linesLayout->insertWidget(int(i), new AskLine(
                                                item, today, [this, item] { pick(item); }, m_lines));
    }
}

// Runs inside the mouse handler of a line, and item refers to the copy held by that line. A panel
// with WA_DeleteOnClose is deleted by Qt later from the event loop, not within accept(), so the
// reference still holds for the call of open.
void ProjectAskPanel::pick(const AskItem& item)
{
    // The panel closes first, so the opener navigates on the main window.
    const OpenAction open = m_open;
    accept();
    if (open)
        open(item);
}

// Returns without a message if the shell is not shown, has no parent for dialogs or has no
// projects. Otherwise the panel appears later, when askItems() delivers the list.
void ProjectAskPanel::openProjectAsk(ShellContext& context, const QString& question)
{
    if (!context.shown() || !context.dialogParent() || context.workspace().projects().isEmpty())
        return;
    // The label names the project the items are read for, even if another one is active by then.
    const ProjectInfo& project = context.workspace().activeProject();
    const QString projectLabel = project.number + QStringLiteral(" · ") + project.name;
    // The callbacks below capture this guard instead of the context reference, because they can
    // run after the context is gone.
    const ShellGuard guard(context);
    auto show = [guard, question = question.trimmed(), projectLabel](const QList<AskItem>& items) {
        // The items come from the database worker: the shell may have gone meanwhile.
        if (!guard || !guard->shown() || !guard->dialogParent())
            return;
        auto* panel = new ProjectAskPanel(
            items,
            [guard](const AskItem& item) {
                // Checked again, since the user may click long after the panel was opened.
                if (guard && guard->shown())
                    ShellAsk::openAskItem(*guard, item);
            },
            question, projectLabel, guard->dialogParent()->window());
        // No pointer to the panel is kept, so it has to delete itself when closed.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, unlike exec(), so no nested event loop runs inside the callback
        // that delivers the items.
        panel->open();
    };
    ShellAsk::askItems(context, context.workspace().activeProjectId(), show);
}

/*
 * Edits the scope items of one task as chips and shows a box with context read for the current
 * list. Changes by a chip's click and by the picker both end in set(), which stores the list, asks
 * for new context, rebuilds the chips and then emits changed(). Picker options and context are
 * read asynchronously with copies of the project id and the list, so the work does not reach into
 * the widget. Context requests are numbered, and an answer is shown just when its number is still
 * the latest.
 */
#include "schedule/schedule_scope_section.h"

#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"
#include "schedule/scope_picker_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The switch has no default, so a compiler can warn here when a kind is added; the return after it
// gives an empty name for a value outside the enum.
QString kindIcon(ScheduleScopeKind kind)
{
    switch (kind) {
    case ScheduleScopeKind::lvNode:
        return QStringLiteral("format_list_numbered");
    case ScheduleScopeKind::room:
        return QStringLiteral("meeting_room");
    case ScheduleScopeKind::level:
        return QStringLiteral("layers");
    }
    return {};
}

QString chipStyle()
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral("QToolButton{background:%1;color:%2;border:1px solid %3;border-radius:14px;"
                          "padding:3px 10px;}")
        .arg(t.surfaceAlt.toQColor().name(), t.text.toQColor().name(), t.border.toQColor().name());
}

} // namespace

ScheduleScopeSection::ScheduleScopeSection(const QString& projectId, const QList<ScheduleScopeItem>& items,
                                           QWidget* parent)
    : QWidget(parent), m_projectId(projectId), m_items(items)
{
    setObjectName(QStringLiteral("schedule.scope"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* caption = new QLabel(QStringLiteral("UMFANG: LV-POSITIONEN, RÄUME, GESCHOSSE"), this);
    caption->setStyleSheet(QStringLiteral("color:#56606A;font-size:10px;font-weight:800;letter-spacing:0.6px;"));
    column->addWidget(caption);
    m_chipBox = new QWidget(this);
    m_chips = new ZarnFlowLayout(6, Qt::AlignLeft, m_chipBox);
    column->addWidget(m_chipBox);
    m_context = new QWidget(this);
    m_context->setObjectName(QStringLiteral("schedule.scope.context"));
    m_context->setAttribute(Qt::WA_StyledBackground);
    m_context->setStyleSheet(QStringLiteral("#schedule\\.scope\\.context{background:%1;border-radius:8px;}")
                                 .arg(zarn().surfaceAlt.toQColor().name()));
    m_contextLines = new QVBoxLayout(m_context);
    m_contextLines->setContentsMargins(12, 8, 12, 8);
    m_contextLines->setSpacing(3);
    // Hidden until an answer has something to show, so an empty frame does not appear while the
    // first request runs.
    m_context->hide();
    column->addWidget(m_context);
    rebuildChips();
    // The first list is displayed without changed(), since it is what the owner passed in.
    requestContext();
}

// Builds the row from m_items each time instead of patching it, which keeps the order of the list
// and puts the two add chips at the end.
void ScheduleScopeSection::rebuildChips()
{
    while (QLayoutItem* old = m_chips->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    const QColor muted = zarn().textMuted.toQColor();
    for (const ScheduleScopeItem& item : m_items) {
        auto* chip = new QToolButton(m_chipBox);
        chip->setObjectName(QStringLiteral("schedule.scope.chip.") + item.id);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIcon(ZarnIcons::icon(kindIcon(item.kind), 16, muted));
        // The label is cut to 260 pixels before the cross is appended, so a long name cannot push
        // the cross out of the chip. An item without a label shows its id.
        chip->setText(chip->fontMetrics().elidedText(item.label.isEmpty() ? item.id : item.label, Qt::ElideRight, 260) +
                      QStringLiteral("  ✕"));
        if (!item.subtitle.isEmpty())
            chip->setToolTip(item.subtitle);
        chip->setStyleSheet(chipStyle());
        // The item is captured by value because set() replaces m_items while this chip still
        // exists.
        connect(chip, &QToolButton::clicked, this, [this, item] { remove(item); });
        m_chips->addWidget(chip);
    }
    // This helper runs just within this call and may capture by reference; the click handler
    // inside it outlives the call, so it captures the group by value.
    const auto addChip = [&](const QString& name, const QString& label, ScheduleScopeGroup group) {
        auto* chip = new QToolButton(m_chipBox);
        chip->setObjectName(name);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIcon(ZarnIcons::icon(QStringLiteral("add"), 16, zarn().accent.toQColor()));
        chip->setText(label);
        chip->setStyleSheet(chipStyle());
        connect(chip, &QToolButton::clicked, this, [this, group] { pick(group); });
        m_chips->addWidget(chip);
    };
    addChip(QStringLiteral("schedule.scope.addLv"), QStringLiteral("LV-Positionen"), ScheduleScopeGroup::lvPositions);
    addChip(QStringLiteral("schedule.scope.addPlaces"), QStringLiteral("Räume / Geschosse"),
            ScheduleScopeGroup::places);
    // The number of chips changes how many lines the flow layout wraps to, so the surrounding
    // layout has to ask for the size again.
    m_chipBox->updateGeometry();
}

void ScheduleScopeSection::remove(const ScheduleScopeItem& item)
{
    set(ScheduleScopeRules::without(m_items, item));
}

// The signal comes last, when items() already returns the new list and the chips match it.
void ScheduleScopeSection::set(const QList<ScheduleScopeItem>& items)
{
    m_items = items;
    requestContext();
    rebuildChips();
    emit changed(m_items);
}

void ScheduleScopeSection::pick(ScheduleScopeGroup group)
{
    // A local copy lets the work below run without access to this widget. The repository is
    // likewise created inside the work, not here.
    const QString projectId = m_projectId;
    ZarnAsync::run(
        this,
        [projectId, group] {
            ScheduleScopeRepository repository;
            return group == ScheduleScopeGroup::lvPositions ? repository.lvOptions(projectId)
                                                            : repository.placeOptions(projectId);
        },
        [this, group](QList<ScheduleScopeItem> options) {
            // The preselection is computed when the options arrive, so an item removed while they
            // were loading is not ticked again.
            ScopePickerDialog dialog(ScheduleScopeRules::pickerTitle(group), options,
                                     ScheduleScopeRules::preselection(m_items, group),
                                     ScheduleScopeRules::emptyText(group), window());
            // No value means cancelled and leaves the list alone; an empty list means accepted
            // with nothing chosen and is still merged.
            std::optional<QList<ScheduleScopeItem>> picked;
            if (m_runner)
                picked = m_runner(dialog);
            else if (dialog.exec() == QDialog::Accepted)
                picked = dialog.selection();
            if (picked)
                set(ScheduleScopeRules::merged(m_items, group, *picked));
            // Sent after set(), and also after a cancel or a failed read, so whoever waits for the
            // end of a pick sees it in each case, with items() up to date.
            emit pickFinished();
        },
        [this](std::exception_ptr error) {
            ErrorLog::reportUncaught(error);
            emit pickFinished();
        });
}

// The constructor's request has number 1. If two chips are then removed quickly, requests 2 and 3
// are under way; the answer to 2 finds m_generation at 3 and is ignored, whichever arrives first.
void ScheduleScopeSection::requestContext()
{
    // An answer older than the latest change is dropped.
    const quint64 generation = ++m_generation;
    // The old box describes the previous list, so it goes at once instead of staying until the
    // answer arrives.
    m_context->hide();
    const QString projectId = m_projectId;
    const QList<ScheduleScopeItem> items = m_items;
    ZarnAsync::run(
        this, [projectId, items] { return ScheduleScopeRepository().contextFor(projectId, items); },
        [this, generation](ScheduleScopeContext context) {
            if (generation == m_generation)
                showContext(context);
        },
        [](std::exception_ptr) {
            // A failing context shows no box; the chips keep working.
        });
}

void ScheduleScopeSection::showContext(const ScheduleScopeContext& context)
{
    // takeAt() releases just the layout item, so the label has to be deleted separately. This runs
    // before the test below, so a hidden box holds no outdated lines.
    while (QLayoutItem* old = m_contextLines->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    if (!ScheduleScopeRules::showsContext(context)) {
        m_context->hide();
        return;
    }
    const auto line = [this](const QString& text, const QString& style = {}) {
        auto* label = new QLabel(text, m_context);
        label->setWordWrap(true);
        if (!style.isEmpty())
            label->setStyleSheet(style);
        m_contextLines->addWidget(label);
    };
    for (const ScheduleScopeQuantity& quantity : context.quantities)
        line(ScheduleScopeRules::quantityLine(quantity));
    if (!context.issues.isEmpty()) {
        line(ScheduleScopeRules::issueCountLine(context.issues), QStringLiteral("color:#D94A4A;font-weight:700;"));
        for (const QString& text : ScheduleScopeRules::issueLines(context.issues))
            line(text);
    }
    m_context->show();
}

// Tests isHidden() rather than isVisible(): the latter is also false while the surrounding dialog
// is not on screen, and the lines would then be missing although the box is meant to show.
QStringList ScheduleScopeSection::contextLines() const
{
    QStringList lines;
    if (m_context->isHidden())
        return lines;
    for (int i = 0; i < m_contextLines->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_contextLines->itemAt(i)->widget()))
            lines.append(label->text());
    return lines;
}

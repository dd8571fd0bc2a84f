/*
 * Edits a copy of a quantity tool and returns the changed copy. The constructor fills the widgets
 * from the start value and keeps that value in m_edit, so whatever the form does not show passes
 * through unchanged. A colour click is written to m_edit at once by chooseColor(), while the other
 * fields stay in their widgets until edit() merges them over m_edit. showKind() ties the pattern
 * row to the chosen kind. ask() runs the whole as a modal dialog and reads edit() as its result.
 */
#include "planviewer/lv/quantity_tool_dialog.h"

#include "core/plan/plan_labels.h"
#include "core/theme/zarn_theme_context.h"
#include "planviewer/controls/modal_dialog.h"
#include "planviewer/plan_style_palette.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int swatchSize = 28;

const PlanTool kinds[] = {PlanTool::length, PlanTool::area, PlanTool::perimeter, PlanTool::count};

const AreaFillPattern patterns[] = {AreaFillPattern::transparent, AreaFillPattern::solid, AreaFillPattern::diagonal,
                                    AreaFillPattern::cross, AreaFillPattern::dots};

// The dialog offers no fill as "Transparent"; the other patterns keep the pickers' labels.
QString patternLabel(AreaFillPattern pattern)
{
    return pattern == AreaFillPattern::transparent ? QStringLiteral("Transparent") : PlanLabels::fillPattern(pattern);
}

// The low 32 bits of the colour are read as alpha, red, green and blue: 0xFF336699 becomes
// "#ff336699". A chosen swatch gets a border of 3 pixels in the text colour, the others 1 pixel in
// the border colour.
QString swatchStyle(qint64 color, bool chosen)
{
    const QColor border = chosen ? zarn().text.toQColor() : zarn().border.toQColor();
    const int width = chosen ? 3 : 1;
    return QStringLiteral("QPushButton { background: %1; border: %2px solid %3; border-radius: %4px; }")
        .arg(QColor::fromRgba(QRgb(color)).name(QColor::HexArgb))
        .arg(width)
        .arg(border.name(QColor::HexArgb))
        .arg(swatchSize / 2);
}

} // namespace

QuantityToolDialog::QuantityToolDialog(const QuantityToolEdit& start, const std::vector<LvPosition>& positions,
                                       QWidget* parent)
    : QDialog(parent), m_edit(start)
{
    setObjectName(QStringLiteral("quantityToolDialog"));
    setWindowTitle(QStringLiteral("Mengenwerkzeug bearbeiten"));
    setModal(true);
    setFixedWidth(430);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* form = new QFormLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    m_name = new QLineEdit(start.name, content);
    m_name->setObjectName(QStringLiteral("name"));
    m_group = new QLineEdit(start.group, content);
    m_group->setObjectName(QStringLiteral("group"));
    m_kind = new QComboBox(content);
    m_kind->setObjectName(QStringLiteral("kind"));
    for (const PlanTool tool : kinds)
        m_kind->addItem(PlanLabels::tool(tool), int(tool));
    // Kinds are stored as int, so the lookup must use int as well. A kind that is not listed gives
    // -1, which clears the selection.
    m_kind->setCurrentIndex(m_kind->findData(int(start.tool)));
    m_lv = new QComboBox(content);
    m_lv->setObjectName(QStringLiteral("lvPosition"));
    m_lv->addItem(QStringLiteral("Keine LV-Zuordnung"));
    for (const LvPosition& p : positions)
        m_lv->addItem(p.number + QLatin1Char(' ') + p.title, p.id);
    // An id that matches no listed position gives -1, raised to 0: the box shows "Keine
    // LV-Zuordnung" and edit() returns no position.
    m_lv->setCurrentIndex(start.lvPositionId ? std::max(0, m_lv->findData(*start.lvPositionId)) : 0);

    auto* colors = new QWidget(content);
    auto* grid = new QGridLayout(colors);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (size_t i = 0; i < PlanStylePalette::colors.size(); ++i) {
        const qint64 color = PlanStylePalette::colors[i];
        auto* swatch = new QPushButton(colors);
        swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
        swatch->setFixedSize(swatchSize, swatchSize);
        swatch->setAutoDefault(false);
        // chooseColor() reads this property back to find the swatch to highlight, so the name must
        // match there.
        swatch->setProperty("colorValue", color);
        connect(swatch, &QPushButton::clicked, this, [this, color] { chooseColor(color); });
        // Fills the grid row by row: with 6 columns, index 7 would land in row 1, column 1.
        grid->addWidget(swatch, int(i) / PlanStylePalette::columns, int(i) % PlanStylePalette::columns);
        m_swatches << swatch;
    }

    m_patternRow = new QWidget(content);
    auto* patternLayout = new QHBoxLayout(m_patternRow);
    patternLayout->setContentsMargins(0, 0, 0, 0);
    m_pattern = new QComboBox(m_patternRow);
    m_pattern->setObjectName(QStringLiteral("pattern"));
    for (const AreaFillPattern pattern : patterns)
        m_pattern->addItem(patternLabel(pattern), int(pattern));
    // A stored pattern outside the five shows as no selection and stays.
    m_pattern->setCurrentIndex(m_pattern->findData(int(start.fillPattern)));
    patternLayout->addWidget(m_pattern);

    form->addRow(QStringLiteral("Bezeichnung"), m_name);
    form->addRow(QStringLiteral("Werkzeuggruppe"), m_group);
    form->addRow(QStringLiteral("Messart"), m_kind);
    form->addRow(QStringLiteral("LV-Position"), m_lv);
    form->addRow(QStringLiteral("Farbe"), colors);
    form->addRow(QStringLiteral("Flächenmuster"), m_patternRow);

    // The buttons sit in the outer layout, outside the scroll area, and so stay in view while the
    // form scrolls.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    m_save = new QPushButton(QStringLiteral("Speichern"), this);
    m_save->setObjectName(QStringLiteral("save"));
    for (QPushButton* b : {cancel, m_save}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    // The signal fires for a choice by the user, not for setCurrentIndex(), so the constructor
    // calls showKind() itself for the first state.
    connect(m_kind, &QComboBox::activated, this, [this] { showKind(); });

    // Both calls need the finished form: the swatches must exist to be styled, and the pattern row
    // must be in the form layout for its label to be found.
    chooseColor(start.colorValue);
    showKind();
    m_name->setFocus();
}

// Restyles all swatches, which also takes the highlight off the previous one. A colour outside the
// palette highlights none but is still kept in m_edit and returned.
void QuantityToolDialog::chooseColor(qint64 color)
{
    m_edit.colorValue = color;
    for (QPushButton* swatch : m_swatches)
        swatch->setStyleSheet(swatchStyle(swatch->property("colorValue").toLongLong(),
                                          swatch->property("colorValue").toLongLong() == color));
}

void QuantityToolDialog::showKind()
{
    const bool area = m_kind->currentData().toInt() == int(PlanTool::area);
    m_patternRow->setVisible(area);
    // Hiding the field alone would leave its label behind, as the form layout treats them as two
    // widgets.
    if (auto* form = qobject_cast<QFormLayout*>(m_patternRow->parentWidget()->layout()))
        if (QWidget* label = form->labelForField(m_patternRow))
            label->setVisible(area);
}

// Reads the pattern even while its row is hidden, so switching from area to length and back does
// not lose it.
QuantityToolEdit QuantityToolDialog::edit() const
{
    QuantityToolEdit out = m_edit;
    out.name = m_name->text();
    out.group = m_group->text();
    // A kind outside the four (a stored polyline tool) stays while nothing is picked.
    if (m_kind->currentIndex() >= 0)
        out.tool = PlanTool(m_kind->currentData().toInt());
    if (m_pattern->currentIndex() >= 0)
        out.fillPattern = AreaFillPattern(m_pattern->currentData().toInt());
    // Row 0 is the entry without a position; it clears an id that came with the start value.
    out.lvPositionId =
        m_lv->currentIndex() > 0 ? std::optional(m_lv->currentData().toString()) : std::optional<QString>();
    return out;
}

std::optional<QuantityToolEdit> QuantityToolDialog::ask(QWidget* context, const QuantityToolEdit& start,
                                                        const std::vector<LvPosition>& positions)
{
    return runModalDialog<QuantityToolDialog, QuantityToolEdit>(
        new QuantityToolDialog(start, positions, context),
        [](const QuantityToolDialog& d) { return std::optional(d.edit()); });
}

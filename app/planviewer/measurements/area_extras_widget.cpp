/*
 * Builds the block for an area's cut-outs and volume once, from top to bottom, out of the area it
 * is given. Texts come from MeasurementService, and user actions go straight to the quantity
 * controller together with a copy of the area. Nothing here updates the labels afterwards, so a
 * changed area needs a new widget.
 */
#include "planviewer/measurements/area_extras_widget.h"

#include "core/plan/measurement_service.h"
#include "planviewer/document/plan_viewer_model.h"
#include "planviewer/measurements/plan_quantity_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

AreaExtrasWidget::AreaExtrasWidget(PlanQuantityController& quantities, PlanViewerEvents& viewer,
                                   const AreaMeasurement& area, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("area-extras"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* title = new QLabel(QStringLiteral("AUSSPARUNG & VOLUMEN"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    // A line only when it has something to say.
    const auto addLine = [this, layout](const QString& text, const QString& name) {
        // An empty summary adds no label, so the layout has no blank row or extra spacing for it.
        if (text.isEmpty())
            return;
        auto* line = new QLabel(text, this);
        line->setObjectName(name);
        line->setWordWrap(true);
        layout->addWidget(line);
    };
    addLine(MeasurementService::cutoutSummary(area), QStringLiteral("area-extras-cutouts"));

    // The controller may rebuild the inspector, and so delete this block, inside each call; the
    // slots therefore work on a copy of the area and the controller only.
    const QPointer<PlanViewerEvents> alive(&viewer);
    // A raw pointer, so each slot must test alive before using it.
    PlanQuantityController* const target = &quantities;
    // The slots outlive this constructor, and the caller's area may not. One shared copy serves
    // all of them.
    const auto record = std::make_shared<AreaMeasurement>(area);
    using AreaAction = void (PlanQuantityController::*)(const AreaMeasurement&);
    const auto addButton = [this, layout, alive, target, record](const QString& text, const QString& name,
                                                                 AreaAction action) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [alive, target, record, action] {
            if (alive)
                (target->*action)(*record);
        });
        layout->addWidget(button);
    };
    addButton(QStringLiteral("Aussparung zeichnen"), QStringLiteral("area-extras-draw-cutout"),
              &PlanQuantityController::startCutout);
    // Removing is offered only when the area has at least one hole.
    if (!area.holes.isEmpty())
        addButton(QStringLiteral("Aussparungen entfernen"), QStringLiteral("area-extras-remove-cutouts"),
                  &PlanQuantityController::removeCutouts);

    layout->addWidget(new QLabel(QStringLiteral("Tiefe / Höhe für Volumen (m)"), this));
    m_depth = new QLineEdit(MeasurementService::depthText(area), this);
    m_depth->setObjectName(QStringLiteral("area-extras-depth"));
    m_depth->setPlaceholderText(QStringLiteral("z. B. 0,08"));
    // text() returns its own string before submitAreaDepth runs, so the call can delete this
    // widget and the field without pulling the text away. Nothing may touch this after the call.
    // The text is passed on as typed, without being parsed here.
    connect(m_depth, &QLineEdit::returnPressed, this, [this, alive, target, record] {
        if (alive)
            target->submitAreaDepth(*record, m_depth->text());
    });
    layout->addWidget(m_depth);

    addLine(MeasurementService::volumeSummary(area), QStringLiteral("area-extras-volume"));
}

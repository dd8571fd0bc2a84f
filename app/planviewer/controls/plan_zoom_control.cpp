/*
 * Builds a framed box with two step buttons around a per cent label, plus a separate button that
 * fits the plan to the view. Clicks go to the navigation controller and leave the label alone. The
 * text is read again from the view each time the view emits changed, so a zoom from any other
 * source shows up the same way. Icons and text colour are renewed on each theme change, while the
 * frame reads the theme as it is painted.
 */
#include "planviewer/controls/plan_zoom_control.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_navigation_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <cmath>

namespace {

QToolButton* zoomButton(const QString& objectName, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    button->setToolTip(tooltip);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

PlanZoomControl::PlanZoomControl(PlanNavigationController& navigation, PdfViewerController& view, QWidget* parent)
    : QWidget(parent), m_navigation(navigation), m_view(view)
{
    setObjectName(QStringLiteral("pv.zoom"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(0);
    m_out = zoomButton(QStringLiteral("pv.zoom.out"), QStringLiteral("Verkleinern"), this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("pv.zoom.text"));
    m_text->setAlignment(Qt::AlignCenter);
    // The font has to be set before the width below is measured, as fontMetrics() answers for the
    // label's current font.
    m_text->setFont(zarnFont(12, 600));
    // Wide enough for "800 %" so the box does not jump while zooming.
    m_text->setMinimumWidth(m_text->fontMetrics().horizontalAdvance(QStringLiteral("8888 %")));
    m_in = zoomButton(QStringLiteral("pv.zoom.in"), QStringLiteral("Vergrößern"), this);
    row->addWidget(m_out);
    row->addWidget(m_text);
    row->addWidget(m_in);
    connect(m_out, &QToolButton::clicked, this, [this] { m_navigation.zoomPlanOut(); });
    connect(m_in, &QToolButton::clicked, this, [this] { m_navigation.zoomPlanIn(); });
    connect(&view, &PdfViewerController::changed, this, &PlanZoomControl::follow);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanZoomControl::applyTheme);
    // Both signals report only later changes, so the first icons, colours and text are set by hand
    // here.
    applyTheme();
    follow();
}

QString PlanZoomControl::zoomText(const PdfViewerController& view)
{
    const PdfViewerController& controller = view;
    // A zoom of 1.256 gives "126 %"; lround rounds halves away from zero.
    const double zoom = controller.isReady() ? controller.zoom() : 1.0;
    return QString::number(std::lround(zoom * 100)) + QStringLiteral(" %");
}

QString PlanZoomControl::text() const
{
    return m_text->text();
}

void PlanZoomControl::follow()
{
    m_text->setText(zoomText(m_view));
}

void PlanZoomControl::applyTheme()
{
    const ZarnThemeTokens& tokens = zarn();
    const QColor ink = tokens.text.toQColor();
    m_out->setIcon(ZarnIcons::icon(QStringLiteral("remove"), 16, ink));
    m_in->setIcon(ZarnIcons::icon(QStringLiteral("add"), 16, ink));
    m_text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(tokens.text)));
    update();
}

void PlanZoomControl::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& tokens = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens.border.toQColor(), 1));
    p.setBrush(tokens.surface.toQColor());
    // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the whole stroke
    // inside the widget and on full pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

QToolButton* PlanZoomControl::fitButton(PlanNavigationController& navigation, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("pv.zoom.fit"));
    button->setAutoRaise(true);
    button->setToolTip(QStringLiteral("Plan einpassen"));
    button->setFocusPolicy(Qt::NoFocus);
    const auto paint = [button] {
        button->setIcon(ZarnIcons::icon(QStringLiteral("fit_screen"), 20, zarn().text.toQColor()));
    };
    paint();
    // With the button as context object the connection ends when the button is deleted, so paint
    // never runs on a dead pointer.
    QObject::connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, button, paint);
    // navigation is captured by reference and has to outlive the button.
    QObject::connect(button, &QToolButton::clicked, button, [&navigation] { navigation.fitPlanToView(); });
    return button;
}

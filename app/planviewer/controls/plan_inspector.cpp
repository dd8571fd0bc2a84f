/*
 * Shows details of the selected measurement and the selected markup in a scrolling panel. Session
 * changes and outside calls meet in follow(), which condenses the selection into a text key and,
 * when the key differs from the last one, swaps the whole content for a freshly built widget. The
 * key and buildContent() read the same session state, so whatever the content displays has to be
 * part of the key, or the panel would go on showing the old values.
 */
#include "planviewer/controls/plan_inspector.h"
#include "core/theme/zarn_theme_context.h"
#include "planviewer/interaction/input_support.h"
#include "planviewer/markups/markup_review_widget.h"
#include "planviewer/page/plan_viewer_session.h"
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

PlanInspector::PlanInspector(PlanViewerSession& session, AreaExtras areaExtras, QWidget* parent)
    : QWidget(parent), m_session(session), m_areaExtras(std::move(areaExtras))
{
    setObjectName(QStringLiteral("pv.inspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pv.rightPanel.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
    // Masking out the drawing bit skips notices that carry nothing else. A notice with drawing and
    // tabs together still leaves the tabs bit and gets through.
    connect(&session, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        if (changes & ~PlanChanges(PlanChange::drawing))
            follow();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanInspector::restyle);
    restyle();
    // The signal reports later changes only, so a selection that already exists is picked up here.
    follow();
}

void PlanInspector::restyle()
{
    // The two child steps in the selector reach the viewport and the content widget inside it, so
    // content put in later takes the same background.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }").arg(css(zarn().surface)));
}

QString PlanInspector::selectionKey()
{
    // An empty key means no content. A hidden panel therefore drops its widgets, and showing it
    // again needs a follow() to bring them back.
    if (!m_session.state().document.rightPanelVisible || !m_session.state().loaded)
        return {};
    QStringList parts;
    // The whole record goes into the key, so any change in its JSON rebuilds the content, not just
    // a different selection.
    if (const PlanMeasurementPtr measurement = m_session.selectedMeasurement())
        parts << QStringLiteral("m") << ZarnJson::writeString(measurement->toJson());
    const PlanViewerPageState& state = m_session.state();
    // An id that matches none of the active markups adds nothing to the key, just as if no markup
    // were selected.
    if (state.selectedMarkupId) {
        if (const PlanMarkup* markup = PlanInput::findById(m_session.activeMarkups(), *state.selectedMarkupId)) {
            // Only what the review section shows: moving the markup keeps a reply being typed.
            ordered_json review = ordered_json::array();
            for (const MarkupReply& reply : markup->replies)
                review.push_back(reply.toJson());
            parts << QStringLiteral("k") << markup->id << markup->author << QString::number(int(markup->status))
                  << markup->statusChangedBy.value_or(QString())
                  << (markup->statusChangedAt ? markup->statusChangedAt->toIso8601() : QString())
                  << ZarnJson::writeString(review) << state.currentUserName;
        }
    }
    return parts.join(QLatin1Char('\n'));
}

void PlanInspector::follow()
{
    const QString key = selectionKey();
    // m_content is a QPointer and turns null if the widget is destroyed elsewhere. An unchanged
    // key is therefore enough only when the content it stands for still exists, or when there
    // should be none.
    if (key == m_contentKey && (key.isEmpty() || m_content))
        return;
    m_contentKey = key;
    // Later: the old content may hold the control whose signal led here.
    if (QWidget* old = m_scroll->takeWidget()) {
        // takeWidget() passes ownership to the caller, so the old content has to be deleted here.
        old->hide();
        old->deleteLater();
    }
    m_content = key.isEmpty() ? nullptr : buildContent(m_scroll);
    if (m_content)
        m_scroll->setWidget(m_content);
}

QWidget* PlanInspector::buildContent(QWidget* parent)
{
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("pv.rightPanel.content"));
    auto* column = new QVBoxLayout(content);
    // Clear of the edge button at the top.
    column->setContentsMargins(12, 40, 12, 12);
    column->setSpacing(10);
    const ZarnThemeTokens& t = zarn();

    // Both blocks can apply at once: the measurement comes first and the markup's review below it.
    if (const PlanMeasurementPtr measurement = m_session.selectedMeasurement()) {
        auto* name = new QLabel(measurement->quantityName, content);
        name->setObjectName(QStringLiteral("pv.inspector.measurementName"));
        name->setFont(zarnFont(13.5, 700));
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
        column->addWidget(name);
        auto* rename = new QPushButton(QStringLiteral("Menge umbenennen"), content);
        rename->setObjectName(QStringLiteral("pv.inspector.rename"));
        rename->setProperty("zarnKind", QStringLiteral("outlined"));
        const QPointer<PlanViewerSession> target(&m_session);
        // The handler keeps the id, not the record, and compares it on the click, so it does
        // nothing once another measurement is selected.
        const QString id = measurement->id;
        connect(rename, &QPushButton::clicked, this, [target, id] {
            if (!target)
                return;
            // The record in force now: a cut-out may have replaced the one this button was made for.
            const PlanMeasurementPtr current = target->selectedMeasurement();
            if (current && current->id == id)
                target->renameMeasurement(current);
        });
        column->addWidget(rename);
        // The check of the kind is what makes the static_cast valid. The factory is optional and
        // may also return null, in which case nothing is added.
        if (measurement->kind() == MeasurementKind::area && m_areaExtras) {
            if (QWidget* extras = m_areaExtras(static_cast<const AreaMeasurement&>(*measurement), content))
                column->addWidget(extras);
        }
    }
    if (const auto& id = m_session.state().selectedMarkupId) {
        if (PlanInput::findById(m_session.activeMarkups(), *id))
            column->addWidget(MarkupReviewSection::forMarkup(m_session, *id, content));
    }
    // The content is stretched to the viewport's height; the spacer takes up the surplus and keeps
    // the sections at the top.
    column->addStretch();
    return content;
}

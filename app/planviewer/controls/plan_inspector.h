#pragma once

#include "core/plan/plan_measurement.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class PlanViewerSession;
class QScrollArea;

// The right panel's content: what the selection shows. The content is built again only when what
// it shows differs, so a control being used survives the refreshes around it.
class PlanInspector : public QWidget {
    Q_OBJECT
public:
    using AreaExtras = std::function<QWidget*(const AreaMeasurement& area, QWidget* parent)>;

    explicit PlanInspector(PlanViewerSession& session, AreaExtras areaExtras = {}, QWidget* parent = nullptr);

    // The content for the current selection; nullptr while there is none.
    QWidget* content() const { return m_content; }
    // Follows the session; the host calls it when the panel is shown again.
    void follow();

private:
    QString selectionKey();
    void restyle();
    QWidget* buildContent(QWidget* parent);

    PlanViewerSession& m_session;
    AreaExtras m_areaExtras;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QString m_contentKey;
};

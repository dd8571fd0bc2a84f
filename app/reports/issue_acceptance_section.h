#pragma once

#include "core/domain/project_protocol.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

// The acceptance protocols that recorded an issue as a defect, newest first, read-only: a soft
// accent box named "issue.acceptance", or no space at all when there are none. Given the issue id
// it asks for that issue, else for the issue mirrored from the plan object.
class ZARN_APP_EXPORT IssueAcceptanceSection : public QWidget {
    Q_OBJECT
public:
    IssueAcceptanceSection(QString projectId, QString issueId, QString planObjectId, QWidget* parent = nullptr);

    // New ids start a new load; the same three change nothing.
    void setIds(const QString& projectId, const QString& issueId, const QString& planObjectId);
    const QList<ProjectProtocol>& protocols() const { return m_protocols; }
    int loads() const { return m_loads; }
    // Whether the newest load has not ended yet.
    bool loading() const { return m_ended != m_loads; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A load has ended, kept or dropped.
    void loadEnded();

private:
    void load();
    void rebuild();
    void restyle();

    QString m_projectId;
    QString m_issueId;
    QString m_planObjectId;
    QList<ProjectProtocol> m_protocols;
    int m_loads = 0;
    int m_ended = 0;
    QWidget* m_box = nullptr;
    QVBoxLayout* m_entries = nullptr;
};

#pragma once

#include "core/cloud/cloud_service.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"

#include <QListView>

// One entry of the change history as the list paints it.
struct CloudHistoryRow {
    int id = 0; // its place in the history, newest first
    QString title;
    QString who;
    QString time;
    QString userName;
    QString firm;
    bool deleted = false;

    static CloudHistoryRow of(int id, const CloudChange& change);
    // "03.11. 07:05": day, month, hour and minute with two digits each.
    static QString timeText(const QDateTime& at);
    bool operator==(const CloudHistoryRow&) const = default;
};

class ZARN_APP_EXPORT CloudHistoryModel : public ZarnListModel<CloudHistoryRow> {
    Q_OBJECT
public:
    explicit CloudHistoryModel(QObject* parent = nullptr);
};

// The entries as compact rows, thin lines between them.
class ZARN_APP_EXPORT CloudHistoryList : public QListView {
    Q_OBJECT
public:
    explicit CloudHistoryList(const QList<CloudChange>& changes, QWidget* parent = nullptr);
    CloudHistoryModel* historyModel() const { return m_model; }

    static constexpr int rowHeight = 52;

private:
    CloudHistoryModel* m_model;
};

namespace CloudHistory {
// The dialog "Verlauf · " and the project number, 620 × 460, the changes as they came.
ZARN_APP_EXPORT void show(QWidget* parent, const QString& projectNumber, const QList<CloudChange>& changes);
} // namespace CloudHistory

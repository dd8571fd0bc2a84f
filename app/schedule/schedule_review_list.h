#pragma once

#include "core/schedule/schedule_review.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"

#include <QListView>

using ScheduleReviewModel = ZarnListModel<ScheduleReviewRow>;

// A review view's entries painted by one delegate: the lead (finding triangle, date box, milestone
// date with its time line and diamond, or code), title and subtitle, the baseline and current
// days and the deviation chip. A click on an entry with a task asks to open it.
class ZARN_APP_EXPORT ScheduleReviewList : public QListView {
    Q_OBJECT
public:
    explicit ScheduleReviewList(QWidget* parent = nullptr);

    void setRows(const QList<ScheduleReviewRow>& rows);
    ScheduleReviewModel* rows() const { return m_rows; }
    // As a click on the row; false for a row that opens nothing.
    bool activate(int row);

signals:
    void taskOpened(const QString& taskId);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ScheduleReviewModel* m_rows;
};

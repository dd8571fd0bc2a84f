#pragma once

#include "core/ui/zarn_list_model.h"
#include "planviewer/rooms/room_stamp_review.h"

#include <QListView>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

class QDialog;

// One candidate of the review list as it is painted: its tick, title and subtitle, and whether it
// is the one previewed.
struct RoomStampReviewRow {
    QString id;
    QString title;
    QString subtitle;
    bool checked = false;
    bool previewed = false;

    bool operator==(const RoomStampReviewRow&) const = default;
};

class RoomStampReviewModel : public ZarnListModel<RoomStampReviewRow> {
    Q_OBJECT
public:
    explicit RoomStampReviewModel(QObject* parent = nullptr);
};

// The candidates as painted rows with thin dividers, no widget per row. A click on a row previews
// it; a click on its check box also ticks or unticks it.
class RoomStampReviewList : public QListView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 50;

    RoomStampReviewList(const RoomStampReview& review, QWidget* parent = nullptr);

    // The ticked ids, in candidate order.
    QStringList selection() const;
    QString previewedId() const { return m_previewed; }
    void setAllSelected(bool selected);
    // Acts as a click on the row, on its check box or beside it; false for an unknown id.
    bool press(const QString& id, bool onCheckBox);

signals:
    void changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void preview(const QString& id);
    void toggle(const QString& id);
    void showRow(const QString& id);

    RoomStampReview m_review;
    RoomStampReviewModel* m_model = nullptr;
    QSet<QString> m_selected;
    QString m_previewed;
};

// The review of the recognised room stamps, 760 × 560: the candidates on the left, the previewed
// one's values and its stamp text on the right; "Abbrechen" and Esc close it without a result.
class RoomStampReviewDialog {
public:
    static constexpr int width = 760;
    static constexpr int height = 560;

    // The dialog, not yet open; "Auswahl übernehmen" puts a copy of the ticked ids into `taken`
    // and closes it. It deletes itself when it closes.
    static QDialog* make(QWidget* context, const RoomStampReview& review,
                         const std::shared_ptr<std::optional<QStringList>>& taken);
    // Runs it modally: the ticked ids when taken, none otherwise.
    static std::optional<QStringList> ask(QWidget* context, const RoomStampReview& review);
};

#pragma once

#include "core/plan/plan_markup.h"

#include <QWidget>
#include <functional>

class PlanMarkupController;
struct PlanViewerModel;
class QComboBox;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;
class QLabel;

// A review status as a coloured dot and its label.
class MarkupStatusChip : public QWidget {
    Q_OBJECT
public:
    explicit MarkupStatusChip(MarkupReviewStatus status, bool compact = false, QWidget* parent = nullptr);

    MarkupReviewStatus status() const { return m_status; }
    bool compact() const { return m_compact; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Painter code without widget state, for drop-downs and lists.
    static QSizeF naturalSize(MarkupReviewStatus status, bool compact);
    static void paint(QPainter& p, const QRectF& rect, MarkupReviewStatus status, bool compact);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MarkupReviewStatus m_status;
    bool m_compact;
};

// Status choice, history and reply thread of one markup, shown under the selected markup.
class MarkupReviewSection : public QWidget {
    Q_OBJECT
public:
    // The markup in its list, looked up on every use; nullptr once it is gone.
    using MarkupLookup = std::function<PlanMarkup*()>;
    // Runs after every change with the markup as it was before it, so the host can offer undo.
    using Changed = std::function<void(const PlanMarkup& before)>;

    MarkupReviewSection(MarkupLookup markup, QString userName, Changed changed, QWidget* parent = nullptr);
    // The section of one markup of the viewer's active plan, named "review-" + its id; every change
    // becomes an undo step through the controller. A host that rebuilds on the viewer's change signal
    // replaces the section with deleteLater: the change arrives from inside the section's controls.
    static MarkupReviewSection* forMarkup(PlanMarkupController& markups, const PlanViewerModel& model,
                                          const QString& markupId, QWidget* parent = nullptr);

    QComboBox* statusChoice() const { return m_status; }
    QPlainTextEdit* replyField() const { return m_reply; }
    QToolButton* sendButton() const { return m_send; }

    // Rereads the markup.
    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseStatus(int index);
    void sendReply();
    void fitReplyField();
    QWidget* replyTile(const MarkupReply& reply) const;

    MarkupLookup m_markup;
    QString m_userName;
    Changed m_changed;
    QComboBox* m_status = nullptr;
    QLabel* m_creator = nullptr;
    QLabel* m_statusBy = nullptr;
    QWidget* m_thread = nullptr;
    QVBoxLayout* m_threadLayout = nullptr;
    QPlainTextEdit* m_reply = nullptr;
    QToolButton* m_send = nullptr;
};

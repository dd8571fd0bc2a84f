#pragma once

#include <QFrame>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

// A short message at the bottom centre of its parent, gone after the given time. A message with
// an action (an undo) has its button and a close button and stays until one of them is pressed;
// messages that come meanwhile wait behind it and follow in turn, so each of several undos stays
// reachable. A plain message is replaced by the next one at once while nothing waits. Restyled
// from the current theme each time it shows, and kept in place when the parent is resized. The
// buttons are named after the bar: "<name>.action" and "<name>.close".
class ZarnSnackBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int bottomMargin = 24;

    explicit ZarnSnackBar(QWidget* parent);
    ~ZarnSnackBar() override;

    void showText(const QString& text, int milliseconds);
    void showAction(const QString& text, const QString& actionLabel, std::function<void()> onAction);
    // Ends the plain message shown now and drops the plain ones waiting; messages with an action
    // stay for the user.
    void hideNow();
    // Ends or drops the plain message with this text (a waiting message once the wait is over).
    void hideText(const QString& text);
    // Centres the bar above the parent's bottom edge.
    void place();

    // The message shown now; empty when none.
    QString text() const;
    // The action of the message shown now; empty without one.
    QString actionLabel() const;
    // How long the plain message shown now stays; 0 for one with an action.
    int shownMilliseconds() const;
    // Messages waiting behind the shown one.
    int waitingCount() const { return int(m_waiting.size()); }
    // As a press of the action or the close button of the message shown now.
    void pressAction();
    void pressClose();

signals:
    // Each text as it is shown.
    void shown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Message {
        QString text;
        int milliseconds = 0;
        QString actionLabel;
        std::function<void()> onAction;
        bool hasAction() const { return !actionLabel.isEmpty(); }
    };

    void enqueue(Message message);
    void present(Message message);
    // The shown message is done: the next waiting one follows.
    void finishCurrent();

    QLabel* m_label = nullptr;
    QPushButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
    QTimer* m_timer = nullptr;
    std::optional<Message> m_current;
    std::deque<Message> m_waiting;
};

#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

// Short messages at the bottom centre of its parent, each gone after its own time. A plain
// message gives way to the next message at once. A message with an action (an undo) has its
// button and a close button and keeps them for its whole time (one given without a time stays
// `actionMilliseconds`), until one of them is pressed: a
// message that comes meanwhile shows at once below it, so no later message, a failure least of
// all, waits behind an action, and each of several undos stays reachable while its time lasts.
// Restyled from the current theme each time a message shows, and kept in place when the parent
// is resized. The buttons of the oldest message with an action are named after the bar:
// "<name>.action" and "<name>.close"; those of younger ones add their place, "<name>.action.2".
class ZarnSnackBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int bottomMargin = 24;
    static constexpr int rowSpacing = 8;
    // How long a message with an action stays when it is shown without a time of its own.
    static constexpr int actionMilliseconds = 6000;

    // A message as shown: its text, how long it stays, its action, and how long it has left.
    struct Shown {
        QString text;
        int milliseconds = 0;
        QString actionLabel;
        int remainingMilliseconds = 0;
        // Shown in the red of failures.
        bool error = false;
    };

    explicit ZarnSnackBar(QWidget* parent);
    ~ZarnSnackBar() override;

    void showText(const QString& text, int milliseconds);
    // A failure: a plain message on the red of failures (#C0392B) with white text, in both
    // appearances.
    void showError(const QString& text, int milliseconds);
    // A message with an action stays for `milliseconds` (`actionMilliseconds` for 0), or until its
    // action or close button is pressed.
    void showAction(const QString& text, int milliseconds, const QString& actionLabel, std::function<void()> onAction);
    // Ends the plain message shown now; messages with an action stay for their time.
    void hideNow();
    // Ends the plain message shown now when it has this text.
    void hideText(const QString& text);
    // Centres the bar above the parent's bottom edge.
    void place();

    // The messages shown now, from the top (the oldest) to the bottom (the newest).
    QList<Shown> messages() const;
    // The oldest message shown now; empty when none.
    QString text() const;
    // The action of the oldest message shown with one; empty without one.
    QString actionLabel() const;
    // As a press of the action or the close button of that message.
    void pressAction();
    void pressClose();

signals:
    // Each text as it is shown.
    void shown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        Shown message;
        std::function<void()> onAction;
        QFrame* frame = nullptr;
        QLabel* label = nullptr;
        QPushButton* action = nullptr;
        QToolButton* close = nullptr;
        QTimer* timer = nullptr;
        bool hasAction() const { return !message.actionLabel.isEmpty(); }
    };

    void present(Shown message, std::function<void()> onAction);
    void removeRow(QFrame* frame);
    void removePlain(const QString* text);
    void runAction(QFrame* frame);
    int rowOf(QFrame* frame) const;
    int firstActionRow() const;
    void restyle();
    void nameButtons();
    void arrange();

    std::vector<Row> m_rows;
};

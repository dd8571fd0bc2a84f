#pragma once

#include "planviewer/document/plan_viewer_model.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class PlanNavigationController;
class QLabel;
class QLineEdit;
class QToolButton;
class PlanSearchProgress;

// The search bar over the plan: the field, the scan's progress, the status and the buttons for
// the previous and next match and for closing. Its text field is its own; the rest shows the
// fields it is given.
class PlanTextSearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barWidth = 360;
    static constexpr int barHeight = 40;
    // The status colour of "Kein Treffer".
    static constexpr quint32 noMatchColor = 0xFFB83232;

    struct Callbacks {
        std::function<void(const QString&)> onChanged;
        std::function<void()> onNext;
        std::function<void()> onPrevious;
        std::function<void()> onClose;
    };

    PlanTextSearchBar(Callbacks callbacks, const QString& query, QWidget* parent = nullptr);

    // The searcher's state: the current match (from 0), the match count, whether pages are still
    // being scanned and how far (0 … 1).
    void set(std::optional<int> currentIndex, int matchCount, bool searching, std::optional<double> progress);

    static QString statusText(std::optional<int> currentIndex, int matchCount, const QString& query, bool searching);

    QLineEdit* field() const { return m_field; }
    QString status() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showStatus();
    void applyTheme();

    Callbacks m_callbacks;
    QLineEdit* m_field = nullptr;
    QLabel* m_icon = nullptr;
    PlanSearchProgress* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_close = nullptr;
    std::optional<int> m_currentIndex;
    int m_matchCount = 0;
    bool m_searching = false;
};

// The text search layer over the PDF area: the bar 10 below the top and 14 from the right edge
// while the search is open. Only the bar takes the pointer.
class PlanTextSearchOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int topMargin = 10;
    static constexpr int rightMargin = 14;

    PlanTextSearchOverlay(PlanNavigationController& navigation, const PlanViewerModel& model,
                          QWidget* parent = nullptr);

    PlanTextSearchBar* bar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void showSearcher();
    void place();

    PlanNavigationController& m_navigation;
    PlanViewerModel m_viewer;
    PlanTextSearchBar* m_bar = nullptr;
};

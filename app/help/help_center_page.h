#pragma once

#include "core/help/help_center_state.h"
#include "core/ui/app_export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class ZarnSelectionFade;
class ZarnSnackBar;

// "Hilfe & Support": the manual as a page over the window, with the chapters or the hits of a
// search in the sidebar and one article in the reading pane, the way back through the articles
// left, the training videos and the problem report. Closing it (Escape, the arrow) ends it.
class ZARN_APP_EXPORT HelpCenterPage : public QWidget {
    Q_OBJECT
public:
    HelpCenterPage(const QString& articleId, const QString& page, QWidget* parent = nullptr);

    // Shows the page over `over`'s window at the article; it deletes itself once closed, so its
    // destruction tells the caller it is closed.
    static HelpCenterPage* open(QWidget* over, const QString& articleId, const QString& page);

    const HelpCenterState& state() const { return m_state; }
    // The label of the page the help centre was opened from, for the problem report.
    const QString& page() const { return m_page; }
    ZarnSnackBar* snackBar() const { return m_snack; }

    // A link of an article, the video button or the videos button: "help:<id>" shows the article,
    // a web or mail address goes to the browser or mail program, anything else is ignored.
    void followLink(const QString& target);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void followBelow();
    void buildTitleBar(QVBoxLayout* column, QWidget* root);
    QWidget* buildSidebar(QWidget* root);
    void rebuildSidebar();
    void rebuildPane();
    void showArticle(const QString& id, bool remember = true);
    void back();
    void openVideo(const QString& number);
    void reportProblem();

    QString m_page;
    HelpCenterState m_state;
    QWidget* m_root = nullptr;
    QPointer<QWidget> m_below;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_list = nullptr;
    QScrollArea* m_pane = nullptr;
    ZarnSelectionFade* m_fade = nullptr;
    ZarnSnackBar* m_snack = nullptr;
};

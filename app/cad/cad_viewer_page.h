#pragma once

#include "core/cad/cad_viewer_state.h"
#include "core/ui/app_export.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class CadCanvas;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class ZarnElidedLabel;
class ZarnPageScaffold;
class ZarnSnackBar;

// The CAD viewer's screen over its state: title bar with its actions, and the body (converter
// hint, error, loading or the drawing with its panes). Built again after a theme switch.
class ZARN_APP_EXPORT CadViewerView : public QWidget {
    Q_OBJECT
public:
    explicit CadViewerView(std::shared_ptr<CadViewerState> state, QWidget* parent = nullptr);

private:
    void changed(unsigned flags);
    void buildActions();
    void buildBody();
    void refreshTexts();
    QWidget* converterHint();
    QWidget* readyBody();

    std::shared_ptr<CadViewerState> m_state;
    ZarnElidedLabel* m_title = nullptr;
    ZarnElidedLabel* m_subtitle = nullptr;
    QWidget* m_actionsBox = nullptr;
    QHBoxLayout* m_actions = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QWidget> m_body;
    QPointer<CadCanvas> m_canvas;
    QPointer<QToolButton> m_undo;
    QPointer<QToolButton> m_redo;
    QPointer<QPushButton> m_saveAs;
    QPointer<QToolButton> m_unit;
    QPointer<QToolButton> m_background;
    QPointer<QToolButton> m_layers;
    QPointer<QToolButton> m_markups;
    QPointer<QPushButton> m_pdf;
    // The background the title bar's switch shows.
    bool m_shownDark = false;
};

// The CAD viewer page: owns the state, answers its dialogs and bottom messages, and goes when
// the state lets it. `open` lays it over the whole window of a widget.
class ZARN_APP_EXPORT CadViewerPage : public QWidget, public CadViewerHost {
    Q_OBJECT
public:
    CadViewerPage(CadViewerArgs args, CadViewerSources sources = CadViewerSources::standard(),
                  QWidget* parent = nullptr);
    ~CadViewerPage() override;

    // Over the window of `over`, following its size; `closed` runs once the page has gone.
    static CadViewerPage* open(QWidget* over, CadViewerArgs args, std::function<void()> closed,
                               CadViewerSources sources = CadViewerSources::standard());

    const std::shared_ptr<CadViewerState>& state() const { return m_state; }
    ZarnSnackBar* snackBar() const { return m_snack; }

    void askLeave(const QString& title, const QString& text, std::function<void(CadLeaveChoice)> answer) override;
    void toast(const QString& text) override;
    void askText(const QString& title, bool withHeight,
                 std::function<void(std::optional<CadTextAnswer>)> answer) override;
    void askCalibration(const QString& proposal, std::function<void(std::optional<double>)> answer) override;
    void askLayer(const QString& title, const QString& current, const QStringList& names,
                  std::function<void(std::optional<QString>)> answer) override;
    void askSaveAs(const CadSaveAsRequest& request, std::function<void(std::optional<QString>)> answer) override;
    void leave() override;

signals:
    // The state let the page go.
    void left();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<CadViewerState> m_state;
    ZarnPageScaffold* m_scaffold = nullptr;
    ZarnSnackBar* m_snack = nullptr;
};

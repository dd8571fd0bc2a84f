#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

// The title bar of a sidebar tab: the title in small capitals, an optional action at its right end.
class PlanPanelTitle : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 31;

    explicit PlanPanelTitle(QString title, QWidget* action = nullptr, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // A small icon button for a title bar's action; `icon` names a symbol of the icon font.
    static QToolButton* actionButton(const QString& name, const QString& icon, const QString& tip, QWidget* parent);
    // A one-line search field with the search symbol in front, `fieldHeight` high.
    static QLineEdit* searchField(const QString& name, const QString& hint, int fieldHeight, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

// A full-width bar over a panel section with its upper-case title.
class PlanViewerWorkspaceSectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit PlanViewerWorkspaceSectionTitle(QString title, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

#pragma once

#include "core/ui/app_export.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QMenu;
class QToolButton;

// The actions at the end of a page's header: side by side while they fit; those that do not fit
// fold, from the last one on, into the menu "Weitere Aktionen", so the header never asks for more
// width than its room. A button hidden by its page stays hidden and out of the menu.
class ZARN_APP_EXPORT ZarnOverflowRow : public QWidget {
public:
    explicit ZarnOverflowRow(const QString& objectName, QWidget* parent = nullptr);

    void addButton(QAbstractButton* button);
    // The buttons folded into the menu at the current width, in order.
    QList<QAbstractButton*> folded() const;
    QToolButton* moreButton() const { return m_more; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    void fillMenu();
    QList<QAbstractButton*> wanted() const;

    QList<QPointer<QAbstractButton>> m_buttons;
    QToolButton* m_more = nullptr;
    QMenu* m_menu = nullptr;
    bool m_arranging = false;
    static constexpr int spacing = 8;
};

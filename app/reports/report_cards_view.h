#pragma once

#include "core/ui/app_export.h"

#include <QHash>
#include <QListView>
#include <QPainter>
#include <QRect>
#include <QString>
#include <optional>

// A list of report cards painted by a delegate, each with a PDF button: the view takes the
// clicks, hovers and tooltips. Hit regions are named "<prefix><id>" (the card) and
// "<prefix><id>.pdf" (its PDF button); a press on the card opens it, one on the PDF button asks
// for the PDF unless the view is busy. A card whose PDF rectangle is empty has no PDF button; with
// menu keys set, "<menu prefix><id>" is the card's menu button.
class ZARN_APP_EXPORT ReportCardsView : public QListView {
    Q_OBJECT
public:
    ReportCardsView(QString keyPrefix, QString pdfTooltip, QWidget* parent = nullptr);

    // The menu buttons' key prefix and tooltip (none: the cards have no menu).
    void setMenuKeys(QString prefix, QString tooltip);

    // While a PDF is made every card's PDF button is disabled.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    // The region in viewport coordinates; none for a key no card has.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the region (the card scrolled into view first); false when there is none.
    bool press(const QString& key);

    // The region the pointer is over, for the delegate.
    const QString& hovered() const { return m_hover; }
    QString cardKey(const QString& id) const { return m_prefix + id; }
    static QString pdfKey(const QString& cardKey) { return cardKey + QStringLiteral(".pdf"); }
    QString menuKey(const QString& id) const { return m_menuPrefix + id; }

    // The delegates' shared parts: the card's rounded frame (raised while hovered), the PDF icon
    // button (dimmed while disabled) and the chevron at the card's end.
    static void paintCard(QPainter* p, const QRect& card, bool hovered);
    void paintPdfButton(QPainter* p, const QRect& button, bool hovered, bool enabled) const;
    static QRect chevronRect(const QRect& card);
    void paintChevron(QPainter* p, const QRect& card) const;
    // An icon of the cards, drawn once per name, size and colour while the theme stays.
    QPixmap cardIcon(const QString& name, int px, const QColor& color) const;

signals:
    void cardOpened(const QString& id);
    void pdfRequested(const QString& id);
    // The menu button, with its lower left corner in global coordinates.
    void menuRequested(const QString& id, const QPoint& at);

protected:
    // The row of the card with that id (−1 for none), and where its parts lie in its row rectangle.
    virtual int rowOf(const QString& id) const = 0;
    virtual QString idOf(int row) const = 0;
    virtual QRect cardRectOf(int row, const QRect& rowRect) const = 0;
    virtual QRect pdfRectOf(int row, const QRect& rowRect) const = 0;
    virtual QRect menuRectOf(int row, const QRect& rowRect) const;

    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    enum class Part { card, pdf, menu };
    // The id of the key's card and the part the key names; none for another key.
    std::optional<std::pair<QString, Part>> parse(const QString& key) const;
    QRect partRect(int row, Part part) const;
    QString keyAt(const QPoint& point) const;
    void activate(const QString& key);
    void setHover(const QString& key);

    mutable QHash<QString, QPixmap> m_icons;
    QString m_prefix;
    QString m_pdfTooltip;
    QString m_menuPrefix;
    QString m_menuTooltip;
    QString m_hover;
    bool m_busy = false;
};

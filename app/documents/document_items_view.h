#pragma once

#include "core/documents/document_cards.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"

#include <QHash>
#include <QImage>
#include <QListView>
#include <QSet>
#include <QString>
#include <optional>

enum class DocumentItemKind { label, plan, document };

// One item of the list or grid: a section label, a plan or a document, with everything its row or
// card draws. Ids: "label:…", "plan:<plan id>", "doc:<document id>".
struct DocumentItemRow {
    QString id;
    DocumentItemKind kind = DocumentItemKind::document;
    QString name;
    QString detail;
    QString cardLine;
    DocumentFileIcon icon = DocumentFileIcon::generic;
    // The current file when a card shows it as a picture.
    QString picturePath;
    bool favorite = false;
    bool ticked = false;
    bool operator==(const DocumentItemRow&) const = default;

    // The plan's or document's own id.
    QString recordId() const { return id.mid(id.indexOf(QLatin1Char(':')) + 1); }
};

class DocumentItemModel : public ZarnListModel<DocumentItemRow> {
public:
    explicit DocumentItemModel(QObject* parent);
};

// The card pictures, decoded at card size on a worker; a picture that cannot be read is
// remembered as such and the card keeps its placeholder.
class DocumentThumbnails : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The decoded picture, a null image while it is read or when it failed (then `failed` is set).
    QImage find(const QString& path, QSize size, bool* failed = nullptr);
    // Forgets everything.
    void clear();
    // After the records were read again: the failures are tried again and the pictures whose file
    // is gone are dropped.
    void refresh();
    int pending() const { return int(m_pending.size()); }

signals:
    void ready();

private:
    static QString keyOf(const QString& path, QSize size);
    // The pictures kept, at most `kept`, the oldest dropped first: a long grid scrolled through
    // holds only about a few screens of them.
    static constexpr int kept = 300;
    QHash<QString, QImage> m_images;
    QHash<QString, QString> m_paths;
    QList<QString> m_order;
    QSet<QString> m_failed;
    QSet<QString> m_pending;
    quint64 m_generation = 0;
};

// The page's plans and documents as rows (list and table) or cards (grid), painted by a delegate
// over the page's model, no widget per item. Hit regions: "document.card.<id>",
// "document.select.<id>", "document.favorite.<id>", "document.menu.<id>", "plan.card.<id>" and,
// on rows, "plan.menu.<id>".
class ZARN_APP_EXPORT DocumentItemsView : public QListView {
    Q_OBJECT
public:
    enum class Look { rows, table, cards };
    static constexpr int cardWidth = 208;
    static constexpr int cardHeight = 214;
    static constexpr int cardPictureHeight = 148;
    static constexpr int cardGap = 14;
    static constexpr int rowHeight = 64;
    static constexpr int tableRowHeight = 54;
    static constexpr int labelHeight = 34;
    static constexpr int leadWidth = 74;

    DocumentItemsView(DocumentItemModel* model, QWidget* parent = nullptr);

    void setLook(Look look);
    Look look() const { return m_look; }
    DocumentItemModel* items() const { return m_model; }
    DocumentThumbnails* thumbnails() const { return m_thumbnails; }

    // The region in viewport coordinates; none for a key no item has.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the region (the item scrolled into view first); false when there is none.
    bool press(const QString& key);
    const QString& hovered() const { return m_hover; }

    // Where the parts of an item lie in its rectangle; empty for a part it has not.
    QRect partRect(const DocumentItemRow& row, const QString& part, const QRect& itemRect) const;

signals:
    void documentTapped(const QString& documentId);
    void selectToggled(const QString& documentId);
    void favoriteToggled(const QString& documentId);
    void documentMenuRequested(const QString& documentId, const QPoint& globalPos);
    void planTapped(const QString& planId);
    void planMenuRequested(const QString& planId, const QPoint& globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Hit {
        int row = -1;
        QString part;
    };
    std::optional<Hit> parse(const QString& key) const;
    QString keyAt(const QPoint& point) const;
    void activate(const QString& key);
    void setHover(const QString& key);

    DocumentItemModel* m_model;
    DocumentThumbnails* m_thumbnails;
    Look m_look = Look::rows;
    QString m_hover;
};

#pragma once

#include "core/domain/project_protocol.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_status.h"

#include <QListView>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

class ProtocolCardDelegate;

// One protocol card: its label and subtitle, and the chips after them. An acceptance card shows
// its result chip and a PDF button before the status chip.
struct ProtocolCardRow {
    QString id;
    QString title;
    QString subtitle;
    bool acceptance = false;
    QString result;
    ZarnTone resultTone = ZarnTone::neutral;
    QString status;

    static ProtocolCardRow of(const ProjectProtocol& protocol);
    bool operator==(const ProtocolCardRow&) const = default;
};

class ZARN_APP_EXPORT ProtocolCardModel : public ZarnListModel<ProtocolCardRow> {
    Q_OBJECT
public:
    explicit ProtocolCardModel(QObject* parent = nullptr);
};

// The protocol cards as painted rows, 8 apart. Hit regions: "protocol.card.<id>" (the card),
// "protocol.pdf.<id>" (an acceptance's PDF button) and "protocol.menu.<id>" (its menu button).
class ZARN_APP_EXPORT ProtocolCardsView : public QListView {
    Q_OBJECT
public:
    static constexpr int cardHeight = 66;
    static constexpr int cardGap = 8;

    explicit ProtocolCardsView(QWidget* parent = nullptr);
    ~ProtocolCardsView() override;

    void setRows(std::vector<ProtocolCardRow> rows);
    ProtocolCardModel* cardModel() const { return m_model; }

    // The region in viewport coordinates; none for a key no card has.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the region (the card scrolled into view first); false when there is none.
    bool press(const QString& key);

    static QRect menuRect(const QRect& card);
    static QRect pdfRect(const QRect& card);

signals:
    void opened(const QString& id);
    void pdfRequested(const QString& id);
    // The menu button, with its lower left corner in global coordinates.
    void menuRequested(const QString& id, const QPoint& at);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QString keyAt(const QPoint& point) const;
    void activate(const QString& key);
    void setHover(const QString& key);
    QRect cardAt(int row) const;

    ProtocolCardModel* m_model = nullptr;
    ProtocolCardDelegate* m_delegate = nullptr;
    QString m_hover;

    friend class ProtocolCardDelegate;
};

#pragma once

#include "core/domain/project_protocol.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_status.h"
#include "reports/report_cards_view.h"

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
// "protocol.card.<id>.pdf" (an acceptance's PDF button) and "protocol.menu.<id>" (its menu button).
class ZARN_APP_EXPORT ProtocolCardsView : public ReportCardsView {
    Q_OBJECT
public:
    static constexpr int cardHeight = 66;
    static constexpr int cardGap = 8;

    explicit ProtocolCardsView(QWidget* parent = nullptr);
    ~ProtocolCardsView() override;

    void setRows(std::vector<ProtocolCardRow> rows);
    ProtocolCardModel* cardModel() const { return m_model; }

    static QRect cardRect(const QRect& rowRect);
    static QRect menuRect(const QRect& rowRect);
    // Empty for a card that is no acceptance.
    static QRect pdfRect(const ProtocolCardRow& row, const QRect& rowRect);

protected:
    int rowOf(const QString& id) const override { return m_model->indexOf(id); }
    QString idOf(int row) const override { return m_model->at(row).id; }
    QRect cardRectOf(int, const QRect& rowRect) const override { return cardRect(rowRect); }
    QRect pdfRectOf(int row, const QRect& rowRect) const override { return pdfRect(m_model->at(row), rowRect); }
    QRect menuRectOf(int, const QRect& rowRect) const override { return menuRect(rowRect); }

private:
    ProtocolCardModel* m_model = nullptr;
    ProtocolCardDelegate* m_delegate = nullptr;

    friend class ProtocolCardDelegate;
};

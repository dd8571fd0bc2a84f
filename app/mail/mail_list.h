#pragma once

#include "core/domain/project_mail.h"
#include "core/mail/mail_page_texts.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"

#include <QListView>
#include <QStyledItemDelegate>

// One painted row of the mail list.
struct MailListRow {
    QString id;
    ProjectMailTexts::RowLines lines;
    bool sent = false;
    bool attachments = false;
    bool linked = false;
    bool operator==(const MailListRow&) const = default;

    static MailListRow of(const ProjectMail& mail);
};

enum class MailListRole { row };

class ZARN_APP_EXPORT MailListModel : public ZarnListModel<MailListRow, MailListRole> {
public:
    explicit MailListModel(QObject* parent = nullptr);

protected:
    QVariant roleValue(const MailListRow& row, MailListRole role) const override;
};

// Paints one row: the direction symbol and the three lines. No widget code.
class MailRowPainter {
public:
    static constexpr int rowHeight = 68;
    static void paint(QPainter& painter, const QRect& rect, const MailListRow& row, bool selected, bool hovered);
};

class MailListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list: rows built as they scroll into view, one selected.
class ZARN_APP_EXPORT MailListView : public QListView {
    Q_OBJECT
public:
    explicit MailListView(QWidget* parent = nullptr);
    MailListModel* mailModel() const { return m_model; }
    void setMails(const QList<ProjectMail>& mails, const std::optional<QString>& selectedId);
    // "mail.row.<index>": where that row stands; pressing it selects its mail as a tap does.
    std::optional<QRect> hitRect(const QString& key) const;
    void press(const QString& key);

signals:
    void mailChosen(const QString& id);
    void mailOpened(const QString& id);

private:
    int rowOfKey(const QString& key) const;

    MailListModel* m_model;
    // The list the rows were made of: the page hands the same one again when only its busy
    // state or banner changed.
    QList<ProjectMail> m_mails;
};

#pragma once

#include "core/domain/project_issue.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "shell/issues/issue_row_painter.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QListView>
#include <QMap>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

class IssueCenterDelegate;

// What a row's buttons and its menu ask for.
enum class IssueRowAction { edit, open, history, comments, attachments, locate, done, remove };
// "edit", "open", "history", "comments", "attachments", "locate", "done", "delete": the row part's
// name, and the text a QVariant holding the action converts to.
ZARN_APP_EXPORT QString issueRowActionKey(IssueRowAction action);

class ZARN_APP_EXPORT IssueCenterModel : public ZarnListModel<IssueCenterRow> {
    Q_OBJECT
public:
    explicit IssueCenterModel(QObject* parent = nullptr);
    // One column: the whole row is painted by the delegate.

    // Editable, so the row's text cells can open their editors.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

// The visible issues as painted rows, no widget per row. Clicks on a row's parts come out as the
// signals below; text cells are edited in place through the delegate's editors. Hit regions are
// named "issue.<part>.<displayId>" ("issue.menu.M-0001", "issue.avatar.M-0001", …). The rows stand
// 18 in from the list's edges (the viewport's margins) with 8 between them; a column header lines
// up with IssueRowGeometry::columns(viewport()->width()) shifted by the viewport's x.
class ZARN_APP_EXPORT IssueCenterView : public QListView {
    Q_OBJECT
public:
    static constexpr int listMargin = 18;

    explicit IssueCenterView(QWidget* parent = nullptr);
    ~IssueCenterView() override;

    IssueCenterModel* issueModel() const { return m_model; }
    // Puts the rows in by key (insert, remove, move, change); never a reset, so an open editor stays.
    void setRows(std::vector<IssueCenterRow> rows);
    // The "today" the deadlines colour against (read once per refresh by the page).
    void setToday(const QDate& today);

    // The rectangle of a named hit region in viewport coordinates; none when that row is not laid
    // out or has no such part. A row scrolled away answers its place outside the viewport.
    std::optional<QRect> hitRect(const QString& key) const;
    // Acts as a click on the named region; false when there is none. An open editor is committed
    // first (as a click elsewhere would) and the row is scrolled into view.
    bool press(const QString& key);
    // True while an inline editor is open.
    bool editing() const;

    // The painting state of the rows (today, fonts, avatars).
    const IssueRowStyle& rowStyle() const { return m_style; }
    // The box height of a row at the present width, cached per row until it changes.
    int rowHeight(int row) const;

signals:
    void selectionToggled(const QString& selectionKey, bool selected);
    void expandToggled(const QString& issueId);
    // A committed text that differs from the shown one, untrimmed.
    void textCommitted(const QString& selectionKey, IssueRowField field, const QString& text);
    void statusChosen(const QString& selectionKey, ProjectIssueStatus status);
    // "H", "N" or "L" and the picked day.
    void deadlineChosen(const QString& selectionKey, const QString& letter, const QDate& day);
    // The row's comments, attachments, locate and done buttons, and the row menu's entries.
    void actionRequested(const QString& selectionKey, IssueRowAction action);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The list view would lay out every row again at any data change; here only a change of a
    // row's height does that (rowsChanged).
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    struct Hit {
        int row = -1;
        IssueRowRegion region;
    };
    struct CachedHeight {
        int width = 0;
        int height = 0;
    };

    std::optional<Hit> hitAt(const QPoint& viewportPos) const;
    std::optional<Hit> hitOf(const QString& key) const;
    int rowOfDisplayId(const QString& displayId) const;
    void activate(int row, const IssueRowRegion& region);
    void openStatusMenu(const IssueCenterRow& row, const QRect& at);
    void openRowMenu(const IssueCenterRow& row, const QRect& at);
    void openDeadlinePicker(const IssueCenterRow& row, const QString& letter);
    void setHover(const QString& rowId, const QString& part);
    void rowsChanged(int first, int last);
    void followModel();
    void applyTheme();
    PersonAvatarLook avatarLook(const QString& name, const QString& firm) const;

    IssueCenterModel* m_model = nullptr;
    IssueCenterDelegate* m_delegate = nullptr;
    IssueRowStyle m_style;
    // By row, following the model's inserts, removals and moves; width 0 not measured yet.
    mutable std::vector<CachedHeight> m_heights;
    mutable QHash<QString, PersonAvatarLook> m_avatars;
    QString m_hoverRow;
    QString m_hoverPart;
    QString m_pressedKey;

    friend class IssueCenterDelegate;
};

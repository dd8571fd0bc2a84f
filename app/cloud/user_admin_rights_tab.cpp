/*
 * Builds a read-only page of three cards: what each kind of role means, a table of rights per
 * role, and the scope of those rights. The wording and cell values of the table come from
 * UserAdmin, while the role texts are put together here. Everything is created once, in the
 * constructor, with the theme colours read at that moment; nothing here updates it later. The
 * table is made of independent rows, which line up only because each one gets the same column
 * widths and stretch factors. A scroll wrapper then fits the finished table to the width of its
 * card.
 */
#include "cloud/user_admin_rights_tab.h"

#include "cloud/cloud_blocks.h"
#include "cloud/user_admin_blocks.h"
#include "core/cloud/user_admin.h"
#include "core/theme/zarn_theme_context.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using UserAdminBlocks::label;

// Holds the table at its height for the width it gets; narrower than the table's least width,
// the table scrolls sideways inside it and the cards keep the page's width.
class SidewaysScroll : public QScrollArea {
public:
    // The content must be complete when passed in, because fit() measures it here. The scroll area
    // takes ownership of it through setWidget, which has to come before fit(), since fit() uses
    // widget() without a null check.
    explicit SidewaysScroll(QWidget* content)
    {
        setFrameShape(QFrame::NoFrame);
        // Leaves the content's size to fit(); a resizable scroll area would set it itself.
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The second selector reaches the viewport's direct child, the table, but not the rows
        // inside it, so the header row keeps its own background.
        setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        setWidget(content);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }

private:
    // Sizes the content first, then the area around it. With 400 px visible and a least width of
    // 576, the content becomes 576 wide, its height is taken for 576, and the height of the
    // horizontal scroll bar is added below.
    void fit()
    {
        QWidget* content = widget();
        const int width = std::max(this->width(), content->minimumSizeHint().width());
        // Wrapped text needs more height when narrow, so the height is asked for the final width;
        // −1 falls back to the size hint.
        const int forWidth = content->hasHeightForWidth() ? content->heightForWidth(width) : -1;
        const int height = forWidth > 0 ? forWidth : content->sizeHint().height();
        content->resize(width, height);
        const int bar = width > this->width() ? horizontalScrollBar()->sizeHint().height() : 0;
        // Setting the height from resizeEvent causes another resize; the comparison ends that loop
        // once the height fits.
        if (this->height() != height + bar)
            setFixedHeight(height + bar);
    }
};

struct RoleLine {
    QString label;
    QString values;
    QString description;
};

QList<RoleLine> roleLines()
{
    // The third line lists the labels of the functions CloudBlocks offers, so it follows that list
    // without a change here.
    QStringList functions;
    for (const CloudFunction& function : CloudBlocks::functions())
        functions << cloudFunctionLabel(function.key);
    return {
        {QStringLiteral("Firma"), QStringLiteral("Inhaber, Admin, Mitglied"),
         QStringLiteral("Gilt für die ganze Firma. Inhaber und Admins sind in jedem Firmenprojekt automatisch "
                        "Bauleitung.")},
        {QStringLiteral("Projekt"), QStringLiteral("Bauleitung, Mitarbeit, Nur lesen"),
         QStringLiteral("Gilt je Projekt, auch für Personen anderer Firmen (Planer, Controlling, Projektleitung).")},
        {QStringLiteral("Zuständigkeit"), functions.join(QStringLiteral(", ")),
         QStringLiteral("Legt fest, wer Terminplan und Kosten ändern darf, wenn mehrere Firmen im Projekt arbeiten.")},
    };
}

QWidget* roleLine(const RoleLine& role)
{
    const ZarnThemeTokens& t = zarn();
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("admin.rights.role"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    QLabel* name = label(role.label, 13, 800, t.text, QStringLiteral("admin.rights.role.label"));
    // Each role line has its own layout; the fixed width makes the texts beside the names start at
    // the same x in all of them.
    name->setFixedWidth(110);
    row->addWidget(name, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(role.values, 13, 600, t.text, QStringLiteral("admin.rights.role.values")));
    texts->addWidget(label(role.description, 12.5, 400, t.textMuted, QStringLiteral("admin.rights.role.text")));
    row->addLayout(texts, 1);
    return line;
}

// One centred cell of a role column; a header cell keeps the normal text colour.
QLabel* cell(const QString& text, bool head = false)
{
    const ZarnThemeTokens& t = zarn();
    ZarnColor ink = t.text;
    // The colour depends on the cell's text; a text without a colour of its own is muted.
    if (!head)
        ink =
            UserAdmin::rightsColor(text).has_value() ? ZarnColor::fromArgb(*UserAdmin::rightsColor(text)) : t.textMuted;
    QLabel* shown = label(text, 12.5, head ? 800 : 700, ink);
    shown->setAlignment(Qt::AlignCenter);
    return shown;
}

// Each role column is at least as wide as the widest role heading, so no heading is cut.
QWidget* tableRow(int index, const QString& right, const QStringList& cells, bool head, int roleWidth)
{
    const ZarnThemeTokens& t = zarn();
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("admin.rights.row.%1").arg(index));
    if (head) {
        line->setAttribute(Qt::WA_StyledBackground);
        // The selector names row 0, so a head row must be built with index 0 or it gets no
        // background. The dots are escaped because a bare dot would start a class selector.
        line->setStyleSheet(
            QStringLiteral("QWidget#admin\\.rights\\.row\\.0 { background: %1; }").arg(css(t.surfaceAlt)));
    }
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    QLabel* first = label(right, 12.5, head ? 800 : 400, t.text, QStringLiteral("admin.rights.cell.0"));
    // Ignoring the text's own width leaves the division to the minimum widths and the 3:1 stretch,
    // which are equal in all rows. With size hints in play, a long text would shift the columns of
    // its row alone. Rows also need as many cells as the header to line up.
    first->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->setMinimumWidth(140);
    row->addWidget(first, 3, Qt::AlignVCenter);
    for (int i = 0; i < int(cells.size()); ++i) {
        QLabel* shown = cell(cells[i], head);
        shown->setObjectName(QStringLiteral("admin.rights.cell.%1").arg(i + 1));
        shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        shown->setMinimumWidth(roleWidth);
        row->addWidget(shown, 1, Qt::AlignVCenter);
    }
    return line;
}

QWidget* rightsTable()
{
    const ZarnThemeTokens& t = zarn();
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("admin.rights.table"));
    auto* column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QStringList& header = UserAdmin::rightsHeader();
    // Must match the size and weight of the header cells, or the measured width would not fit
    // them.
    const QFontMetrics heading(zarnFont(12.5, 800));
    int roleWidth = 0;
    // The first header entry belongs to the rights column and is left out. A widest heading of 76
    // px gives 80; five such columns make a least row width of 16 + 140 + 5 × (80 + 4) = 576.
    for (const QString& role : header.mid(1))
        roleWidth = std::max(roleWidth, heading.horizontalAdvance(role) + 4);
    column->addWidget(tableRow(0, header.first(), header.mid(1), true, roleWidth));
    const QList<UserAdmin::RightsRow>& rows = UserAdmin::rightsRows();
    for (int i = 0; i < int(rows.size()); ++i) {
        column->addWidget(UserAdminBlocks::separator(t.border.withAlpha(0.7 * t.border.a)));
        // Index 0 is the header, so rows[0] becomes "admin.rights.row.1".
        column->addWidget(tableRow(i + 1, rows[i].right, rows[i].cells, false, roleWidth));
    }
    return table;
}

} // namespace

UserAdminRightsTab::UserAdminRightsTab(QWidget* parent) : QWidget(parent)
{
    const ZarnThemeTokens& t = zarn();
    setObjectName(QStringLiteral("admin.rights"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(14);

    QList<QWidget*> roles;
    for (const RoleLine& role : roleLines())
        roles << roleLine(role);
    column->addWidget(CloudBlocks::card(QStringLiteral("Rollen"), roles));

    column->addWidget(
        CloudBlocks::card(QStringLiteral("Wer darf was"),
                          {new SidewaysScroll(rightsTable()), label(UserAdmin::rightsFootnote(), 12, 400, t.textMuted,
                                                                    QStringLiteral("admin.rights.footnote"))}));

    column->addWidget(CloudBlocks::card(
        QStringLiteral("Wo die Rechte gelten"),
        {label(UserAdmin::rightsScope(), 12.5, 400, t.textMuted, QStringLiteral("admin.rights.scope"))}));
    // Takes the spare height, so the cards stay at the top at their own height.
    column->addStretch(1);
}

/*
 * Shows invoices as painted rows whose PDF and menu buttons are drawn areas, not widgets, and asks
 * for the reason of a cancellation. FeeInvoiceLine::of turns a store row into finished texts,
 * setLines() hands them to the model, and the delegate draws them. Painting, mouse handling and
 * press() share pdfRect() and menuRect(), so what is seen and what reacts stay in step. The list
 * itself acts on nothing: it emits the invoice id and leaves the work to whoever is connected.
 * FeeReasonDialog stands apart from the list.
 */
#include "fees/fee_invoice_view.h"

#include "core/fees/fee_documents.h"
#include "core/fees/fee_invoice_status.h"
#include "core/fees/fee_repository.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int padding = 14;
constexpr int buttonSize = 30;
// Titles start 14 + 100 = 114 px from the row's left edge. A chip is its text plus 16 px, so text
// up to 84 px wide stays clear of the title.
constexpr int chipColumn = 100;
const QString entryPrefix = QStringLiteral("fee.invoice.");

// Takes the first ten characters, the day part of an ISO date, so a full timestamp works as well.
// Empty or unreadable text gives the fallback.
QString dayText(const QString& text, const QString& fallback)
{
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    return day.isValid() ? FeeDocuments::date(ZarnDateTime::local(day.year(), day.month(), day.day())) : fallback;
}

QFont fontOf(int px, int weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Draws one row from the right and left edges inwards, leaving the title and subtitle what
// remains. The list is also its parent, so m_list stays valid for the delegate's life.
class FeeInvoiceDelegate : public QStyledItemDelegate {
public:
    explicit FeeInvoiceDelegate(FeeInvoiceList* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view shows the list's own model without a proxy between, so the view row is also the
        // model row.
        const FeeInvoiceLine& line = m_list->listModel()->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QRect rect = option.rect;
        // The painter is shared with the other rows, so pen, font and render hint have to be
        // restored at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(t.border.toQColor());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        // The chip.
        p->setFont(fontOf(11, QFont::Bold));
        // Font metrics follow the painter's current font, so the font must be set before
        // measuring. Text of 50 px gives a chip of 66 px, 8 px of air on each side.
        const int chipWidth = p->fontMetrics().horizontalAdvance(line.chip) + 16;
        const QRect chip(rect.left() + padding, rect.center().y() - 11, chipWidth, 22);
        QColor fill = line.chipColor;
        // The chip's background is its own colour at a tenth of the opacity, while the text below
        // uses it in full.
        fill.setAlphaF(0.1);
        QPainterPath path;
        path.addRoundedRect(chip, 6, 6);
        p->fillPath(path, fill);
        p->setPen(line.chipColor);
        p->drawText(chip, Qt::AlignCenter, line.chip);
        // Gross and the two buttons at the right.
        const QRect menu = FeeInvoiceList::menuRect(rect);
        const QRect pdf = FeeInvoiceList::pdfRect(rect);
        // The 30 px button area shrinks by 6 px on each side to 18 px, the size asked of the icon,
        // so it is not scaled. The device pixel ratio keeps it sharp on dense screens.
        p->drawPixmap(menu.adjusted(6, 6, -6, -6),
                      ZarnIcons::pixmap(QStringLiteral("more_vert"), 18, t.textMuted.toQColor(),
                                        p->device()->devicePixelRatioF()));
        p->drawPixmap(pdf.adjusted(6, 6, -6, -6),
                      ZarnIcons::pixmap(QStringLiteral("picture_as_pdf"), 18, t.accent.toQColor(),
                                        p->device()->devicePixelRatioF()));
        p->setFont(fontOf(14, QFont::Black));
        p->setPen(t.text.toQColor());
        const int grossWidth = p->fontMetrics().horizontalAdvance(line.gross);
        // The amount is measured and placed first, ending 10 px before the PDF button. It is never
        // elided; a long amount shortens the title instead.
        const QRect gross(pdf.left() - 10 - grossWidth, rect.top(), grossWidth, rect.height());
        p->drawText(gross, Qt::AlignRight | Qt::AlignVCenter, line.gross);
        // Title and subtitle between.
        // Titles line up after the widest chip.
        const int left = rect.left() + padding + chipColumn;
        // In a very narrow list the space between would turn negative, so it stops at zero.
        const int width = std::max(0, gross.left() - 12 - left);
        p->setFont(fontOf(13, QFont::Bold));
        p->drawText(QRect(left, rect.top() + 12, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(line.title, Qt::ElideRight, width));
        p->setFont(fontOf(12));
        p->setPen(t.textMuted.toQColor());
        p->drawText(QRect(left, rect.top() + 33, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(line.subtitle, Qt::ElideRight, width));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {m_list->viewport()->width(), FeeInvoiceList::rowHeight};
    }

private:
    FeeInvoiceList* m_list;
};

} // namespace

// Builds the texts once for the given day. The chip depends on today, so lines kept past midnight
// have to be built again to be current.
FeeInvoiceLine FeeInvoiceLine::of(const ZarnRow& invoice, const QDate& today)
{
    const FeeInvoiceChip chip = FeeInvoiceStatus::chip(invoice, today);
    const QString currency = invoice.text(QStringLiteral("currency"));
    const QString number = invoice.text(QStringLiteral("invoice_no"));
    const QString kind = FeeInvoiceKindLabel::label(FeeInvoiceKindLabel::parse(invoice.value(QStringLiteral("kind"))));
    // A missing invoice date is shown as today, a missing due date as a dash.
    QString subtitle =
        dayText(invoice.text(QStringLiteral("invoice_date")),
                FeeDocuments::date(ZarnDateTime::local(today.year(), today.month(), today.day()))) +
        QStringLiteral(" · fällig ") + dayText(invoice.text(QStringLiteral("due_date")), QString::fromUtf8("–")) +
        QStringLiteral(" · ") + ZarnFormat::money(invoice.value(QStringLiteral("net_amount")).toDouble(), currency) +
        QStringLiteral(" netto");
    if (!invoice.text(QStringLiteral("exported_at")).isEmpty())
        subtitle += QStringLiteral(" · in Buchhaltung");
    // The values are assigned by position, so their order must match the fields of FeeInvoiceLine.
    // Two swapped texts would still compile.
    return {invoice.text(QStringLiteral("id")),
            number,
            invoice.text(QStringLiteral("status")),
            chip.text,
            chip.color,
            number + QStringLiteral(" · ") + kind + QStringLiteral(" · ") + invoice.text(QStringLiteral("client_name")),
            subtitle,
            ZarnFormat::money(invoice.value(QStringLiteral("gross_amount")).toDouble(), currency),
            invoice.text(QStringLiteral("pdf_path"))};
}

// One column carries the title as its text. The delegate does not use that text but reads the
// whole line through at().
FeeInvoiceModel::FeeInvoiceModel(QObject* parent)
    : ZarnListModel({Column::ofText(QStringLiteral("Rechnung"), {.flex = 1},
                                    [](const FeeInvoiceLine& line) { return line.title; })},
                    parent)
{
}

FeeInvoiceList::FeeInvoiceList(QWidget* parent) : QListView(parent), m_model(new FeeInvoiceModel(this))
{
    setObjectName(QStringLiteral("fee.invoices"));
    setModel(m_model);
    setItemDelegate(new FeeInvoiceDelegate(this));
    ZarnPaintedList::setUp(this);
}

void FeeInvoiceList::setLines(std::vector<FeeInvoiceLine> lines)
{
    m_model->setRows(std::move(lines));
}

// Works from the row's rectangle alone. For a row 400 px wide and 64 px high at the origin,
// right() is 399 and the centre 31, so the button starts at x 355 and y 16.
QRect FeeInvoiceList::menuRect(const QRect& row)
{
    return {row.right() - padding - buttonSize, row.center().y() - buttonSize / 2, buttonSize, buttonSize};
}

QRect FeeInvoiceList::pdfRect(const QRect& row)
{
    const QRect menu = menuRect(row);
    // One button width and a gap of 4 px further left: with the menu at x 355, this one starts at
    // x 321 and ends at 350.
    return menu.translated(-buttonSize - 4, 0);
}

// Splits the key into prefix and rest and compares the rest with number plus suffix.
// "fee.invoice.17.pdf" leaves "17.pdf", which matches invoice 17 and not 117. A key without one of
// the two suffixes matches nothing, and with duplicate numbers the first row wins.
bool FeeInvoiceList::press(const QString& key)
{
    if (!key.startsWith(entryPrefix))
        return false;
    const QString rest = key.mid(entryPrefix.size());
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const FeeInvoiceLine& line = m_model->at(row);
        const QRect rect = visualRect(m_model->index(row, 0));
        if (rest == line.number + QStringLiteral(".pdf")) {
            emit pdfPressed(line.id);
            return true;
        }
        if (rest == line.number + QStringLiteral(".menu")) {
            // The menu position is the button's lower left corner in screen coordinates, as for a
            // real click, so a popup can open right below it.
            emit menuPressed(line.id, viewport()->mapToGlobal(menuRect(rect).bottomLeft()));
            return true;
        }
    }
    return false;
}

void FeeInvoiceList::mouseReleaseEvent(QMouseEvent* event)
{
    // Mouse positions and visualRect() are both in viewport coordinates, so they compare directly
    // even when the list is scrolled.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        const QRect rect = visualRect(index);
        const FeeInvoiceLine& line = m_model->at(index.row());
        if (pdfRect(rect).contains(event->position().toPoint()))
            emit pdfPressed(line.id);
        else if (menuRect(rect).contains(event->position().toPoint()))
            emit menuPressed(line.id, viewport()->mapToGlobal(menuRect(rect).bottomLeft()));
    }
    // The base class sees each release too, whether or not a button was hit, so the view can
    // finish its own press handling.
    QListView::mouseReleaseEvent(event);
}

FeeReasonDialog::FeeReasonDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fee.cancel"));
    setWindowTitle(QStringLiteral("Rechnung stornieren"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Grund"), this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("fee.cancel.reason"));
    column->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("fee.cancel.abort"));
    ok->setObjectName(QStringLiteral("fee.cancel.ok"));
    // OK closes the dialog even with an empty field; reason() then treats that as no reason given.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    m_field->setFocus();
}

// Gives the text after the dialog was accepted. While it is still open, after a cancel, or when
// the text is just spaces, there is none.
std::optional<QString> FeeReasonDialog::reason() const
{
    const QString text = m_field->text().trimmed();
    if (result() != QDialog::Accepted || text.isEmpty())
        return std::nullopt;
    return text;
}

// Blocks until the dialog closes and reads the answer before the local dialog is destroyed. The
// caller cannot tell a cancel from a blank reason, as both come back as none.
std::optional<QString> FeeReasonDialog::ask(QWidget* parent)
{
    FeeReasonDialog dialog(parent);
    dialog.exec();
    return dialog.reason();
}

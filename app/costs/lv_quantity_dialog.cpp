/*
 * Shows the lines of one position's quantity take-off in a dialog and hands them to a save
 * callback together with their values. The stored lines become editor rows in m_lines; relayout
 * puts these rows into the layout in list order, and refresh computes each result and the sum from
 * the texts in the fields. Adding or removing a line therefore changes m_lines first and then
 * calls relayout, which ends in refresh. Saving reads the fields once more, stops at a broken
 * formula and otherwise waits for the callback, which closes the dialog only if the lines were
 * stored.
 */
#include "costs/lv_quantity_dialog.h"

#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_takeoff.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_snack_bar.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The header and the line rows share these widths, so a change here moves the column titles and
// the fields together.
constexpr int numberWidth = 24;
constexpr int resultWidth = 130;
constexpr int removeWidth = 28;

const QString brokenMessage = QStringLiteral("Ein Rechenansatz ist fehlerhaft (rot markiert).");

// The label has no parent yet; the layout it is added to gives it one.
QLabel* mutedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

} // namespace

// Builds the widgets around a new LvQuantityDialog and fills its private pointers from here.
// m_linesLayout and m_sum must be set before relayout runs, because relayout inserts into the one
// and refresh writes to the other. The caller doesn't own the returned object: it is a child of
// the dialog and goes with it.
LvQuantityDialog* LvQuantityDialog::open(QWidget* parent, const ZarnRow& row, const ZarnRows& storedLines,
                                         const LvNorm& norm, bool readOnly, Save save,
                                         std::function<void(double)> accepted)
{
    Q_UNUSED(norm); // the store rounds by the editor's profile
    const QString heading =
        (row.text(QStringLiteral("position_no")) + QLatin1Char(' ') + row.text(QStringLiteral("short_text"))).trimmed();
    // Number and short text are cut with an ellipsis at 600 px, measured in the given font, so a
    // long short text doesn't outgrow the 720 px dialog.
    const QString title = QFontMetricsF(zarnFont(15, 700))
                              .elidedText(QStringLiteral("Mengenermittlung · ") + heading, Qt::ElideRight, 600);
    const ZarnDialogFrame frame = ZarnDialogFrame::make(parent, QStringLiteral("qty"), QStringLiteral("calculate"),
                                                        zarn().accent.toQColor(), title, 720);
    auto* self = new LvQuantityDialog(frame.dialog, row, readOnly, std::move(save), std::move(accepted));
    QLabel* hint = mutedLabel(QStringLiteral("Rechenansatz mit + − × / und Klammern, z. B. 4,5 x 2,8 − 0,9 x 2,1. Text "
                                             "in [eckigen Klammern] ist ein Kommentar."));
    hint->setWordWrap(true);
    frame.content->addWidget(hint);
    auto* header = new QHBoxLayout;
    header->addSpacing(numberWidth);
    // The stretch factors 2 and 3 are repeated in makeLine for the label and formula fields; both
    // places must change together.
    header->addWidget(mutedLabel(QStringLiteral("Bezeichnung")), 2);
    header->addWidget(mutedLabel(QStringLiteral("Rechenansatz")), 3);
    QLabel* resultHead = mutedLabel(QStringLiteral("Ergebnis"));
    resultHead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resultHead->setFixedWidth(resultWidth);
    header->addWidget(resultHead);
    if (!readOnly)
        header->addSpacing(removeWidth);
    frame.content->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(240);
    auto* body = new QWidget;
    self->m_linesLayout = new QVBoxLayout(body);
    self->m_linesLayout->setContentsMargins(0, 0, 0, 0);
    self->m_linesLayout->setSpacing(6);
    // This stretch stays the last item of the layout. It takes the spare height, so a few lines
    // sit at the top instead of spreading out.
    self->m_linesLayout->addStretch(1);
    scroll->setWidget(body);
    frame.content->addWidget(scroll, 1);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    frame.content->addWidget(divider);
    auto* footer = new QHBoxLayout;
    if (!readOnly) {
        QPushButton* add = ZarnForm::button(QStringLiteral("qty.add"), QStringLiteral("Zeile"), QStringLiteral("text"),
                                            QStringLiteral("add"), frame.dialog);
        // The lambda drops the checked flag of the clicked signal. addLine thus gets no place and
        // appends at the end.
        connect(add, &QPushButton::clicked, self, [self] { self->addLine(); });
        footer->addWidget(add);
    }
    footer->addStretch(1);
    footer->addWidget(mutedLabel(QStringLiteral("Summe ")));
    self->m_sum = new QLabel;
    self->m_sum->setObjectName(QStringLiteral("qty.sum"));
    self->m_sum->setFont(zarnFont(zarnText().bodyMedium.size, 700));
    footer->addWidget(self->m_sum);
    frame.content->addLayout(footer);

    QPushButton* close = frame.addButton(readOnly ? QStringLiteral("Schließen") : QStringLiteral("Abbrechen"),
                                         QStringLiteral("qty.cancel"), QStringLiteral("text"));
    connect(close, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    if (!readOnly) {
        QPushButton* accept = frame.addButton(QStringLiteral("Summe als Menge übernehmen"), QStringLiteral("qty.save"),
                                              QStringLiteral("filled"), QStringLiteral("check"));
        connect(accept, &QPushButton::clicked, self, &LvQuantityDialog::save);
    }
    self->m_snack = new ZarnSnackBar(frame.dialog);
    self->m_snack->setObjectName(QStringLiteral("qty.snack"));

    // makeLine only builds the rows; the relayout below places them, once for the whole list.
    for (const ZarnRow& line : storedLines)
        self->m_lines.append(self->makeLine(line.text(QStringLiteral("label")), line.text(QStringLiteral("formula"))));
    // A position without stored lines starts with one empty line, in read-only mode too.
    if (self->m_lines.isEmpty())
        self->m_lines.append(self->makeLine({}, {}));
    self->relayout();
    frame.dialog->resize(720, 440);
    frame.open();
    return self;
}

// With the dialog as QObject parent, this object lives no longer than the dialog, so m_dialog can
// be a plain pointer.
LvQuantityDialog::LvQuantityDialog(QDialog* dialog, ZarnRow row, bool readOnly, Save save,
                                   std::function<void(double)> accepted)
    : QObject(dialog), m_dialog(dialog), m_row(std::move(row)), m_readOnly(readOnly), m_save(std::move(save)),
      m_accepted(std::move(accepted))
{
}

// Builds the widgets of one line and connects them, but neither adds the line to m_lines nor
// places its row; the caller does the first and relayout the second. In read-only mode `remove`
// stays null.
LvQuantityDialog::Line LvQuantityDialog::makeLine(const QString& label, const QString& formula)
{
    Line line;
    line.row = new QWidget;
    auto* layout = new QHBoxLayout(line.row);
    layout->setContentsMargins(0, 0, 0, 0);
    line.number = mutedLabel({});
    line.number->setFixedWidth(numberWidth);
    line.label = new QLineEdit(label);
    line.label->setPlaceholderText(QStringLiteral("z. B. Wand Achse A"));
    line.label->setReadOnly(m_readOnly);
    line.formula = new QLineEdit(formula);
    line.formula->setPlaceholderText(QStringLiteral("4,5 x 2,8"));
    line.formula->setReadOnly(m_readOnly);
    line.error = new QLabel(QStringLiteral("Rechenansatz prüfen"));
    line.error->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().danger)));
    auto* formulaColumn = new QVBoxLayout;
    formulaColumn->setSpacing(2);
    formulaColumn->addWidget(line.formula);
    formulaColumn->addWidget(line.error);
    line.result = new QLabel;
    line.result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line.result->setFixedWidth(resultWidth);
    line.result->setFont(zarnFont(zarnText().bodyMedium.size, 500));
    layout->addWidget(line.number, 0, Qt::AlignTop);
    layout->addWidget(line.label, 2, Qt::AlignTop);
    layout->addLayout(formulaColumn, 3);
    layout->addWidget(line.result, 0, Qt::AlignTop);
    if (!m_readOnly) {
        line.remove = new QToolButton;
        line.remove->setIcon(ZarnIcons::icon(QStringLiteral("close"), 16, zarn().textMuted.toQColor()));
        line.remove->setToolTip(QStringLiteral("Zeile löschen"));
        line.remove->setAutoRaise(true);
        line.remove->setFixedWidth(removeWidth);
        layout->addWidget(line.remove, 0, Qt::AlignTop);
        QWidget* key = line.row;
        connect(line.remove, &QToolButton::clicked, this, [this, key] {
            for (int i = 0; i < m_lines.size(); ++i)
                if (m_lines[i].row == key) {
                    removeLine(i);
                    // The loop must end here, since removeLine has just changed the list it walks
                    // through.
                    return;
                }
        });
        connect(line.formula, &QLineEdit::returnPressed, this, [this, key] {
            for (int i = 0; i < m_lines.size(); ++i)
                if (m_lines[i].row == key) {
                    addLine(i);
                    return;
                }
        });
    }
    // Connected after the field got its text, so building a line doesn't trigger a refresh. Label
    // edits need none, as no result depends on them.
    connect(line.formula, &QLineEdit::textChanged, this, &LvQuantityDialog::refresh);
    return line;
}

void LvQuantityDialog::addLine(std::optional<int> after)
{
    if (m_readOnly)
        return;
    // With three lines, `after` 0 gives place 1 and no `after` gives 3. Values out of range are
    // clamped: 9 gives 3 and −5 gives 0.
    const int at = after ? std::clamp(*after + 1, 0, int(m_lines.size())) : int(m_lines.size());
    m_lines.insert(at, makeLine({}, {}));
    relayout();
    QLineEdit* field = m_lines[at].formula;
    // The focus is set from the event loop, after the current event has been handled. Passing the
    // field as context drops the call if the field is destroyed before that.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

void LvQuantityDialog::removeLine(int index)
{
    if (m_readOnly || index < 0 || index >= m_lines.size())
        return;
    // The call can come from the clicked signal of this row's own button, so the row is deleted
    // later and not while its signal is still being handled.
    m_lines.takeAt(index).row->deleteLater();
    if (m_lines.isEmpty())
        m_lines.append(makeLine({}, {}));
    relayout();
}

// Has to run after each change of m_lines, as numbers, object names and the sum depend on it.
void LvQuantityDialog::relayout()
{
    // The rows in the order of the lines, above the closing stretch; names follow the index.
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        m_linesLayout->removeWidget(line.row);
        m_linesLayout->insertWidget(i, line.row);
        line.number->setText(QString::number(i + 1));
        line.label->setObjectName(QStringLiteral("qty.label.%1").arg(i));
        line.formula->setObjectName(QStringLiteral("qty.formula.%1").arg(i));
    }
    refresh();
}

// The outer trim removes the space left over when the position has no unit: "12,6" with "m" gives
// "12,6 m", without a unit just "12,6".
QString LvQuantityDialog::withUnit(const QString& number) const
{
    return (number + QLatin1Char(' ') + m_row.text(QStringLiteral("unit")).trimmed()).trimmed();
}

// Evaluates all lines on each change, since the sum needs every formula and not only the edited
// one.
void LvQuantityDialog::refresh()
{
    QList<LvTakeoff::Line> lines;
    for (const Line& line : std::as_const(m_lines)) {
        const std::optional<double> value = LvTakeoff::value(line.formula->text());
        line.result->setText(value ? withUnit(LvEditorRules::qtyText(*value)) : QString());
        // Only values below zero get the danger colour, such as −2.1 for a deduction; zero and a
        // missing value keep the normal text colour.
        line.result->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(value && *value < 0 ? zarn().danger : zarn().text)));
        line.error->setVisible(LvTakeoff::broken(line.formula->text()));
        lines.append({line.label->text(), line.formula->text()});
    }
    m_sum->setText(withUnit(LvEditorRules::qtyText(LvTakeoff::sum(lines))));
}

// Checks all lines before anything is handed on, so one broken formula keeps the whole set from
// being saved. m_saving blocks a second save while the first is still running.
void LvQuantityDialog::save()
{
    if (m_readOnly || m_saving)
        return;
    QList<LvQuantityLine> records;
    bool broken = false;
    for (const Line& line : std::as_const(m_lines)) {
        broken = broken || LvTakeoff::broken(line.formula->text());
        records.append({line.label->text(), line.formula->text(), LvTakeoff::value(line.formula->text())});
    }
    if (broken) {
        m_snack->showText(brokenMessage, 4000);
        return;
    }
    // Read before the save starts, as the fallback for lines that give no quantity.
    const std::optional<double> before = m_row.optReal(QStringLiteral("quantity"));
    // The answer may arrive after the dialog was closed and deleted. The guarded pointers are null
    // then, and the callback returns without touching either object.
    QPointer<QDialog> dialog = m_dialog;
    QPointer<LvQuantityDialog> self = this;
    // Set before the call, because the callback may run inside it and clear the flag; setting it
    // afterwards would leave saving blocked.
    m_saving = true;
    const bool started = m_save && m_save(records, [self, dialog, before](bool stored, std::optional<double> quantity) {
                             if (!self || !dialog)
                                 return;
                             // Cleared before the result is looked at, so the user can try again
                             // after a failed save.
                             self->m_saving = false;
                             // A failed save has been reported; the dialog stays with what was typed.
                             if (!stored)
                                 return;
                             // Without a new quantity the old one is passed on: 12.5 stays 12.5,
                             // and a position that had none gets 0.
                             const double value = quantity ? *quantity : before.value_or(0.0);
                             if (self->m_accepted)
                                 self->m_accepted(value);
                             dialog->accept();
                         });
    // Nothing was started, so no callback is expected to clear the flag. This also covers an empty
    // m_save.
    if (!started)
        m_saving = false;
}

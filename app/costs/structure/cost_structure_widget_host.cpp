/*
 * Builds the page's dialogs and reports what the user decides through callbacks, not return
 * values. The price and fixing dialogs share one pattern: the confirm button reads the fields,
 * closes the dialog and then answers, while any rejection answers with none. Both paths hold
 * copies of one OnceAnswer, so the caller hears back a single time. The snapshot list has no final
 * answer; each of its rows can start a tender, and the outcome decides whether the dialog closes
 * or the button becomes usable again.
 */
#include "costs/structure/cost_structure_widget_host.h"

#include "core/ava/cost_structure_rules.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace {

// The first and last day offered by the date picker of the price dialog.
const QDate firstDay(2000, 1, 1);
const QDate lastDay(2100, 1, 1);

// Starts from the label's own font, so family and size stay as the widget has them and only the
// weight changes.
QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// The fixed height is two text lines plus 18 for frame and margins: a line spacing of 16 gives 50.
// Longer text scrolls inside. Tab moves on to the next field instead of being typed into the note.
QPlainTextEdit* twoLines(const QString& name, const QString& text, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setObjectName(name);
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 2 + 18);
    return edit;
}

// Calls the answer once: with the confirmed value, or with none when the dialog closes otherwise.
template <typename Value> class OnceAnswer {
public:
    explicit OnceAnswer(std::function<void(std::optional<Value>)> answer)
        : m_answer(std::make_shared<std::function<void(std::optional<Value>)>>(std::move(answer)))
    {
    }
    // Const, because the lambdas that hold a copy are not mutable; the state that changes lies
    // behind the shared pointer.
    void operator()(std::optional<Value> value) const
    {
        // The stored function is taken out before it runs, so a second call, even one made from
        // within the answer, finds nothing to do. An answer that was empty from the start is
        // skipped as well.
        if (*m_answer)
            std::exchange(*m_answer, nullptr)(std::move(value));
    }

private:
    // Shared by all copies. With a function of its own in each lambda, saving and rejecting could
    // both answer.
    std::shared_ptr<std::function<void(std::optional<Value>)>> m_answer;
};

} // namespace

// Without a snack function the message is dropped silently.
void CostStructureWidgetHost::snack(const QString& text, int milliseconds)
{
    if (m_snack)
        m_snack(text, milliseconds);
}

// Fills the fields from the defaults and hands them back as typed text; of the fields, only the
// unit price is checked before the dialog closes. The lambdas use the dialog's widgets by pointer,
// which holds because these widgets are children of the dialog that also bounds the connections.
void CostStructureWidgetHost::editPrice(const ZarnRow& row, const CostPriceInput& defaults,
                                        std::function<void(std::optional<CostPriceInput>)> answer)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        m_parent, QStringLiteral("calc.priceDialog"), QStringLiteral("request_quote"), zarn().accent.toQColor(),
        QStringLiteral("Preis speichern · ") + row.text(QStringLiteral("zarn_id")), 520);
    QDialog* dialog = frame.dialog;
    frame.content->addWidget(boldLabel(row.text(QStringLiteral("name")), dialog));
    auto* form = new QFormLayout;
    form->setSpacing(8);
    auto* type = new QComboBox(dialog);
    type->setObjectName(QStringLiteral("calc.priceDialog.type"));
    // The left code is stored as item data and is what the answer carries; the right text is only
    // displayed. Changing a label is therefore harmless to stored values, changing a code is not.
    const std::pair<const char*, const char*> types[] = {{"estimate", "Kalkulation"},
                                                         {"offer", "Angebot"},
                                                         {"contract", "Auftrag / Vergabe"},
                                                         {"actual", "Ist / Abrechnung"}};
    for (const auto& [code, text] : types)
        type->addItem(QString::fromUtf8(text), QString::fromLatin1(code));
    // findData gives -1 for an unknown price type, which would leave the box without a choice; the
    // lower bound selects the first entry, "estimate", instead.
    type->setCurrentIndex(std::max(0, type->findData(defaults.priceType)));

    // The price date: a button with the chosen day; a picked day replaces it at local midnight.
    auto day = std::make_shared<ZarnDateTime>(defaults.priceDate);
    // Created without text; showDay fills it now and again after each pick.
    QPushButton* date = ZarnForm::button(QStringLiteral("calc.priceDialog.date"), QString(), QStringLiteral("outlined"),
                                         QStringLiteral("calendar_today"), dialog);
    // Shows the local day, which can differ from the UTC one: 23:30 UTC on 3 May appears as 04.05.
    // in a zone two hours ahead. The day is held through a shared pointer, so this lambda, the
    // picker and the save button see the same value.
    const auto showDay = [date, day] { date->setText(day->toLocal().date().toString(QStringLiteral("dd.MM.yyyy"))); };
    showDay();
    QObject::connect(date, &QPushButton::clicked, dialog, [dialog, day, showDay] {
        const std::optional<QDate> picked = ZarnDatePickers::instance()->pickDate(
            {dialog, QStringLiteral("Preisdatum"), day->toLocal().date(), firstDay, lastDay});
        // Cancelling the picker keeps the previous value, including its time of day.
        if (!picked)
            return;
        *day = ZarnDateTime::local(picked->year(), picked->month(), picked->day());
        showDay();
    });
    QLineEdit* supplier =
        ZarnForm::lineField(QStringLiteral("calc.priceDialog.supplier"), defaults.supplier, {}, dialog);
    QLineEdit* quantity =
        ZarnForm::lineField(QStringLiteral("calc.priceDialog.quantity"), defaults.quantity, {}, dialog);
    // Only a hint for on-screen keyboards, not a check of what is typed.
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QLineEdit* unit = ZarnForm::lineField(QStringLiteral("calc.priceDialog.unit"), defaults.unit, {}, dialog);
    QLineEdit* unitPrice =
        ZarnForm::lineField(QStringLiteral("calc.priceDialog.unitPrice"), defaults.unitPrice, {}, dialog);
    unitPrice->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QPlainTextEdit* note = twoLines(QStringLiteral("calc.priceDialog.note"), defaults.note, dialog);
    form->addRow(QStringLiteral("Preisart"), type);
    form->addRow(QStringLiteral("Preisdatum"), date);
    form->addRow(QStringLiteral("Firma / Anbieter"), supplier);
    form->addRow(QStringLiteral("Menge"), quantity);
    form->addRow(QStringLiteral("Einheit (z. B. m², m, Stk.)"), unit);
    form->addRow(QStringLiteral("Einheitspreis ") + ZarnFormat::currency(), unitPrice);
    form->addRow(QStringLiteral("Notiz / Ausführung / Qualität"), note);
    frame.content->addLayout(form);
    frame.addText(QStringLiteral("Dieser Preis wird dauerhaft an der ZARNOVA-ID gespeichert und kann in späteren "
                                 "Projekten wiederverwendet werden."),
                  QStringLiteral("calc.priceDialog.hint"), QStringLiteral("color: #6B7985"));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("calc.priceDialog.cancel"), QStringLiteral("text"));
    QPushButton* save = frame.addButton(QStringLiteral("Preis speichern"), QStringLiteral("calc.priceDialog.save"),
                                        QStringLiteral("filled"));
    // Takes over the answer, so the parameter must not be used below this point.
    const OnceAnswer<CostPriceInput> once(std::move(answer));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Cancel, Escape and closing the window all arrive here, because QDialog turns each of them
    // into a rejection.
    QObject::connect(dialog, &QDialog::rejected, dialog, [once] { once(std::nullopt); });
    // Captures by copy, since the lambda runs after this function has returned and its locals are
    // gone. The copies of the day and of the answer still point to the shared state.
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        // What was typed stays while the unit price cannot be read.
        if (!CostStructureRules::readNumber(unitPrice->text())) {
            frame.showError(QStringLiteral("Bitte einen gültigen Einheitspreis eingeben."));
            unitPrice->setFocus();
            return;
        }
        // Quantity and prices stay text here; turning them into numbers is left to whoever
        // receives the input.
        CostPriceInput input;
        input.priceType = type->currentData().toString();
        input.priceDate = *day;
        input.supplier = supplier->text();
        input.quantity = quantity->text();
        input.unit = unit->text();
        input.unitPrice = unitPrice->text();
        input.note = note->toPlainText();
        // Closing comes first, so whatever the answer shows next does not appear behind this
        // dialog. accept does not emit rejected, so the answer is still unused when it is called;
        // the input was filled beforehand and no longer depends on the widgets.
        dialog->accept();
        once(input);
    });
    frame.open();
}

// The answer distinguishes two kinds of nothing: an empty string means confirmed without a note,
// none means not confirmed. The code, for example "K02", only labels the title and the button, and
// the count is only displayed; neither is part of the answer.
void CostStructureWidgetHost::confirmFixing(const QString& code, qint64 count,
                                            std::function<void(std::optional<QString>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(m_parent, QStringLiteral("calc.fixDialog"), QStringLiteral("lock"),
                              zarn().accent.toQColor(), code + QStringLiteral(" festschreiben"), 480);
    QDialog* dialog = frame.dialog;
    frame.addText(QStringLiteral("Der aktuelle Kalkulationsstand wird als unveränderbare Momentaufnahme gespeichert. "
                                 "Spätere Änderungen erzeugen K02, K03 usw."),
                  QStringLiteral("calc.fixDialog.text"));
    QLabel* counted =
        boldLabel(QString::number(count) + QStringLiteral(" Kalkulationswerte werden übernommen."), dialog);
    counted->setObjectName(QStringLiteral("calc.fixDialog.count"));
    frame.content->addWidget(counted);
    QPlainTextEdit* note = twoLines(QStringLiteral("calc.fixDialog.note"), QString(), dialog);
    note->setPlaceholderText(QStringLiteral("Notiz zum Stand (optional)"));
    frame.content->addWidget(note);
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("calc.fixDialog.cancel"), QStringLiteral("text"));
    QPushButton* fix = frame.addButton(code + QStringLiteral(" festschreiben"), QStringLiteral("calc.fixDialog.fix"),
                                       QStringLiteral("filled"), QStringLiteral("lock"));
    const OnceAnswer<QString> once(std::move(answer));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::rejected, dialog, [once] { once(std::nullopt); });
    QObject::connect(fix, &QPushButton::clicked, dialog, [dialog, note, once] {
        // Read before accept, so the text is in hand before the dialog starts to close.
        const QString text = note->toPlainText();
        dialog->accept();
        once(text);
    });
    frame.open();
}

// Lists the snapshots in the order given, one row each with a button that passes the snapshot's id
// to toAva. The rows are read only while the list is built; the lambdas keep copies of the id and
// of the callback, so the caller's list need not outlive this call.
void CostStructureWidgetHost::showSnapshots(const ZarnRows& snapshots, ToAva toAva)
{
    // On the heap because open returns at once and the dialog must live on; a local object would
    // be destroyed while still on screen.
    auto* dialog = new QDialog(m_parent);
    dialog->setObjectName(QStringLiteral("calc.snapshotDialog"));
    // Frees the dialog together with its rows and buttons once it closes, which is why the
    // callback further down needs a guard.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Kalkulationsstände"));
    dialog->resize(700, 380);
    const ZarnThemeTokens& t = zarn();
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 16, 20, 14);
    QLabel* title = boldLabel(QStringLiteral("Kalkulationsstände"), dialog);
    // Replaces the font boldLabel has just set, so the weight here comes from the title style.
    title->setFont(zarnFont(zarnText().titleLarge));
    column->addWidget(title);
    if (snapshots.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Noch kein Kalkulationsstand festgeschrieben."), dialog);
        none->setObjectName(QStringLiteral("calc.snapshotDialog.none"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
    } else {
        auto* scroll = new QScrollArea(dialog);
        // Lets the list follow the width of the scroll area instead of keeping its own preferred
        // size.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < snapshots.size(); ++i) {
            const ZarnRow& snapshot = snapshots.at(i);
            // Lines go between rows only: three snapshots get two.
            if (i > 0) {
                auto* line = new QFrame(list);
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background: %1;").arg(css(t.border)));
                rows->addWidget(line);
            }
            auto* row = new QHBoxLayout;
            row->setSpacing(12);
            const QString code = snapshot.text(QStringLiteral("revision_code"));
            // A snapshot without a revision code still gets a badge, with a plain "K".
            auto* badge = new QLabel(code.isEmpty() ? QStringLiteral("K") : code, list);
            // A square of 40 with the corner radius of 20 below makes a circle; change both
            // together.
            badge->setFixedSize(40, 40);
            badge->setAlignment(Qt::AlignCenter);
            badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 20px; font-weight: 700;")
                                     .arg(css(t.accentSoft), css(t.accent)));
            row->addWidget(badge);
            auto* texts = new QVBoxLayout;
            texts->addWidget(boldLabel(snapshot.text(QStringLiteral("title")), list));
            const QString note = snapshot.text(QStringLiteral("note"));
            // Reads as the day, then "festgeschrieben", then the note. Without a note its
            // separator is left out too, so the line does not end in a stray dot.
            auto* when = new QLabel(CostStructureRules::localDay(snapshot.text(QStringLiteral("fixed_at"))) +
                                        QStringLiteral(" · festgeschrieben") +
                                        (note.isEmpty() ? QString() : QStringLiteral(" · ") + note),
                                    list);
            when->setForegroundRole(QPalette::PlaceholderText);
            texts->addWidget(when);
            row->addLayout(texts, 1);
            row->addWidget(boldLabel(ZarnFormat::money(snapshot.real(QStringLiteral("total_amount"))), list));
            const QString id = snapshot.text(QStringLiteral("id"));
            auto* ava = new QPushButton(ZarnIcons::icon(QStringLiteral("send"), 18, t.accent.toQColor()),
                                        QStringLiteral("An AVA"), list);
            // The id keeps the name distinct for each snapshot, so a single row's button can be
            // found.
            ava->setObjectName(QStringLiteral("calc.snapshotDialog.toAva.") + id);
            // Push buttons in a QDialog are auto-default otherwise, and Enter could then start a
            // tender unintentionally.
            ava->setAutoDefault(false);
            ava->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; }")
                                   .arg(css(t.accentSoft), css(t.accent)));
            // Disabled while its tender is created; the dialog closes once it is there.
            QObject::connect(ava, &QPushButton::clicked, dialog, [toAva, id, ava, guard = QPointer<QDialog>(dialog)] {
                // Disabled before the call, not after it: if toAva answers immediately with a
                // failure, the button must end up enabled.
                ava->setEnabled(false);
                toAva(id, [guard, ava](bool created) {
                    // The user may close the dialog while the tender is being created. The button
                    // is a child of the dialog, so this one check covers both pointers.
                    if (!guard)
                        return;
                    // Success closes the list; a failure keeps it open and lets the user try the
                    // same snapshot again.
                    if (created)
                        guard->accept();
                    else
                        ava->setEnabled(true);
                });
            });
            row->addWidget(ava);
            rows->addLayout(row);
        }
        // Takes up the spare height, so a few rows stay at the top instead of spreading over the
        // area.
        rows->addStretch(1);
        // Set only after the list has its layout and rows, since a scroll area expects the layout
        // to be in place by then.
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    QPushButton* close = ZarnForm::button(QStringLiteral("calc.snapshotDialog.close"), QStringLiteral("Schließen"),
                                          QStringLiteral("text"), QString(), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignRight);
    // Blocks input to the parent window but returns immediately, so the caller continues while the
    // list is on screen.
    dialog->open();
}

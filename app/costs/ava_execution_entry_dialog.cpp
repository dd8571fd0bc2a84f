/*
 * Builds and opens the window-modal form for a new change, daywork or invoice entry and reports
 * the result through a callback. Text fields are read from their widgets on saving, while dates,
 * document path and cost position live in a shared working record that the button handlers write
 * and the save handler reads. Saving first runs a check; if that refuses, the dialog stays open
 * with the input intact. On success the handler fills a second shared slot before it accepts the
 * dialog, so after a cancel that slot is still empty when the answer is given.
 */
#include "costs/ava_execution_entry_dialog.h"

#include "core/ava/ava_page_rules.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString dialogName = QStringLiteral("executionEntry");

// Gives the object name of one part of the dialog: part("amount") is "executionEntry.amount". The
// style sheet of the document box spells this prefix out, so a new prefix has to be changed there
// too.
QString part(const QString& name)
{
    return dialogName + QLatin1Char('.') + name;
}

// The working values while the dialog is open.
struct Working {
    // The invoice date has a value from the start, so it is no optional. The other three stay
    // unset until the user picks something, and that is how the save handler tells "not chosen"
    // apart.
    ZarnDateTime invoiceDate = ZarnClock::nowLocal();
    std::optional<ZarnDateTime> dueDate;
    std::optional<QString> documentPath;
    std::optional<ZarnRow> costItem;
};

QString dayText(const std::optional<ZarnDateTime>& value)
{
    // The label rule takes ISO 8601 text, hence the detour over toIso8601(); an unset day gets the
    // fixed wording instead.
    return value ? AvaPageRules::executionDateLabel(value->toIso8601()) : QStringLiteral("Nicht festgelegt");
}

QString tileStyle()
{
    // The colours are read when this is called, so a tile keeps the ones of the moment it was
    // built.
    return QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border: 1px solid %1; "
                          "border-radius: 8px; background: transparent; color: %2; font-weight: 400; } "
                          "QPushButton:hover { background: %3; }")
        .arg(css(zarn().border), css(zarn().text), css(zarn().surfaceAlt));
}

// A date tile: the title over the date; a click opens the picker of 2000 to 2100 on the tile's
// day (`start` when it has none), and a picked day (its local midnight) replaces it.
QPushButton* dateTile(QWidget* parent, const QString& name, const QString& title, const QString& icon,
                      std::function<std::optional<ZarnDateTime>()> read, std::function<ZarnDateTime()> start,
                      std::function<void(const ZarnDateTime&)> write)
{
    auto* tile = new QPushButton(parent);
    tile->setObjectName(name);
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setIcon(ZarnIcons::icon(icon, 18, zarn().accent.toQColor()));
    tile->setStyleSheet(tileStyle());
    // Asks `read` anew at each call, so the same closure sets the first text and refreshes it
    // after a pick.
    const auto show = [tile, title, read] { tile->setText(title + QLatin1Char('\n') + dayText(read())); };
    show();
    QObject::connect(tile, &QPushButton::clicked, tile, [tile, show, read, start, write] {
        // The picker hands its result back as a return value, so the dialog and this tile can be
        // gone by the time it returns. The guard is tested before `write` and `show` touch
        // anything.
        const QPointer<QPushButton> alive(tile);
        const std::optional<ZarnDateTime> current = read();
        // With no day of its own the tile opens on `start`. For example, with an invoice date of
        // 14 March 2026 and no due date, the due date picker opens on 14 March 2026.
        const QDate initial = (current ? *current : start()).toLocal().toQDateTime().date();
        const std::optional<QDate> day = ZarnDatePickers::instance()->pickDate(
            {tile->window(), QString(), initial, QDate(2000, 1, 1), QDate(2100, 1, 1)});
        // A dismissed picker leaves the stored day and the tile's text as they were.
        if (!day || !alive)
            return;
        write(ZarnDateTime::local(day->year(), day->month(), day->day()));
        show();
    });
    return tile;
}

// Two labels over each other inside a button, which takes the clicks.
QLabel* tileText(QVBoxLayout* column, const QString& name, int px, int weight, const ZarnColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Without this the label would swallow the click and the button beneath it would not react.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
                             .arg(px)
                             .arg(weight)
                             .arg(css(colour)));
    column->addWidget(label);
    return label;
}

} // namespace

namespace ExecutionEntryDialog {

void ask(QWidget* parent, const ExecutionEntryRequest& request, FileChooser chooseFile,
         std::function<void(std::optional<ExecutionEntryInput>)> answer)
{
    // Decides whether the invoice number, the date tiles and the document box are built at all;
    // the other kinds go straight from the amount to the cost position.
    const bool invoice = request.kind == u"invoice";
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, dialogName, QStringLiteral("add"), zarn().accent.toQColor(),
                              AvaPageRules::executionEntryDialogTitle(request.kind), 560);
    QDialog* dialog = frame.dialog;
    // Held by shared pointer because the handlers run after this function has returned; each
    // closure that captures it keeps it alive.
    auto working = std::make_shared<Working>();

    QStringList contractLabels;
    for (const ZarnRow& contract : request.contracts)
        contractLabels << contract.text(QStringLiteral("contract_code")) + QStringLiteral(" · ") +
                              contract.text(QStringLiteral("bidder_name"));
    // Index 0 preselects the first contract in the given order. With no contracts the index is -1,
    // nothing is selected, and the contract id read on saving is an empty string.
    QComboBox* contract = ZarnForm::choiceField(part(QStringLiteral("contract")), contractLabels,
                                                request.contracts.isEmpty() ? -1 : 0, dialog);
    // The labels were added in the same order as the contracts, so index i means the same contract
    // in both. The id travels as item data because the label is only for display.
    for (int i = 0; i < request.contracts.size(); ++i)
        contract->setItemData(i, request.contracts[i].text(QStringLiteral("id")));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Auftrag"), contract, dialog));

    QLineEdit* title = ZarnForm::lineField(part(QStringLiteral("titleField")), {}, {}, dialog);
    frame.content->addWidget(ZarnForm::labelled(AvaPageRules::executionEntryTitleLabel(request.kind), title, dialog));
    QLineEdit* amount = ZarnForm::lineField(part(QStringLiteral("amount")), {}, {}, dialog);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    frame.content->addWidget(ZarnForm::labelled(AvaPageRules::executionEntryAmountLabel(request.kind), amount, dialog));

    // Stays null for kinds without an invoice number; the save handler tests it before reading.
    QLineEdit* invoiceNo = nullptr;
    if (invoice) {
        invoiceNo =
            ZarnForm::lineField(part(QStringLiteral("invoiceNo")), {}, QStringLiteral("z. B. RE-2026-014"), dialog);
        frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Rechnungsnummer"), invoiceNo, dialog));
        QPushButton* invoiceDate = dateTile(
            dialog, part(QStringLiteral("invoiceDate")), QStringLiteral("Rechnungsdatum"),
            QStringLiteral("calendar_today"), [working] { return std::optional<ZarnDateTime>(working->invoiceDate); },
            [working] { return working->invoiceDate; },
            [working](const ZarnDateTime& day) { working->invoiceDate = day; });
        // Starts unset but borrows the invoice date as the picker's opening day. That value is
        // read on each click, so an invoice date changed in between is followed.
        QPushButton* dueDate = dateTile(
            dialog, part(QStringLiteral("dueDate")), QStringLiteral("Fällig am"), QStringLiteral("schedule"),
            [working] { return working->dueDate; }, [working] { return working->invoiceDate; },
            [working](const ZarnDateTime& day) { working->dueDate = day; });
        frame.content->addLayout(ZarnForm::formRow({{invoiceDate, 1}, {dueDate, 1}}));

        auto* box = new QFrame(dialog);
        box->setObjectName(part(QStringLiteral("document")));
        // The dot in the object name is escaped, since a style sheet would otherwise read it as
        // the start of a class selector. Selecting by name also keeps the border off the labels
        // inside, because QLabel is itself a QFrame.
        box->setStyleSheet(QStringLiteral("QFrame#executionEntry\\.document { border: 1px solid %1; border-radius: "
                                          "10px; }")
                               .arg(css(zarn().border)));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        auto* icon = new QLabel(box);
        icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("picture_as_pdf"), 22, zarn().accent.toQColor(),
                                          dialog->devicePixelRatioF()));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        tileText(texts, part(QStringLiteral("document.heading")), 13, 700, zarn().text, box)
            ->setText(QStringLiteral("Rechnungsdokument"));
        QLabel* name = tileText(texts, part(QStringLiteral("document.name")), 12, 400, zarn().textMuted, box);
        name->setText(QStringLiteral("PDF oder Bild zur Rechnung hinzufügen"));
        // The label gives up its own width wish, so a long file name cannot widen the dialog; it
        // takes what the row has left over.
        name->setMinimumWidth(0);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addLayout(texts, 1);
        QPushButton* choose =
            ZarnForm::button(part(QStringLiteral("document.choose")), QStringLiteral("Dokument hinzufügen"), "outlined",
                             QStringLiteral("attach_file"), box);
        row->addWidget(choose);
        frame.content->addWidget(box);
        QObject::connect(choose, &QPushButton::clicked, dialog, [dialog, working, name, choose, chooseFile] {
            if (!chooseFile)
                return;
            // The path may arrive after the dialog has closed. `name` and `choose` are children of
            // the dialog, so the guard on the dialog covers them as well. A cancelled choice or an
            // empty path keeps the document chosen before.
            chooseFile([alive = QPointer<QDialog>(dialog), working, name, choose](std::optional<QString> path) {
                if (!alive || !path || path->isEmpty())
                    return;
                working->documentPath = *path;
                const QString file = QFileInfo(*path).fileName();
                // Shortened to the label's present width, but to no less than 80 pixels: a label
                // 50 wide still gets text cut for 80. The tooltip carries the whole file name.
                name->setText(name->fontMetrics().elidedText(file, Qt::ElideRight, std::max(name->width(), 80)));
                name->setToolTip(file);
                choose->setText(QStringLiteral("Ändern"));
            });
        });
    }

    // A button with its own layout of labels instead of a button text, which allows two lines in
    // different fonts and a chevron at the right.
    auto* cost = new QPushButton(dialog);
    cost->setObjectName(part(QStringLiteral("costItem")));
    cost->setFlat(true);
    cost->setCursor(Qt::PointingHandCursor);
    cost->setStyleSheet(tileStyle());
    auto* costRow = new QHBoxLayout(cost);
    costRow->setContentsMargins(12, 8, 10, 8);
    auto* costTexts = new QVBoxLayout;
    costTexts->setSpacing(2);
    QLabel* costTitle = tileText(costTexts, part(QStringLiteral("costItem.title")), 13, 600, zarn().text, cost);
    QLabel* costSubtitle =
        tileText(costTexts, part(QStringLiteral("costItem.subtitle")), 12, 400, zarn().textMuted, cost);
    costRow->addLayout(costTexts, 1);
    auto* chevron = new QLabel(cost);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setPixmap(ZarnIcons::pixmap(QStringLiteral("chevron_right"), 20, zarn().textMuted.toQColor(),
                                         dialog->devicePixelRatioF()));
    costRow->addWidget(chevron);
    // Derives both lines from the working record alone, so it serves the empty state at the start
    // and the refresh after a pick.
    const auto showCost = [working, costTitle, costSubtitle] {
        if (working->costItem) {
            costTitle->setText(working->costItem->text(QStringLiteral("display_code")) + QStringLiteral(" · ") +
                               working->costItem->text(QStringLiteral("display_title")));
            costSubtitle->setText(working->costItem->text(QStringLiteral("zarn_id")));
        } else {
            costTitle->setText(QStringLiteral("ZARNOVA-Kostenposition zuordnen"));
            costSubtitle->setText(QStringLiteral("Pflichtfeld für Controlling"));
        }
    };
    showCost();
    // A QPushButton computes its size from its own text and icon, which are empty here, and not
    // from the layout inside it. The fixed minimum makes room for the two lines.
    cost->setMinimumHeight(56);
    frame.content->addWidget(cost);
    // The picker is copied out of `request`, which is only a reference and may no longer exist
    // when the click comes.
    QObject::connect(cost, &QPushButton::clicked, dialog, [dialog, working, showCost, frame, pick = request.pick] {
        if (!pick)
            return;
        pick([alive = QPointer<QDialog>(dialog), working, showCost, frame](std::optional<ZarnRow> row) {
            if (!alive || !row)
                return;
            working->costItem = std::move(row);
            showCost();
            // Replaces the message with an empty one, so a refusal over the missing cost position
            // does not stay after one has been chosen.
            frame.showError({});
        });
    });

    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), part(QStringLiteral("cancel")), "text");
    QPushButton* save = frame.addButton(QStringLiteral("Speichern"), part(QStringLiteral("save")), "filled");
    // Filled only by a successful save. Cancelling or dismissing the dialog leaves it empty, which
    // reaches `answer` as none.
    auto given = std::make_shared<std::optional<ExecutionEntryInput>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    // Runs the check first and returns on a refusal before anything is collected, so `given` is
    // either empty or complete.
    QObject::connect(save, &QPushButton::clicked, dialog,
                     [dialog, frame, working, given, contract, title, amount, invoiceNo] {
                         // What was typed stays while a check fails.
                         if (const std::optional<QString> refusal =
                                 AvaPageRules::executionEntryRefusal(working->costItem.has_value(), amount->text())) {
                             frame.showError(*refusal);
                             frame.fit();
                             return;
                         }
                         ExecutionEntryInput input;
                         input.contractId = contract->currentData().toString();
                         input.title = title->text();
                         input.amountText = amount->text();
                         input.invoiceNo = invoiceNo ? invoiceNo->text() : QString();
                         // Copied for each kind; for a change or daywork entry, which has no date
                         // tile, it is the moment the dialog was opened.
                         input.invoiceDate = working->invoiceDate;
                         input.dueDate = working->dueDate;
                         input.documentPath = working->documentPath;
                         // The dereference relies on the check above, which is told whether a cost
                         // position exists and refuses when there is none.
                         input.costItem = *working->costItem;
                         *given = std::move(input);
                         // Comes after `given` is filled, because accepting finishes the dialog
                         // and that triggers the answer.
                         dialog->accept();
                     });
    zarnAnswerWhenFinished(dialog, given, std::move(answer));
    frame.open();
    // The contract choice comes first in the form, but the title is where typing starts.
    title->setFocus();
}

} // namespace ExecutionEntryDialog

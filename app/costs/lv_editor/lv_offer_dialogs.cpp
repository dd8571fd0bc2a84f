/*
 * Builds two dialogs with a ZarnDialogFrame and hands each answer back as an optional. Both
 * functions work in the same order: make the frame, fill its content, add the cancel and confirm
 * buttons, connect them, run exec() and return a local result. Only the confirm handler writes
 * that result, so closing in another way leaves it empty. The handlers hold references to locals
 * of the running function, which therefore has to stay in exec() for as long as they can be
 * called.
 */
#include "costs/lv_editor/lv_offer_dialogs.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace LvOfferDialogs {

namespace {

// The content is 520 wide within the frame's margins.
constexpr int dialogWidth = 520 + 48;

// Reads the theme at each call, so a dialog takes the muted colour that is current when it is
// built.
QString mutedSmall()
{
    return QStringLiteral("color: %1; font-size: 11px;").arg(css(zarn().textMuted));
}

} // namespace

// The note and the attachments line appear only when the prompt has text for them; the prices line
// is added in any case.
std::optional<QString> bidder(QWidget* parent, const LvOfferPrompt& prompt)
{
    const ZarnThemeTokens& t = zarn();
    ZarnDialogFrame frame = ZarnDialogFrame::make(parent, QStringLiteral("lv.offer"), QStringLiteral("request_quote"),
                                                  t.accent.toQColor(), prompt.title, dialogWidth);
    frame.addText(prompt.pricesLine, QStringLiteral("lv.offer.prices"), QStringLiteral("color: %1;").arg(css(t.text)));
    if (!prompt.note.isEmpty())
        frame.addText(prompt.note, QStringLiteral("lv.offer.note"), mutedSmall());
    if (!prompt.attachmentsLine.isEmpty())
        frame.addText(prompt.attachmentsLine, QStringLiteral("lv.offer.attachments"),
                      QStringLiteral("color: %1;").arg(css(t.text)));
    QLineEdit* field = ZarnForm::lineField(QStringLiteral("lv.offer.bidder"), prompt.bidder, {}, frame.dialog);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Bieter (Firma)"), field, frame.dialog));
    // This is only a notice. Nothing here compares the name with existing offers, so replacing one
    // is left to whoever uses the returned name.
    frame.addText(QStringLiteral("Ein vorhandenes Angebot desselben Bieters wird überschrieben."),
                  QStringLiteral("lv.offer.hint"), mutedSmall());
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("lv.offer.cancel"), QStringLiteral("text"));
    QPushButton* apply =
        frame.addButton(QStringLiteral("Einlesen"), QStringLiteral("lv.offer.apply"), QStringLiteral("filled"));
    // An empty optional means cancelled, while an optional holding an empty string means confirmed
    // with a blank field. Callers have to tell the two apart.
    std::optional<QString> result;
    QObject::connect(cancel, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    QObject::connect(apply, &QPushButton::clicked, frame.dialog, [&result, field, &frame] {
        // The text is taken as typed, without trimming, and before accept() ends the dialog.
        result = field->text();
        frame.dialog->accept();
    });
    // Puts the cursor in the field, so that a prefilled bidder can be changed without a click
    // first.
    field->setFocus();
    frame.exec();
    return result;
}

// Shows one checkable button per candidate and keeps the pressed one in choice. The copy goes into
// the result only when the apply button is clicked.
std::optional<LvCopyChoice> copyFrom(QWidget* parent, const QList<LvCopyCandidate>& candidates)
{
    const ZarnThemeTokens& t = zarn();
    ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("lv.copy"), QStringLiteral("account_tree"), t.accent.toQColor(),
                              QStringLiteral("Struktur aus anderem LV übernehmen"), dialogWidth);
    auto* list = new QWidget(frame.dialog);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(6);
    auto* scroll = new QScrollArea(frame.dialog);
    scroll->setObjectName(QStringLiteral("lv.copy.list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A long list scrolls within 320 pixels instead of pushing the check boxes and buttons down.
    scroll->setMaximumHeight(320);
    // The scroll area takes ownership of the list. The list has its layout already, so buttons
    // added further down still appear.
    scroll->setWidget(list);
    frame.content->addWidget(scroll);

    // The entry handlers refer to choice and buttons, so both must outlive exec(). They run after
    // the loop has finished, when buttons holds all the entries.
    LvCopyChoice choice;
    QList<QPushButton*> buttons;
    auto* positions =
        new QCheckBox(QStringLiteral("Positionen mit übernehmen (sonst nur die Gliederung)"), frame.dialog);
    positions->setObjectName(QStringLiteral("lv.copy.positions"));
    auto* prices = new QCheckBox(QStringLiteral("Kalkulationspreise mit übernehmen"), frame.dialog);
    prices->setObjectName(QStringLiteral("lv.copy.prices"));
    // Prices can be ticked only while positions is ticked; the toggled connection below switches
    // this.
    prices->setEnabled(false);
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("lv.copy.cancel"), QStringLiteral("text"));
    QPushButton* apply =
        frame.addButton(QStringLiteral("Übernehmen"), QStringLiteral("lv.copy.apply"), QStringLiteral("filled"));
    // Stays disabled until an entry is clicked, so a confirmed choice has a tender id taken from a
    // candidate. With no candidates the dialog can only be cancelled.
    apply->setEnabled(false);
    const QString entryStyle =
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; text-align: left; } "
                       "QPushButton:hover { border-color: %3; } QPushButton:checked { background: %4; "
                       "border-color: %3; }")
            .arg(css(t.surface), css(t.border), css(t.accent), css(t.accentSoft));
    for (const LvCopyCandidate& candidate : candidates) {
        auto* button = new QPushButton(list);
        button->setObjectName(QStringLiteral("lv.copy.") + candidate.tenderId);
        // The button has no text of its own, since its labels are separate child widgets, so
        // assistive tools need the title here.
        button->setAccessibleName(candidate.title);
        button->setCheckable(true);
        // Push buttons in a QDialog are auto-default; without this, Enter on a focused entry would
        // press that entry.
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(entryStyle);
        auto* lines = new QVBoxLayout(button);
        lines->setContentsMargins(14, 8, 14, 8);
        lines->setSpacing(2);
        for (const auto& [value, style] :
             {std::pair{QStringLiteral("▤  ") + candidate.title,
                        QStringLiteral("color: %1; font-weight: 700;").arg(css(t.text))},
              std::pair{candidate.normLabel, QStringLiteral("color: %1;").arg(css(t.textMuted))}}) {
            auto* label = new QLabel(value, button);
            // A transparent background lets the button's own hover and checked colours show
            // through the labels.
            label->setStyleSheet(style + QStringLiteral(" background: transparent;"));
            // The labels let the mouse through, so a click on the text reaches the button.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(label);
        }
        // A push button takes its size hint from its own text and icon, not from a layout inside
        // it. The height is therefore set from the layout: 16 for the margins, 2 for the spacing,
        // plus both labels.
        button->setFixedHeight(lines->sizeHint().height());
        buttons << button;
        QObject::connect(button, &QPushButton::clicked, frame.dialog, [&choice, &buttons, button, apply, candidate] {
            choice.tenderId = candidate.tenderId;
            // Makes the entries exclusive. A second click on the chosen entry has just unchecked
            // it, and this loop checks it again. setChecked() does not emit clicked, so the
            // handler does not call itself.
            for (QPushButton* other : std::as_const(buttons))
                other->setChecked(other == button);
            apply->setEnabled(true);
        });
        entries->addWidget(button);
    }
    // Keeps a few entries together at the top of the list.
    entries->addStretch();
    frame.content->addWidget(positions);
    frame.content->addWidget(prices);
    // The prices box keeps its last value while it is disabled.
    QObject::connect(positions, &QCheckBox::toggled, prices, &QCheckBox::setEnabled);
    std::optional<LvCopyChoice> result;
    QObject::connect(cancel, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    QObject::connect(apply, &QPushButton::clicked, frame.dialog, [&] {
        // The flags are read at confirmation, not while they are toggled. Ticking both boxes and
        // then unticking positions gives positions false with prices true, so look at positions
        // first.
        choice.positions = positions->isChecked();
        choice.prices = prices->isChecked();
        result = choice;
        frame.dialog->accept();
    });
    frame.exec();
    return result;
}

} // namespace LvOfferDialogs

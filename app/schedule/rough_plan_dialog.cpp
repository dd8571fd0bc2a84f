/*
 * Builds a modal-style form in which every input writes to one RoughPlanForm and is followed by a
 * full repaint from it. The start button, the takt field and the building chips change the form,
 * then refresh() writes its start, chip states, preview, summary and create permission back to the
 * widgets. The form does the planning; the dialog keeps no second copy of the result. Closing the
 * dialog either way leaves the edits in the form, so a caller has to look at the dialog result
 * before using them.
 */
#include "schedule/rough_plan_dialog.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "schedule/schedule_date_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

RoughPlanDialog::RoughPlanDialog(RoughPlanForm form, QWidget* parent) : QDialog(parent), m_form(std::move(form))
{
    setObjectName(QStringLiteral("schedule.rough.dialog"));
    setWindowTitle(QStringLiteral("Grobplan aus Gewerken"));
    resize(640, 560);
    // The style sheets below take their colours from the theme as text during construction;
    // refresh() does not renew them.
    const ZarnThemeTokens& t = zarn();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addLayout(
        ZarnForm::dialogHead(ZarnIcons::pixmap(QStringLiteral("layers"), 24, t.accent.toQColor(), devicePixelRatioF()),
                             windowTitle(), this));

    auto* explanation = new QLabel(
        QStringLiteral("Vorbereitung → Rohbau → Gebäudehülle und Installationen → Ausbau → Übergabe, je Haus im Takt "
                       "versetzt. Die Dauern sind Richtwerte – bitte im Bauzeitenplan anpassen, „Neu berechnen“ "
                       "verschiebt die Nachfolger."));
    explanation->setWordWrap(true);
    explanation->setFont(zarnFont(11.5));
    explanation->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    column->addWidget(explanation);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_start = new ScheduleDateButton(QStringLiteral("Baubeginn"), this);
    m_start->setObjectName(QStringLiteral("schedule.rough.start"));
    // The start is read from the form at click time, so reopening the picker begins from the day
    // picked last. The choice comes back through pickStart().
    connect(m_start, &QPushButton::clicked, this, [this] {
        openSchedulePicker(m_start, {QDate(2000, 1, 1), m_form.start(), QDate(2100, 1, 1)},
                           [this](const QDate& day) { pickStart(day); });
    });
    m_takt = ZarnForm::lineField(QStringLiteral("schedule.rough.takt"), m_form.taktText, {}, this);
    // This only advises an input method which keys to offer. Other characters can still arrive,
    // and the form receives the text as typed.
    m_takt->setInputMethodHints(Qt::ImhDigitsOnly);
    // Connected after the field has its first text, so refresh() cannot run before the labels it
    // writes to exist.
    connect(m_takt, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_form.taktText = text;
        refresh();
    });
    row->addWidget(m_start, 1, Qt::AlignBottom);
    row->addWidget(ZarnForm::labelled(QStringLiteral("Takt je Haus (Arbeitstage)"), m_takt, this), 1);
    column->addLayout(row);

    // Without buildings there is no chip row, m_chips stays empty and the chip loop in refresh()
    // does nothing.
    if (!m_form.buildings().isEmpty()) {
        auto* chips = new QWidget(this);
        auto* flow = new ZarnFlowLayout(8, Qt::AlignLeft, chips);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString& building : m_form.buildings()) {
            auto* chip = new QToolButton(chips);
            chip->setObjectName(QStringLiteral("schedule.rough.building.") + building);
            chip->setText(building);
            chip->setCheckable(true);
            chip->setCursor(Qt::PointingHandCursor);
            // The name is captured by value because the loop reference is gone by the time of the
            // click.
            connect(chip, &QToolButton::clicked, this, [this, building] { toggleBuilding(building); });
            flow->addWidget(chip);
            m_chips.append(chip);
        }
        column->addWidget(chips);
    }

    auto* box = new QWidget;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 10, 12, 10);
    boxColumn->setSpacing(6);
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("schedule.rough.preview"));
    m_preview->setWordWrap(true);
    m_preview->setTextFormat(Qt::RichText);
    m_unplaced = new QLabel;
    m_unplaced->setObjectName(QStringLiteral("schedule.rough.unplaced"));
    m_unplaced->setWordWrap(true);
    m_unplaced->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    boxColumn->addWidget(m_preview);
    boxColumn->addWidget(m_unplaced);
    boxColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("schedule.rough.previewBox"));
    scroll->setWidget(box);
    // Lets the box follow the width of the scroll area, so the wrapping labels break there; longer
    // content scrolls once the height limit is reached.
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(220);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border: 1px solid %2; border-radius: 8px; }")
                              .arg(css(t.surfaceAlt), css(t.border)));
    column->addWidget(scroll, 1);

    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("schedule.rough.summary"));
    m_summary->setWordWrap(true);
    m_summary->setFont(zarnFont(12.5, 700));
    column->addWidget(m_summary);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = ZarnForm::button(QStringLiteral("schedule.rough.cancel"), QStringLiteral("Abbrechen"),
                                           QStringLiteral("text"), {}, this);
    m_create = ZarnForm::button(QStringLiteral("schedule.rough.create"), QStringLiteral("Grobplan anlegen"),
                                QStringLiteral("filled"), QStringLiteral("check"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    // Has to come last: it uses the widgets created above. The unplaced label also needs its
    // parent by then, since showing a parentless label would open it as a window.
    refresh();
}

void RoughPlanDialog::pickStart(const QDate& day)
{
    m_form.setStart(day);
    refresh();
}

void RoughPlanDialog::setTakt(const QString& text)
{
    // Goes through the field's textChanged signal, which updates the form and refreshes. Setting
    // the text already there emits nothing.
    m_takt->setText(text);
}

void RoughPlanDialog::toggleBuilding(const QString& building)
{
    m_form.toggle(building);
    refresh();
}

QString RoughPlanDialog::previewText() const
{
    // Built from the form as plain text, since the label holds escaped HTML. Phase "Rohbau" with
    // labels "Maurer" gives "Rohbau: Maurer", one line per phase.
    QStringList lines;
    for (const RoughPreviewLine& line : m_form.previewLines())
        lines.append(line.phase + QStringLiteral(": ") + line.labels);
    return lines.join(QLatin1Char('\n'));
}

QString RoughPlanDialog::summaryText() const
{
    return m_summary->text();
}

QString RoughPlanDialog::unplacedText() const
{
    return m_unplaced->text();
}

void RoughPlanDialog::refresh()
{
    m_start->setDay(m_form.start());
    for (QToolButton* chip : m_chips)
        chip->setChecked(m_form.isSelected(chip->text()));
    QStringList html;
    // Both parts are escaped because the label renders rich text; a less-than sign in a trade name
    // would otherwise be read as a tag.
    for (const RoughPreviewLine& line : m_form.previewLines())
        html.append(QStringLiteral("<b>%1: </b>%2").arg(line.phase.toHtmlEscaped(), line.labels.toHtmlEscaped()));
    m_preview->setText(html.join(QStringLiteral("<br>")));
    // Computed once and handed to both texts, so the unplaced note and the summary describe the
    // same result.
    const RoughScheduleResult preview = m_form.preview();
    m_unplaced->setText(m_form.unplacedText(preview));
    // Tests the text rather than the label's visibility; an empty note is hidden and takes no room
    // in the layout.
    m_unplaced->setVisible(!m_unplaced->text().isEmpty());
    m_summary->setText(m_form.summary(preview));
    m_create->setEnabled(m_form.canCreate());
}

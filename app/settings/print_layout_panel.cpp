/*
 * Edits the layout of printed reports on the left and shows a sample PDF made from it on the
 * right. Controls change a copy of m_layout and hand it to change(), which marks it unsaved, runs
 * the refreshers that push the layout back into the controls, and restarts the timer behind
 * buildSample(). open() reads either the shared layout or the company's own, as m_forCompany says,
 * while save() and reset() work on the store and then read back through open(). Typed text and hex
 * codes are left out of the refreshers; syncFields() fills them when the layout or the report is
 * replaced.
 */
#include "settings/print_layout_panel.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/reports/print_layout_sample.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "settings/scope_switch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString customisedMark = QStringLiteral("  ·  angepasst");
constexpr int layoutSettingsWidth = 470;
// One fixed width for the row labels, so the sliders, swatches and combo boxes beside them start
// at the same x.
constexpr int layoutLabelWidth = 130;

// Halves away from zero, as the sliders store their values.
double roundedHalfAway(double value)
{
    // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. The setters round
    // doubled values to reach half steps, so 9.6 gives round(19.2) / 2 = 9.5.
    return std::round(value);
}

// One decimal when the value has a fractional part, none otherwise.
QString sliderText(double value, const QString& unit)
{
    // The tolerance absorbs floating-point residue from low + position * step, so 10.0000000001
    // prints as "10" and not "10.0", while 9.5 keeps its decimal.
    const bool whole = std::abs(value - std::round(value)) < 1e-9;
    return QString::number(value, 'f', whole ? 0 : 1) + unit;
}

// The label has no parent yet; the layout it is added to hands it to the row's widget, which then
// owns it.
QLabel* layoutRowLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedWidth(layoutLabelWidth);
    label->setFont(zarnFont(12.5, 400));
    return label;
}

// A filled square of the colour with a thin border; a thick one marks the current preset.
class ColourSwatch : public QWidget {
public:
    ColourSwatch(int side, QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(side, side); }
    // The wrapping row of the presets sizes its items by their hints.
    QSize sizeHint() const override { return minimumSize(); }
    // Takes colour, border and ink together because the refreshers restyle a swatch after a
    // change. update() only requests a repaint, so setting many swatches in a row does not draw
    // each one at once.
    void set(QRgb colour, int border, const QColor& ink)
    {
        m_colour = colour;
        m_border = border;
        m_ink = ink;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its outline, so half of it would fall outside the widget and be cut
        // off. Moving the rectangle in by half the border keeps the whole stroke visible: 0.5 for
        // the thin border, 1 for the thick one.
        const double inset = m_border / 2.0;
        p.setPen(QPen(m_ink, m_border));
        p.setBrush(QColor::fromRgba(m_colour));
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 3, 3);
    }

private:
    QRgb m_colour = 0xFF000000;
    int m_border = 1;
    QColor m_ink;
};

// A preset swatch that can be pressed.
class PresetSwatch : public ColourSwatch {
public:
    // The callback must be set: it is called on release without a check, and calling an empty
    // std::function throws.
    PresetSwatch(std::function<void()> pressed) : ColourSwatch(16), m_pressed(std::move(pressed))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { m_pressed(); }

private:
    std::function<void()> m_pressed;
};

} // namespace

// Builds the controls first, then loads the company profile and only after that the layout.
// m_layouts is initialised from m_inputs, so m_inputs has to be declared before it in the class.
// The store comes from the inputs when given, otherwise from the data folder.
PrintLayoutPanel::PrintLayoutPanel(PrintLayoutPanelInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_layouts(m_inputs.store.value_or(TemplateStore::inDataFolder()))
{
    setObjectName(QStringLiteral("layout.panel"));
    const ZarnThemeTokens& t = zarn();
    m_debounce = new QTimer(this);
    // Single shot together with start() in schedulePreview() gives one sample per burst of edits:
    // each start() begins the interval anew, so a dragged slider triggers a build once it has
    // rested.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(previewDelayMs);
    connect(m_debounce, &QTimer::timeout, this, &PrintLayoutPanel::buildSample);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_scope = new ScopeSwitch(QStringLiteral("layout.scope"));
    connect(m_scope, &ScopeSwitch::chosen, this, &PrintLayoutPanel::chooseScope);
    column->addWidget(m_scope);

    m_ownLine = new QLabel;
    m_ownLine->setObjectName(QStringLiteral("layout.ownLine"));
    m_ownLine->setFont(zarnFont(12, 400));
    m_ownLine->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    m_ownLine->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_ownLine);
    column->addSpacing(10);

    auto* body = new QHBoxLayout;
    body->setSpacing(14);
    body->addWidget(buildSettings());
    body->addWidget(buildPreview(), 1);
    column->addLayout(body, 1);
    column->addSpacing(10);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_messageLabel = new QLabel;
    m_messageLabel->setObjectName(QStringLiteral("layout.message"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(zarnFont(12.5, 600));
    m_messageLabel->setStyleSheet(QStringLiteral("color: #237A35;"));
    actions->addWidget(m_messageLabel, 1);
    m_reset = ZarnForm::button(QStringLiteral("layout.reset"), QString(), QStringLiteral("text"), QString(), nullptr);
    connect(m_reset, &QPushButton::clicked, this, &PrintLayoutPanel::reset);
    actions->addWidget(m_reset);
    auto* sample = ZarnForm::button(QStringLiteral("layout.openSample"), QStringLiteral("Muster-PDF öffnen"),
                                    QStringLiteral("outlined"), QStringLiteral("picture_as_pdf"), nullptr);
    connect(sample, &QPushButton::clicked, this, &PrintLayoutPanel::openSample);
    actions->addWidget(sample);
    m_save = ZarnForm::button(QStringLiteral("layout.save"), QStringLiteral("Speichern"), QStringLiteral("filled"),
                              QStringLiteral("save"), nullptr);
    connect(m_save, &QPushButton::clicked, this, &PrintLayoutPanel::save);
    actions->addWidget(m_save);
    column->addLayout(actions);

    // Has to come after buildSettings() and the action row, since refresh() uses the scope switch,
    // the labels, the buttons and each registered refresher. It gives the controls a consistent
    // state while the profile is still being loaded.
    refresh();
    ZarnAsync::run(
        this, [] { return CompanyProfileRepository().load(); },
        [this](const CompanyProfile& profile) {
            // The profile goes in before open(), because the read ends in schedulePreview() and
            // the sample copies m_profile when it is built.
            m_profile = profile;
            open();
        },
        [this](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("Firmenprofil nicht geladen: ") + ErrorLog::describe(error));
            // A missing profile does not block the panel: the layout is read all the same and the
            // sample is built with an empty profile.
            m_profile = {};
            open();
        });
}

// Puts rows under an upper-case heading in a bordered frame. The rows arrive without a parent and
// belong to the frame once they are in its layout.
QWidget* PrintLayoutPanel::box(const QString& title, const QList<QWidget*>& rows)
{
    const ZarnThemeTokens& t = zarn();
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("layout.box"));
    // The dot in the object name is escaped, as a style sheet would otherwise read ".box" as a
    // class. The name is needed in the selector because QLabel derives from QFrame: a bare QFrame
    // rule would draw the border around the heading too.
    frame->setStyleSheet(QStringLiteral("QFrame#layout\\.box { background: %1; border: 1px solid %2; "
                                        "border-radius: 10px; }")
                             .arg(css(t.surface), css(t.border)));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    auto* heading = new QLabel(title.toUpper());
    QFont font = zarnFont(11, 800);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(font);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    layout->addWidget(heading);
    for (QWidget* row : rows)
        layout->addWidget(row);
    return frame;
}

// Builds a check box wired both ways: toggling calls handler with the new state, and the
// registered refresher sets the box from value(m_layout). The caller's id becomes the object name
// behind "layout.".
QWidget* PrintLayoutPanel::switchRow(const QString& id, const QString& title,
                                     std::function<bool(const PrintLayout&)> value, std::function<void(bool)> handler)
{
    auto* check = new QCheckBox(title);
    check->setObjectName(QStringLiteral("layout.") + id);
    check->setFont(zarnFont(12.5, 400));
    connect(check, &QCheckBox::toggled, this, [handler](bool on) { handler(on); });
    m_refreshers.append([this, check, value] {
        // Without the blocker setChecked() would emit toggled, and showing a layout just read
        // would pass through the handler into change() and count as an unsaved edit.
        const QSignalBlocker blocker(check);
        check->setChecked(value(m_layout));
    });
    return check;
}

// QSlider knows only integers, so the row maps positions 0 to steps onto low to high. The base
// size has 12 steps from 7 to 13, a step of 0.5, so position 5 gives 7 + 5 * 0.5 = 9.5. steps must
// not be zero and high must lie above low, since the refresher divides by the step.
QWidget* PrintLayoutPanel::sliderRow(const QString& id, const QString& label, int steps, double low, double high,
                                     const QString& unit, std::function<double(const PrintLayout&)> value,
                                     std::function<void(double)> handler)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(layoutRowLabel(label));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("layout.") + id);
    slider->setRange(0, steps);
    line->addWidget(slider, 1);
    auto* shown = new QLabel;
    shown->setObjectName(QStringLiteral("layout.") + id + QStringLiteral(".value"));
    shown->setFixedWidth(56);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setFont(zarnFont(12.5, 600));
    line->addWidget(shown);
    const double step = (high - low) / steps;
    connect(slider, &QSlider::valueChanged, this,
            [handler, low, step](int position) { handler(low + position * step); });
    m_refreshers.append([this, slider, shown, value, low, high, step, unit] {
        const double current = value(m_layout);
        const QSignalBlocker blocker(slider);
        // The slider takes the nearest position inside its range while the label shows the real
        // value. A base size of 8.7 gives (8.7 - 7) / 0.5 = 3.4, position 3, beside "8.7 pt"; a
        // logo height of 90 puts the slider at its end, 68, beside "90 pt". The blocker keeps this
        // rounding from being written back into the layout.
        slider->setValue(int(std::lround((std::clamp(current, low, high) - low) / step)));
        shown->setText(sliderText(current, unit));
    });
    return row;
}

// Offers two ways to a colour, a hex field and preset swatches, both ending in handler. The field
// is handed out through the reference so that syncFields() can fill it later; the refresher
// updates only the swatches, which leaves a half-typed code alone.
QWidget* PrintLayoutPanel::colorRow(const QString& id, const QString& label, QLineEdit*& field,
                                    std::function<QRgb(const PrintLayout&)> value, std::function<void(QRgb)> handler)
{
    const ZarnThemeTokens& t = zarn();
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(layoutRowLabel(label), 0, Qt::AlignVCenter);
    auto* swatch = new ColourSwatch(22);
    line->addWidget(swatch, 0, Qt::AlignVCenter);
    field = ZarnForm::lineField(QStringLiteral("layout.") + id, QString(), QStringLiteral("#RRGGBB"), nullptr);
    field->setFixedWidth(90);
    line->addWidget(field, 0, Qt::AlignVCenter);
    QLineEdit* edit = field;
    // textEdited fires for typing but not for setText(), so filling the field from code is no
    // edit. Text that does not parse leaves the layout at its last valid colour.
    connect(edit, &QLineEdit::textEdited, this, [handler](const QString& text) {
        if (const std::optional<QRgb> colour = PrintLayout::parseHex(text))
            handler(*colour);
    });
    QList<QWidget*> presets;
    QList<ColourSwatch*> swatches;
    for (int i = 0; i < colorPresets.size(); ++i) {
        const QRgb preset = colorPresets[i];
        auto* button = new PresetSwatch([edit, handler, preset] {
            // setText() does not raise textEdited, so the press has to call handler itself. The
            // field is written here because the refreshers do not touch it.
            edit->setText(PrintLayout::hex(preset));
            handler(preset);
        });
        button->setObjectName(QStringLiteral("layout.%1.preset.%2").arg(id).arg(i));
        presets.append(button);
        swatches.append(button);
    }
    line->addWidget(new ZarnWrapRow(presets, 4, false), 1, Qt::AlignVCenter);
    const QColor dark = t.text.toQColor();
    const QColor faint = t.border.toQColor();
    m_refreshers.append([this, swatch, swatches, value, dark, faint] {
        const QRgb current = value(m_layout);
        swatch->set(current, 1, dark);
        for (int i = 0; i < swatches.size(); ++i) {
            // The alpha byte is masked out, so 0xFF237A35 and 0x00237A35 count as the same preset.
            // The match gets a black border of 2, the others a faint one of 1.
            const bool same = (colorPresets[i] & 0xFFFFFFu) == (current & 0xFFFFFFu);
            swatches[i]->set(colorPresets[i], same ? 2 : 1, same ? QColor(Qt::black) : faint);
        }
    });
    return row;
}

// Builds the scrolling left column, one box per group of settings. Controls register a refresher
// as they are made, so a new control needs both an edit path into change() or changeReport() and a
// refresher, or a line in syncFields(), to follow a newly read layout.
QWidget* PrintLayoutPanel::buildSettings()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("layout.settings"));
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 8, 0);
    sections->setSpacing(12);
    // Turns a small setter into a handler for any value type: the result copies m_layout, applies
    // the setter to the copy and passes it to change(). m_layout is read at the time of the call,
    // so successive edits build on each other. The setter is captured by value because the
    // handlers outlive this method.
    auto edit = [this](auto apply) {
        return [this, apply](auto v) { change(m_layout.copyWith([&](PrintLayout& l) { apply(l, v); })); };
    };

    m_font = new QComboBox;
    m_font->setObjectName(QStringLiteral("layout.font"));
    for (const PrintFont& font : printFonts())
        m_font->addItem(font.label, font.key);
    // activated is emitted for a choice by the user, not for setCurrentIndex(), so the refresher
    // below cannot start an edit.
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        const QString key = m_font->itemData(index).toString();
        change(m_layout.copyWith([&](PrintLayout& l) { l.font = key; }));
    });
    m_refreshers.append([this] {
        const QSignalBlocker blocker(m_font);
        m_font->setCurrentIndex(m_font->findData(m_layout.font));
    });
    auto* fontRow = new QWidget;
    auto* fontLine = new QHBoxLayout(fontRow);
    fontLine->setContentsMargins(0, 0, 0, 0);
    fontLine->setSpacing(8);
    fontLine->addWidget(layoutRowLabel(QStringLiteral("Schrift")));
    fontLine->addWidget(m_font, 1);

    sections->addWidget(
        box(QStringLiteral("Farben und Schrift"),
            {colorRow(
                 QStringLiteral("primary"), QStringLiteral("Titel / Tabellen"), m_primaryHex,
                 [](const PrintLayout& l) { return l.primary; }, edit([](PrintLayout& l, QRgb c) { l.primary = c; })),
             colorRow(
                 QStringLiteral("accent"), QStringLiteral("Linie im Kopf"), m_accentHex,
                 [](const PrintLayout& l) { return l.accent; }, edit([](PrintLayout& l, QRgb c) { l.accent = c; })),
             fontRow,
             sliderRow(
                 QStringLiteral("baseSize"), QStringLiteral("Grundschrift"), 12, 7, 13, QStringLiteral(" pt"),
                 [](const PrintLayout& l) { return l.baseSize; },
                 edit([](PrintLayout& l, double v) { l.baseSize = roundedHalfAway(v * 2) / 2; }))}));

    sections->addWidget(box(
        QStringLiteral("Kopf"),
        {sliderRow(
             QStringLiteral("logoHeight"), QStringLiteral("Logo-Höhe"), 68, 12, 80, QStringLiteral(" pt"),
             [](const PrintLayout& l) { return l.logoHeight; },
             edit([](PrintLayout& l, double v) { l.logoHeight = roundedHalfAway(v); })),
         switchRow(
             QStringLiteral("logoRight"), QStringLiteral("Logo rechts"),
             [](const PrintLayout& l) { return l.logoRight; }, edit([](PrintLayout& l, bool on) { l.logoRight = on; })),
         switchRow(
             QStringLiteral("headerCompany"), QStringLiteral("Firmenname neben dem Logo"),
             [](const PrintLayout& l) { return l.headerCompany; },
             edit([](PrintLayout& l, bool on) { l.headerCompany = on; })),
         switchRow(
             QStringLiteral("headerLine"), QStringLiteral("Farbige Linie unter dem Kopf"),
             [](const PrintLayout& l) { return l.headerLine; },
             edit([](PrintLayout& l, bool on) { l.headerLine = on; }))}));

    sections->addWidget(box(QStringLiteral("Fuss"),
                            {switchRow(
                                 QStringLiteral("footerCompany"), QStringLiteral("Firmenzeile (Adresse, Bank, UID)"),
                                 [](const PrintLayout& l) { return l.footerCompany; },
                                 edit([](PrintLayout& l, bool on) { l.footerCompany = on; })),
                             switchRow(
                                 QStringLiteral("footerZarn"), QStringLiteral("„Erstellt mit ZARNOVA“"),
                                 [](const PrintLayout& l) { return l.footerZarn; },
                                 edit([](PrintLayout& l, bool on) { l.footerZarn = on; })),
                             switchRow(
                                 QStringLiteral("pageNumbers"), QStringLiteral("Seitenzahlen"),
                                 [](const PrintLayout& l) { return l.pageNumbers; },
                                 edit([](PrintLayout& l, bool on) { l.pageNumbers = on; }))}));

    // The four margins differ only in the member they edit, so that is passed as a pointer to
    // member. 37 steps from 3 to 40 make a step of 1, and rounding stores whole millimetres. The
    // inner lambdas take the pointer by value because they run long after this method has
    // returned.
    auto margin = [&](const QString& id, const QString& label, double PrintLayout::*field) {
        return sliderRow(
            id, label, 37, 3, 40, QString(), [field](const PrintLayout& l) { return l.*field; },
            [this, field](double v) {
                change(m_layout.copyWith([&](PrintLayout& l) { l.*field = roundedHalfAway(v); }));
            });
    };
    sections->addWidget(
        box(QStringLiteral("Ränder (mm)"),
            {margin(QStringLiteral("marginTop"), QStringLiteral("Oben"), &PrintLayout::marginTop),
             margin(QStringLiteral("marginBottom"), QStringLiteral("Unten"), &PrintLayout::marginBottom),
             margin(QStringLiteral("marginLeft"), QStringLiteral("Links"), &PrintLayout::marginLeft),
             margin(QStringLiteral("marginRight"), QStringLiteral("Rechts"), &PrintLayout::marginRight)}));

    // Per report kind.
    m_reportList = new QComboBox;
    m_reportList->setObjectName(QStringLiteral("layout.report"));
    // The items must stay in the order of printReports(): the refresher below pairs item i with
    // entry i of that list. The key is kept as item data, so the shown label can change freely.
    for (const PrintReport& report : printReports())
        m_reportList->addItem(report.label, report.key);
    connect(m_reportList, &QComboBox::activated, this,
            [this](int index) { chooseReport(m_reportList->itemData(index).toString()); });
    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("layout.format"));
    connect(m_format, &QComboBox::activated, this, [this](int index) {
        const QString name = m_format->itemData(index).toString();
        // Changes only the chosen report's settings; the combo carries the format name as item
        // data, separate from its label.
        changeReport([&](PrintReportSettings& s) { s.format = name; });
    });
    auto* formatRow = new QWidget;
    auto* formatLine = new QHBoxLayout(formatRow);
    formatLine->setContentsMargins(0, 0, 0, 0);
    formatLine->setSpacing(8);
    formatLine->addWidget(layoutRowLabel(QStringLiteral("Papier")));
    formatLine->addWidget(m_format, 1);
    auto* signature = new QCheckBox(QStringLiteral("Unterschriftsfelder"));
    signature->setObjectName(QStringLiteral("layout.signature"));
    signature->setFont(zarnFont(12.5, 400));
    connect(signature, &QCheckBox::toggled, this,
            [this](bool on) { changeReport([&](PrintReportSettings& s) { s.showSignature = on; }); });
    // Makes a multi-line field for one text member of the report settings and stores it in target,
    // which syncFields() needs later. Tab moves on to the next control and is not typed into the
    // text.
    auto textField = [&](const QString& key, const QString& hint, QPlainTextEdit*& target,
                         QString PrintReportSettings::*member) {
        auto* text = new QPlainTextEdit;
        text->setObjectName(key);
        text->setPlaceholderText(hint);
        text->setTabChangesFocus(true);
        const int lineHeight = text->fontMetrics().lineSpacing();
        text->setMinimumHeight(2 * lineHeight + 14);
        text->setMaximumHeight(6 * lineHeight + 14);
        text->setFixedHeight(3 * lineHeight + 14);
        // textChanged also fires for setPlainText(), unlike textEdited on the hex fields, so code
        // that fills this field has to block its signals. Each keystroke replaces the whole text
        // in the settings and restarts the preview timer.
        connect(text, &QPlainTextEdit::textChanged, this, [this, text, member] {
            const QString whole = text->toPlainText();
            changeReport([&](PrintReportSettings& s) { s.*member = whole; });
        });
        target = text;
        return ZarnForm::labelled(hint, text, nullptr);
    };
    QWidget* intro = textField(QStringLiteral("layout.intro"), QStringLiteral("Einleitung (unter dem Titel)"), m_intro,
                               &PrintReportSettings::intro);
    QWidget* closing = textField(QStringLiteral("layout.closing"), QStringLiteral("Schlusstext (am Ende)"), m_closing,
                                 &PrintReportSettings::closing);
    // Brings the controls that depend on the chosen report up to date. The introduction and the
    // closing text are left out: refresh() runs on each keystroke, and setting the text again
    // would throw the cursor back to the start.
    m_refreshers.append([this, signature] {
        const PrintReportSettings settings = m_layout.report(m_report);
        {
            const QSignalBlocker blocker(m_reportList);
            for (int i = 0; i < m_reportList->count(); ++i) {
                const PrintReport& report = printReports()[i];
                // A report counts as customised as soon as the layout holds an entry under its
                // key, whatever that entry contains. Only the item text gets the mark; the key in
                // the item data stays as it is for findData().
                const bool customised = std::any_of(m_layout.reports.cbegin(), m_layout.reports.cend(),
                                                    [&](const auto& entry) { return entry.first == report.key; });
                m_reportList->setItemText(i, report.label + (customised ? customisedMark : QString()));
            }
            m_reportList->setCurrentIndex(m_reportList->findData(m_report));
        }
        {
            const QSignalBlocker blocker(m_format);
            // The list is rebuilt on each refresh because its first entry names the default paper
            // of the chosen report, which changes with m_report.
            m_format->clear();
            QString defaultLabel;
            for (const PrintFormat& format : printFormats()) {
                if (format.name == PrintLayoutSample::reportInfo(m_report).defaultFormat)
                    defaultLabel = format.label;
            }
            m_format->addItem(QStringLiteral("Vorgabe (") + defaultLabel + QLatin1Char(')'), QString());
            for (const PrintFormat& format : printFormats())
                m_format->addItem(format.label, format.name);
            int current = m_format->findData(settings.format);
            // A hand-written name the kit does not know stays shown until another entry is chosen.
            if (current < 0) {
                m_format->addItem(settings.format, settings.format);
                current = m_format->count() - 1;
            }
            m_format->setCurrentIndex(current);
        }
        const QSignalBlocker blocker(signature);
        signature->setChecked(settings.showSignature);
    });
    sections->addWidget(box(QStringLiteral("Je Bericht"), {m_reportList, formatRow, signature, intro, closing}));
    sections->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("layout.settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(layoutSettingsWidth);
    scroll->setWidget(content);
    return scroll;
}

QWidget* PrintLayoutPanel::buildPreview()
{
    const ZarnThemeTokens& t = zarn();
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("layout.preview"));
    frame->setStyleSheet(QStringLiteral("QFrame#layout\\.preview { background: %1; border: 1px solid %2; "
                                        "border-radius: 10px; }")
                             .arg(css(t.surfaceAlt), css(t.border)));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);
    auto* holder = new QWidget;
    // Page 0 is the waiting bar and page 1 the viewer. buildSample() switches by index, so the
    // order of the two addWidget() calls matters.
    m_previewStack = new QStackedLayout(holder);
    auto* waiting = new QWidget;
    auto* waitingColumn = new QVBoxLayout(waiting);
    auto* circle = new QProgressBar;
    circle->setObjectName(QStringLiteral("layout.previewLoading"));
    // Equal minimum and maximum make Qt show a busy bar without a percentage, as the build reports
    // no progress.
    circle->setRange(0, 0);
    circle->setTextVisible(false);
    circle->setFixedSize(120, 4);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(circle, 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    m_previewStack->addWidget(waiting);
    m_viewer = new PdfViewerWidget;
    m_viewer->setObjectName(QStringLiteral("layout.viewer"));
    m_previewStack->addWidget(m_viewer);
    inner->addWidget(holder);
    frame->setMinimumWidth(220);
    return frame;
}

// True from a change until the timer fires. A build that is already running is not counted.
bool PrintLayoutPanel::previewPending() const
{
    return m_debounce->isActive();
}

// Reads the layout for the current scope and replaces what is being edited, including unsaved
// changes. The job works on copies of the store and the names, and the members are written only in
// the callbacks. Whether the company has a version of its own is asked in both scopes.
void PrintLayoutPanel::open()
{
    const QString firm = m_forCompany ? company() : QString();
    const QString own = company();
    m_loading = true;
    // Numbers the reads so that only the latest one counts. If the scope is switched twice
    // quickly, reads 4 and 5 are both under way; should 4 finish last, it no longer equals
    // m_openCount and is dropped, so it cannot put the wrong scope's layout on screen.
    const int count = ++m_openCount;
    ZarnTask::run(
        this,
        [layouts = m_layouts, firm, own] { return std::make_pair(layouts.load(firm), layouts.hasCompanyVersion(own)); },
        [this, count](const std::pair<PrintLayout, bool>& read) {
            if (count != m_openCount)
                return;
            m_layout = read.first;
            m_hasOwn = read.second;
            m_dirty = false;
            m_message.reset();
            m_loading = false;
            syncFields();
            refresh();
            schedulePreview();
            // Emitted last, after m_message has been cleared: runOnFile() sets its message in
            // answer to this signal, and clearing afterwards would wipe it.
            emit opened();
        },
        [this, count](std::exception_ptr error) {
            if (count != m_openCount)
                return;
            // Reading never fails on the files; what else goes wrong is said and the panel stays.
            const QString message = ErrorLog::describe(error);
            ErrorLog::info(QStringLiteral("Druckbild nicht gelesen: ") + message);
            m_loading = false;
            refresh();
            // A failed read emits opened as well, so a runOnFile() that waits for it still reaches
            // settled().
            emit opened();
        });
}

// The one way an edit enters the panel. It drops the old message, since "Gespeichert" no longer
// fits once something has changed, and enables saving through refresh().
void PrintLayoutPanel::change(const PrintLayout& layout)
{
    m_layout = layout;
    m_dirty = true;
    m_message.reset();
    refresh();
    schedulePreview();
}

// Applies edit to a copy of the current report's settings and puts the result back under m_report,
// so other reports keep theirs. From there it takes the same path as an edit to the whole layout.
void PrintLayoutPanel::changeReport(const std::function<void(PrintReportSettings&)>& edit)
{
    const PrintReportSettings settings = m_layout.report(m_report).copyWith(edit);
    change(m_layout.withReport(m_report, settings));
}

// Writes the typed fields from m_layout and m_report, so both must be set before the call. It
// belongs to a switch of layout or report, not to refresh(), which would disturb typing.
void PrintLayoutPanel::syncFields()
{
    const PrintReportSettings settings = m_layout.report(m_report);
    {
        // setPlainText() emits textChanged, which would run changeReport() and mark a layout just
        // read as unsaved.
        const QSignalBlocker intro(m_intro);
        m_intro->setPlainText(settings.intro);
    }
    {
        const QSignalBlocker closing(m_closing);
        m_closing->setPlainText(settings.closing);
    }
    // No blocker is needed here, as the hex fields listen to textEdited and setText() does not
    // emit it.
    m_primaryHex->setText(PrintLayout::hex(m_layout.primary));
    m_accentHex->setText(PrintLayout::hex(m_layout.accent));
}

// Company scope needs a company name, so the request is ignored without one. refresh() shows the
// new scope at once, still with the old layout, until the read started by open() replaces it.
void PrintLayoutPanel::chooseScope(bool forCompany)
{
    if (forCompany && company().isEmpty())
        return;
    m_forCompany = forCompany;
    refresh();
    open();
}

// Switches which report is shown and previewed. m_report is set first because syncFields(), the
// refreshers and the sample all read it. The layout itself is unchanged, so the panel does not
// become unsaved.
void PrintLayoutPanel::chooseReport(const QString& key)
{
    if (key.isEmpty())
        return;
    m_report = key;
    syncFields();
    refresh();
    schedulePreview();
}

// Hands copies of the layout and the store to the job, so the written layout is the one present at
// the click. Without company scope the name stays empty and the layout is saved for firms that
// have none of their own.
void PrintLayoutPanel::save()
{
    const PrintLayout layout = m_layout;
    const QString firm = m_forCompany ? company() : QString();
    runOnFile([layouts = m_layouts, layout, firm] { layouts.save(layout, firm); },
              m_forCompany ? QStringLiteral("Gespeichert – gilt für ") + firm + QLatin1Char('.')
                           : QStringLiteral("Gespeichert – gilt für alle Firmen ohne eigenes Druckbild."),
              QStringLiteral("Speichern fehlgeschlagen: "));
}

// Removes the stored version of the current scope; the read that follows in runOnFile() then
// brings up whatever applies instead.
void PrintLayoutPanel::reset()
{
    const QString firm = m_forCompany ? company() : QString();
    runOnFile([layouts = m_layouts, firm] { layouts.reset(firm); },
              m_forCompany ? QStringLiteral("Eigenes Druckbild entfernt – es gilt wieder der Standard.")
                           : QStringLiteral("Auf das ZARNOVA-Druckbild zurückgesetzt."),
              QStringLiteral("Zurücksetzen fehlgeschlagen: "));
}

// Runs a store job and then reads the layout back, so the panel shows what is really stored. On
// success the order is job, open(), opened, message, settled; on failure nothing is read, so
// m_dirty and the edits survive and saving can be tried again.
void PrintLayoutPanel::runOnFile(std::function<void()> job, const QString& done, const QString& failedLead)
{
    ZarnTask::run(
        this, std::move(job),
        [this, done] {
            // The message comes once the layout is read back.
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = connect(this, &PrintLayoutPanel::opened, this, [this, done, connection] {
                // Disconnects itself first so the message is shown once; otherwise each later
                // open(), such as a switch of scope, would bring it up again. The handle sits in a
                // shared pointer because it exists only after connect() has returned, when the
                // lambda has already been made.
                disconnect(*connection);
                m_message = done;
                refresh();
                emit settled();
            });
            open();
        },
        [this, failedLead](std::exception_ptr error) {
            // The panel stays as it was, a failed save still unsaved.
            const QString message = ErrorLog::describe(error);
            ErrorLog::info(QStringLiteral("Druckbild: ") + failedLead + message);
            if (m_inputs.failure)
                m_inputs.failure(failedLead + message);
            emit settled();
        });
}

void PrintLayoutPanel::schedulePreview()
{
    m_debounce->start();
}

// Builds the sample from copies of the report key, layout, profile and time, so edits made
// meanwhile do not alter it but lead to a build of their own. m_buildsStarted counts starts and
// m_previewCount successes, so the two differ while a build runs and after one has failed.
void PrintLayoutPanel::buildSample()
{
    ++m_buildsStarted;
    ZarnTask::run(
        this,
        [key = m_report, layout = m_layout, profile = m_profile, now = ZarnClock::nowLocal()] {
            return PrintLayoutSample::build(key, layout, profile, now);
        },
        [this](const QByteArray& bytes) {
            m_preview = bytes;
            ++m_previewCount;
            // The counter is raised first, so the first sample is named "druckbild-1.pdf" and each
            // later one gets a new name.
            m_viewer->openBytes(bytes, QStringLiteral("druckbild-%1.pdf").arg(m_previewCount));
            m_previewStack->setCurrentIndex(1);
            emit previewBuilt();
        },
        [this](std::exception_ptr error) {
            // The last sample stays.
            const QString message = ErrorLog::describe(error);
            ErrorLog::info(QStringLiteral("Druckbild-Vorschau nicht erstellt: ") + message);
            if (m_inputs.failure)
                m_inputs.failure(QStringLiteral("Vorschau fehlgeschlagen: ") + message);
            emit previewBuilt();
        });
}

// Builds a fresh PDF and does not reuse m_preview, which may lag behind while the timer or a build
// is pending; unsaved edits are therefore included. The time is taken once, so building and
// writing use the same moment.
void PrintLayoutPanel::openSample()
{
    ZarnTask::run(
        this,
        [key = m_report, layout = m_layout, profile = m_profile, now = ZarnClock::nowLocal()] {
            return PrintLayoutSample::write(key, PrintLayoutSample::build(key, layout, profile, now), now);
        },
        [this](const QString& path) {
            ReportFiles::open(path);
            emit settled();
        },
        [this](std::exception_ptr error) {
            const QString message = ErrorLog::describe(error);
            ErrorLog::info(QStringLiteral("Muster-PDF nicht erstellt: ") + message);
            if (m_inputs.failure)
                m_inputs.failure(QStringLiteral("Vorschau fehlgeschlagen: ") + message);
            emit settled();
        });
}

// Shows the state without changing it, so it may be called at any time after the constructor has
// built the controls. The refreshers block the signals of the controls they set; one that did not
// could call change() and through it refresh() again.
void PrintLayoutPanel::refresh()
{
    m_scope->setState(m_forCompany, company());
    m_ownLine->setVisible(m_forCompany);
    m_ownLine->setText(m_hasOwn ? QStringLiteral("Eigenes Druckbild für ") + company() + QLatin1Char('.')
                                : QStringLiteral("Noch kein eigenes Druckbild – Speichern legt eines an."));
    m_messageLabel->setText(m_message.value_or(QString()));
    m_reset->setText(m_forCompany ? QStringLiteral("Eigenes Druckbild entfernen")
                                  : QStringLiteral("ZARNOVA-Druckbild wiederherstellen"));
    // Saving is possible only after an edit; a successful read in open() clears the flag,
    // including the one after a save.
    m_save->setEnabled(m_dirty);
    for (const auto& refresher : m_refreshers)
        refresher();
}

/*
 * Asks which plan layers go into an exported PDF and at what resolution. The constructor presets
 * the widgets from one PlanExportOptions value, options() reads them back into a new one, and
 * ask() joins both in a single modal run. Between the two the widgets alone hold the choices, so
 * the caller's start value stays unchanged. The widgets and layouts end up under the dialog, which
 * deletes them with itself.
 */
#include "planviewer/page/plan_export_dialog.h"

#include "planviewer/controls/modal_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The object name lets findChild and style sheets reach the box without depending on its German
// label. The parent owns the box.
QCheckBox* layerBox(const QString& text, const char* name, bool on, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    return box;
}

// With autoDefault off, Qt does not make the button the one that Enter triggers, so pressing Enter
// in the dialog neither exports nor cancels by accident.
QPushButton* exportDialogButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

PlanExportDialog::PlanExportDialog(const PlanExportOptions& start, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("pv.exportPdf"));
    setWindowTitle(QStringLiteral("PDF mit Markups exportieren"));
    setModal(true);
    setFixedWidth(fixedWidth);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Was soll in die PDF?"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    m_markups = layerBox(QStringLiteral("Markups (Wolken, Text, Pfeile, Formen …)"), "markups", start.markups, this);
    m_measurements = layerBox(QStringLiteral("Messungen mit Werten"), "measurements", start.measurements, this);
    m_rooms = layerBox(QStringLiteral("Räume mit Raumstempel"), "rooms", start.rooms, this);
    m_projectObjects = layerBox(QStringLiteral("Mängel, Aufgaben, RFI"), "projectObjects", start.projectObjects, this);
    for (QCheckBox* box : {m_markups, m_measurements, m_rooms, m_projectObjects})
        layout->addWidget(box);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Auflösung"), this));
    m_resolution = new QComboBox(this);
    m_resolution->setObjectName(QStringLiteral("resolution"));
    m_resolution->addItem(QStringLiteral("150 dpi (klein)"), 150);
    m_resolution->addItem(QStringLiteral("200 dpi (Standard)"), 200);
    m_resolution->addItem(QStringLiteral("300 dpi (Druck)"), 300);
    // The first addItem has already made row 0 current, so the preset must come after the items. A
    // dpi that is not offered gives -1 from findData and leaves the box empty: 300 selects row 2,
    // while 250 selects nothing.
    m_resolution->setCurrentIndex(m_resolution->findData(start.dpi));
    row->addWidget(m_resolution, 1);
    layout->addLayout(row);

    auto* note = new QLabel(QStringLiteral("Der Plan wird je Seite als Bild mit den gewählten Ebenen gespeichert. "
                                           "Bilder und Stempel aus dem Planviewer sind noch nicht enthalten."),
                            this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = exportDialogButton(QStringLiteral("Abbrechen"), "cancel", this);
    m_export = exportDialogButton(QStringLiteral("Exportieren"), "export", this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_export);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, &QDialog::accept);
}

// Reads the widgets at the time of the call, so it works both before and after the dialog closes.
PlanExportOptions PlanExportDialog::options() const
{
    PlanExportOptions options;
    options.markups = m_markups->isChecked();
    options.measurements = m_measurements->isChecked();
    options.rooms = m_rooms->isChecked();
    options.projectObjects = m_projectObjects->isChecked();
    // currentData() is the number stored beside the label, not the label text. With no current row
    // it is an invalid QVariant, which toInt() would turn into 0 dpi; hence the test.
    const QVariant dpi = m_resolution->currentData();
    options.dpi = dpi.isValid() ? dpi.toInt() : 200;
    return options;
}

std::optional<PlanExportOptions> PlanExportDialog::ask(QWidget* context, const PlanExportOptions& start)
{
    return runModalDialog<PlanExportDialog, PlanExportOptions>(
        new PlanExportDialog(start, context),
        [](const PlanExportDialog& dialog) { return std::optional(dialog.options()); });
}

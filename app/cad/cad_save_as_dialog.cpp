/*
 * Asks for the folder, file name and format under which an edited drawing is to be saved. What the
 * user types or picks goes into m_state, and refresh() paints the format switch and the message
 * line from there, so the widgets hold no rules of their own. Saving asks the state for a target,
 * puts it into the shared slot m_given and accepts the dialog. open() hands that slot to the
 * answer callback before showing the window, so a cancelled dialog leaves it empty.
 */
#include "cad/cad_save_as_dialog.h"

#include "cad/cad_tool_bar.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"

#include <QColor>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// Value and label of the format switch's segments.
const std::pair<const char*, const char*> cadSaveFormats[] = {{"dxf", "DXF"}, {"dwg", "DWG (ODA-Konverter)"}};

} // namespace

CadSaveAsDialog::CadSaveAsDialog(const ZarnDialogFrame& frame, const CadSaveAsRequest& request)
    : QObject(frame.dialog), m_frame(frame), m_state(request)
{
    setObjectName(QStringLiteral("cad.save.rules"));
    QDialog* dialog = frame.dialog;
    frame.addText(CadSaveAsDialogState::introText(request.changeCount), QStringLiteral("cad.save.intro"),
                  QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    frame.content->addSpacing(14);

    auto* folderRow = new QHBoxLayout;
    m_dir = ZarnForm::lineField(QStringLiteral("cad.save.dir"), m_state.dir(), QString(), dialog);
    folderRow->addWidget(ZarnForm::labelled(QStringLiteral("Ordner"), m_dir, dialog), 1);
    QPushButton* choose = ZarnForm::button(QStringLiteral("cad.save.choose"), QStringLiteral("Wählen …"),
                                           QStringLiteral("outlined"), QStringLiteral("folder_open"), dialog);
    folderRow->addWidget(choose, 0, Qt::AlignBottom);
    frame.content->addLayout(folderRow);
    frame.content->addSpacing(10);

    m_name = ZarnForm::lineField(QStringLiteral("cad.save.name"), m_state.name(), QString(), dialog);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Dateiname"), m_name, dialog));
    frame.content->addSpacing(10);

    auto* switcher = new QWidget(dialog);
    switcher->setObjectName(QStringLiteral("cad.save.format"));
    auto* segments = new QHBoxLayout(switcher);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    for (const auto& [value, label] : cadSaveFormats) {
        auto* button = new QToolButton(switcher);
        const QString format = QString::fromLatin1(value);
        button->setObjectName(QStringLiteral("cad.save.format.") + format);
        button->setText(QString::fromUtf8(label));
        button->setCheckable(true);
        button->setStyleSheet(cadSegmentStyle(format == u"dxf", format == u"dwg"));
        // A click toggles a checkable button by itself; chooseFormat() ends in refresh(), which
        // sets both segments from the state again, so a click on the checked one can't leave the
        // switch without a choice.
        connect(button, &QToolButton::clicked, this, [this, format] { chooseFormat(format); });
        segments->addWidget(button);
        m_formats << button;
    }
    segments->addStretch(1);
    frame.content->addWidget(switcher);

    m_message = new QLabel(dialog);
    m_message->setObjectName(QStringLiteral("cad.save.message"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(messageColor).name()));
    frame.content->addWidget(m_message);

    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("cad.save.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Speichern"), QStringLiteral("cad.save.ok"), QStringLiteral("filled"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &CadSaveAsDialog::save);
    connect(choose, &QPushButton::clicked, this, &CadSaveAsDialog::chooseFolder);
    // textEdited fires for typing but not for setText(), so the code below can fill the fields
    // without coming back through these handlers.
    connect(m_dir, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setDir(text); });
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.setName(text);
        refresh();
    });
    refresh();
}

CadSaveAsDialog* CadSaveAsDialog::open(QWidget* parent, const CadSaveAsRequest& request,
                                       std::function<void(std::optional<QString>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("cad.save"), QStringLiteral("save_as"), zarn().accent.toQColor(),
                              QStringLiteral("Bearbeitete Zeichnung speichern"), dialogWidth);
    // No delete is needed: the constructor makes the object a child of frame.dialog, and it goes
    // when the dialog goes.
    auto* dialog = new CadSaveAsDialog(frame, request);
    zarnAnswerWhenFinished<QString>(frame.dialog, dialog->m_given, std::move(answer));
    dialog->m_name->setFocus();
    frame.open();
    return dialog;
}

void CadSaveAsDialog::chooseFolder()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Ordner wählen");
    // The typed folder may have stray blanks and native separators; on Windows " C:\Plans "
    // becomes "C:/Plans" before the folder dialog starts there.
    request.initialDirectory = QDir::fromNativeSeparators(m_state.dir().trimmed());
    request.parent = m_frame.dialog;
    const std::optional<QString> folder = FileDialogService::instance()->getDirectoryPath(request);
    if (!folder)
        return;
    m_dir->setText(QDir::toNativeSeparators(*folder));
    // setText() doesn't fire textEdited, so the state has to be told here, or it would keep the
    // old folder.
    m_state.setDir(m_dir->text());
    refresh();
}

void CadSaveAsDialog::chooseFormat(const QString& format)
{
    m_state.setFormat(format);
    // The name is read back after the format is set, so the field shows the name the state holds
    // for the new format.
    m_name->setText(m_state.name());
    refresh();
}

void CadSaveAsDialog::save()
{
    // Without a target the dialog stays open and refresh() shows the state's message. With one,
    // the slot is filled before accept(), because accept() sends the finishing signals at once.
    if (const std::optional<QString> target = m_state.ok()) {
        *m_given = *target;
        m_frame.dialog->accept();
        return;
    }
    refresh();
}

void CadSaveAsDialog::refresh()
{
    const QString format = m_state.format();
    // The format value is the end of each button's object name: "dxf" checks "cad.save.format.dxf"
    // and unchecks "cad.save.format.dwg".
    for (QToolButton* button : m_formats)
        button->setChecked(button->objectName().endsWith(format));
    const std::optional<QString> message = m_state.message();
    // isHidden() and not isVisible(): children of a window that isn't open yet are never visible,
    // and the constructor already calls this. The window is refitted when the line comes or goes.
    const bool wasShown = !m_message->isHidden();
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    if (wasShown != message.has_value())
        m_frame.fit();
}

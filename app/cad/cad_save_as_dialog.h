#pragma once

#include "core/cad/cad_save_as.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_dialog_frame.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

// "Bearbeitete Zeichnung speichern": folder, file name, the DXF/DWG switch and the red message
// line over CadSaveAsDialogState, which holds every rule. Lives as a child of its dialog.
class ZARN_APP_EXPORT CadSaveAsDialog : public QObject {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 560;
    static constexpr quint32 messageColor = 0xFFD43D3D;

    // Opens window-modal over parent; answer runs once with the target, none when cancelled.
    static CadSaveAsDialog* open(QWidget* parent, const CadSaveAsRequest& request,
                                 std::function<void(std::optional<QString>)> answer);

    const CadSaveAsDialogState& state() const { return m_state; }
    QDialog* dialog() const { return m_frame.dialog; }

private:
    CadSaveAsDialog(const ZarnDialogFrame& frame, const CadSaveAsRequest& request);
    void chooseFolder();
    void chooseFormat(const QString& format);
    void save();
    void refresh();

    ZarnDialogFrame m_frame;
    CadSaveAsDialogState m_state;
    QLineEdit* m_dir = nullptr;
    QLineEdit* m_name = nullptr;
    QList<QToolButton*> m_formats;
    QLabel* m_message = nullptr;
    std::shared_ptr<std::optional<QString>> m_given = std::make_shared<std::optional<QString>>();
};

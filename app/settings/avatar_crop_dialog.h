#pragma once

#include "core/profile/my_profile_state.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_dialog_frame.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QSlider;
class AvatarCropArea;

// "Bildausschnitt wählen": the preview under the circle, dragged and zoomed over AvatarCropState;
// "Übernehmen" cuts the final 512 × 512 JPEG from the full source on a worker. Lives as a child
// of its dialog.
class ZARN_APP_EXPORT AvatarCropDialog : public QObject {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 420;

    // Opens window-modal over parent; the square follows the size of `sizeFrom` (the program's
    // window). `answer` runs once with the picture, none when cancelled.
    static AvatarCropDialog* open(QWidget* parent, QWidget* sizeFrom, const AvatarCropSource& source,
                                  std::function<void(std::optional<QByteArray>)> answer);

    const AvatarCropState& state() const { return m_state; }
    QDialog* dialog() const { return m_frame.dialog; }
    bool cropping() const { return m_cropping; }

    // The square's side again from the window's size.
    void relayout();
    void drag(double dx, double dy);
    void wheel(bool down);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AvatarCropDialog(const ZarnDialogFrame& frame, QWidget* sizeFrom, const AvatarCropSource& source);
    void apply();
    void refresh();

    ZarnDialogFrame m_frame;
    QPointer<QWidget> m_sizeFrom;
    AvatarCropSource m_source;
    AvatarCropState m_state;
    AvatarCropArea* m_area = nullptr;
    QWidget* m_zoomRow = nullptr;
    QSlider* m_zoom = nullptr;
    QPushButton* m_apply = nullptr;
    bool m_cropping = false;
    std::shared_ptr<std::optional<QByteArray>> m_given = std::make_shared<std::optional<QByteArray>>();
};

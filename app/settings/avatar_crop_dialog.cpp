/*
 * Lets the user place and zoom a picture under a circle and hands back the chosen part as image
 * bytes. Drags, wheel turns and slider moves all change m_state, and refresh() then brings the
 * slider, button and area in line with it and emits changed(). The area keeps no geometry of its
 * own but draws from that state. open() builds the dialog and ties the answer to m_given, which
 * apply() fills from a worker's result before it accepts the dialog. A resize of the window in
 * m_sizeFrom runs relayout(), which sets the square's side anew.
 */
#include "settings/avatar_crop_dialog.h"

#include "core/profile/avatar_image.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_task.h"
#include "settings/circle_mask_painter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

// The slider's steps per unit of zoom.
constexpr int zoomSteps = 100;

} // namespace

// The square that shows the preview under the circle and takes the drags and wheel turns.
class AvatarCropArea : public QWidget {
public:
    AvatarCropArea(AvatarCropDialog& owner, const QImage& preview, QWidget* parent)
        : QWidget(parent), m_owner(owner), m_preview(preview)
    {
        setObjectName(QStringLiteral("profile.crop.area"));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setClipRect(rect());
        p.fillRect(rect(), zarn().surfaceAlt.toQColor());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches the preview to wherever the state puts the picture, so the preview may have
        // fewer pixels than the source.
        p.drawImage(m_owner.state().pictureRect(), m_preview);
        CircleMaskPainter::paint(p, QRectF(rect()));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_last = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_last || !(event->buttons() & Qt::LeftButton))
            return;
        // Steps are measured from the last event, not from the press: moves from x 100 to 110 and
        // 115 pass on 10, then 5, so each stretch counts once.
        const QPointF delta = event->position() - *m_last;
        m_last = event->position();
        m_owner.drag(delta.x(), delta.y());
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_last.reset();
        setCursor(Qt::OpenHandCursor);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // Qt counts a turn towards the user as negative.
        m_owner.wheel(event->angleDelta().y() < 0);
        event->accept();
    }

private:
    AvatarCropDialog& m_owner;
    QImage m_preview;
    // Set while a drag begun with the left button in this area lasts; empty means moves are
    // ignored.
    std::optional<QPointF> m_last;
};

AvatarCropDialog::AvatarCropDialog(const ZarnDialogFrame& frame, QWidget* sizeFrom, const AvatarCropSource& source)
    : QObject(frame.dialog), m_frame(frame), m_sizeFrom(sizeFrom), m_source(source), m_state(source.source.size())
{
    setObjectName(QStringLiteral("profile.crop.rules"));
    QDialog* dialog = frame.dialog;
    const QColor muted = zarn().textMuted.toQColor();

    m_area = new AvatarCropArea(*this, source.preview, dialog);
    frame.content->addWidget(m_area, 0, Qt::AlignHCenter);

    m_zoomRow = new QWidget(dialog);
    auto* row = new QHBoxLayout(m_zoomRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto icon = [&](const QString& name) {
        auto* label = new QLabel(m_zoomRow);
        label->setPixmap(ZarnIcons::pixmap(name, 18, muted, dialog->devicePixelRatioF()));
        return label;
    };
    row->addWidget(icon(QStringLiteral("zoom_out")));
    m_zoom = new QSlider(Qt::Horizontal, m_zoomRow);
    m_zoom->setObjectName(QStringLiteral("profile.crop.zoom"));
    // Set before valueChanged is connected, since pulling the slider's value into the range may
    // emit it and write into m_state.
    m_zoom->setRange(int(AvatarCropState::minZoom * zoomSteps), int(AvatarCropState::maxZoom * zoomSteps));
    row->addWidget(m_zoom, 1);
    row->addWidget(icon(QStringLiteral("zoom_in")));
    frame.content->addWidget(m_zoomRow, 0, Qt::AlignHCenter);

    QLabel* hint = frame.addText(QStringLiteral("Ziehen zum Verschieben, Regler oder Mausrad zum Vergrößern."),
                                 QStringLiteral("profile.crop.hint"),
                                 QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
    hint->setAlignment(Qt::AlignHCenter);

    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("profile.crop.cancel"), QStringLiteral("text"));
    m_apply =
        frame.addButton(QStringLiteral("Übernehmen"), QStringLiteral("profile.crop.apply"), QStringLiteral("filled"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &AvatarCropDialog::apply);
    // A slider value of 150 gives zoom 1.5.
    connect(m_zoom, &QSlider::valueChanged, this, [this](int value) {
        m_state.setZoom(double(value) / zoomSteps);
        refresh();
    });
    if (m_sizeFrom)
        m_sizeFrom->installEventFilter(this);
    // Comes last, since relayout() uses the area, the zoom row, the slider and the apply button.
    relayout();
}

AvatarCropDialog* AvatarCropDialog::open(QWidget* parent, QWidget* sizeFrom, const AvatarCropSource& source,
                                         std::function<void(std::optional<QByteArray>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("profile.crop"), QStringLiteral("crop"), zarn().accent.toQColor(),
                              QStringLiteral("Bildausschnitt wählen"), dialogWidth);
    auto* dialog = new AvatarCropDialog(frame, sizeFrom, source);
    // m_given is empty until apply() fills it, so a cancelled dialog has no picture to answer
    // with.
    zarnAnswerWhenFinished<QByteArray>(frame.dialog, dialog->m_given, std::move(answer));
    frame.open();
    return dialog;
}

void AvatarCropDialog::relayout()
{
    const QSize window = m_sizeFrom ? m_sizeFrom->size() : QSize(0, 0);
    const int side = AvatarCropState::viewSizeFor(window);
    m_state.setViewSize(side);
    m_area->setFixedSize(side, side);
    m_zoomRow->setFixedWidth(side);
    refresh();
    // The constructor gets here before open(), when there is no visible dialog to fit.
    if (m_frame.dialog->isVisible())
        m_frame.fit();
}

void AvatarCropDialog::drag(double dx, double dy)
{
    m_state.drag(dx, dy);
    refresh();
}

void AvatarCropDialog::wheel(bool down)
{
    m_state.wheel(down);
    refresh();
}

bool AvatarCropDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The widget already has its new size when the resize event arrives, so relayout() can read it
    // here. The event itself goes on to the widget.
    if (watched == m_sizeFrom && event->type() == QEvent::Resize)
        relayout();
    return QObject::eventFilter(watched, event);
}

void AvatarCropDialog::apply()
{
    if (m_cropping)
        return;
    m_cropping = true;
    refresh();
    QPointer<QDialog> dialog = m_frame.dialog;
    // The picture and the crop are copied at the click, so drags made while the worker runs don't
    // change the cut.
    ZarnTask::run(
        this, [image = m_source.source, crop = m_state.crop()] { return cropAvatarImage(image, crop); },
        [this, dialog](const QByteArray& jpeg) {
            m_cropping = false;
            if (!dialog)
                return;
            // No bytes count as a failed crop: the dialog stays open and refresh() enables the
            // button for another try.
            if (jpeg.isEmpty()) {
                m_frame.showError(QStringLiteral("Der Bildausschnitt ließ sich nicht speichern."));
                refresh();
                return;
            }
            *m_given = jpeg;
            // accept() emits finished, so the bytes have to be in m_given by then.
            dialog->accept();
        },
        [this](std::exception_ptr) {
            m_cropping = false;
            m_frame.showError(QStringLiteral("Der Bildausschnitt ließ sich nicht speichern."));
            refresh();
        });
}

void AvatarCropDialog::refresh()
{
    const int value = int(std::lround(m_state.zoom() * zoomSteps));
    if (m_zoom->value() != value) {
        // Zoom 1.2345 shows as slider value 123. Unblocked, valueChanged would write 1.23 back
        // into the state and lose the finer value.
        const QSignalBlocker block(m_zoom);
        m_zoom->setValue(value);
    }
    m_apply->setEnabled(!m_cropping);
    m_area->update();
    emit changed();
}

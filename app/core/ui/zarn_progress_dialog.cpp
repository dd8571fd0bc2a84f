/*
 * Builds a modal dialog from an endless progress bar and a label, and repaints it from within the
 * caller's running work.
 */
#include "core/ui/zarn_progress_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

ZarnProgressDialog::ZarnProgressDialog(QWidget* parent, const QString& name) : QDialog(parent)
{
    setObjectName(name);
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* ring = new QProgressBar(this);
    // An equal minimum and maximum of 0 makes the bar show a busy state instead of a percentage.
    ring->setRange(0, 0);
    ring->setTextVisible(false);
    ring->setMaximumWidth(120);
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    m_status = new QLabel(this);
    m_status->setObjectName(name + QStringLiteral(".status"));
    layout->addWidget(m_status);
}

void ZarnProgressDialog::setStatus(const QString& text)
{
    m_status->setText(text);
    // Clicks and keys wait until later, but timers and queued calls can run inside this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString ZarnProgressDialog::status() const
{
    return m_status->text();
}

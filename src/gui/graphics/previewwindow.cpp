/*
 * A tool window that shows a 1-bit image enlarged by kZoom, with its size in dots above it.
 * showImage keeps the unzoomed image, scales it with nearest-neighbour, and sizes the window to
 * fit up to a cap. Larger images scroll.
 */
#include "gui/graphics/previewwindow.h"

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cdesk {

namespace {
constexpr int kMaxViewWidth = 1000; // px; wider images scroll
constexpr int kMaxViewHeight = 700; // px
constexpr int kFrameMargin = 24;    // px around the image for the scroll area's frame
} // namespace

PreviewWindow::PreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("预览"));

    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("PreviewSize"));
    // The label has no parent here, and the scroll area takes ownership of it through setWidget.
    m_imageLabel = new QLabel;
    m_imageLabel->setObjectName(QStringLiteral("PreviewImage"));
    m_imageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_imageLabel);
    scroll->setBackgroundRole(QPalette::Dark);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_sizeLabel);
    layout->addWidget(scroll, 1);
}

void PreviewWindow::showImage(const QImage& image, const QString& title) {
    m_image = image;
    setWindowTitle(title);
    m_sizeLabel->setText(QStringLiteral("%1 × %2 点").arg(image.width()).arg(image.height()));
    // Nearest-neighbour scaling keeps every dot a sharp 2 × 2 square.
    const QImage zoomed = image.scaled(image.size() * kZoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_imageLabel->setPixmap(QPixmap::fromImage(zoomed));
    // The label is sized to the zoomed image, which sets the extent the scroll area scrolls over.
    m_imageLabel->resize(zoomed.size());
    // Example: a 300 × 100 image zooms to 600 × 200, giving a window 624 wide and 224 plus the
    // caption height tall. A 600 × 400 image zooms to 1200 wide, so the window is capped at 1000
    // and the image scrolls.
    resize(qMin(zoomed.width() + kFrameMargin, kMaxViewWidth),
           qMin(zoomed.height() + kFrameMargin + m_sizeLabel->sizeHint().height(), kMaxViewHeight));
    show();
    raise();
}

} // namespace cdesk

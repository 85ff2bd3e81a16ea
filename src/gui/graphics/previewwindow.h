#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace cdesk {

// "预览": a small window with the 1-bit image the next download would send, drawn at 2× so that
// single dots can be told apart. Operators pick the gray adjustment and the font size by eye.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoom = 2;

    explicit PreviewWindow(QWidget* parent = nullptr);

    // Shows the image (black dots on white) with its size in the caption line.
    void showImage(const QImage& image, const QString& title);
    // The image as sent, before the zoom.
    QImage image() const { return m_image; }
    QLabel* imageLabel() const { return m_imageLabel; }

private:
    QImage m_image;
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_imageLabel = nullptr;
};

} // namespace cdesk

#pragma once

#include <QWidget>

class QLabel;

namespace cdesk {

// Form2: the startup splash now; later also the text viewer and the maintenance dialogs.
class SecondaryWindow : public QWidget {
    Q_OBJECT
public:
    explicit SecondaryWindow(QWidget* parent = nullptr);

    void showSplash();

private:
    QLabel* m_welcome = nullptr;
    QLabel* m_loading = nullptr;
};

} // namespace cdesk

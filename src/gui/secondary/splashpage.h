#pragma once

#include <QWidget>

namespace cdesk {

// The secondary window's start-up splash: the welcome line and the loading note.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    explicit SplashPage(QWidget* parent = nullptr);
};

} // namespace cdesk

#include "gui/secondarywindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace cdesk {

SecondaryWindow::SecondaryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("多功能字幕机"));
    auto* layout = new QVBoxLayout(this);
    m_welcome = new QLabel(QStringLiteral("欢迎使用多功能字幕机"), this);
    m_welcome->setObjectName(QStringLiteral("Label1"));
    m_welcome->setAlignment(Qt::AlignCenter);
    QFont big = m_welcome->font();
    big.setPointSize(18);
    big.setBold(true);
    m_welcome->setFont(big);
    m_loading = new QLabel(QStringLiteral("正在加载设置，请稍候。。。"), this);
    m_loading->setObjectName(QStringLiteral("Label2"));
    m_loading->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_welcome);
    layout->addWidget(m_loading);
    resize(420, 180);
}

void SecondaryWindow::showSplash() {
    m_welcome->show();
    m_loading->show();
    show();
    raise();
}

} // namespace cdesk

/*
 * Builds the splash page from two centred labels stacked with no outer margins. The first label
 * uses an enlarged bold copy of its own font, and the second keeps the default font.
 */
#include "gui/secondary/splashpage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace cdesk {

SplashPage::SplashPage(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* welcome = new QLabel(QStringLiteral("欢迎使用多功能字幕机"), this);
    welcome->setObjectName(QStringLiteral("Label2"));
    welcome->setAlignment(Qt::AlignCenter);
    // A copy of the label's current font, so that only its size and weight change.
    QFont big = welcome->font();
    big.setPointSize(18);
    big.setBold(true);
    welcome->setFont(big);
    auto* loading = new QLabel(QStringLiteral("正在加载设置，请稍候。。。"), this);
    loading->setObjectName(QStringLiteral("Label1"));
    loading->setAlignment(Qt::AlignCenter);
    layout->addWidget(welcome);
    layout->addWidget(loading);
}

} // namespace cdesk

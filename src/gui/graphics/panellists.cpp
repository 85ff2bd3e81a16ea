#include "gui/graphics/panellists.h"

#include <QComboBox>

namespace cdesk::panellists {

QStringList stepEntries(const QString& up, const QString& down, int steps) {
    QStringList entries;
    for (int step = steps; step >= 1; --step)
        entries.append(up + QString::number(step));
    entries.append(QStringLiteral("原形"));
    for (int step = 1; step <= steps; ++step)
        entries.append(down + QString::number(step));
    return entries;
}

QStringList extraEntries(int steps) {
    QStringList entries{QStringLiteral("原形")};
    for (int step = 1; step <= steps; ++step)
        entries.append(QStringLiteral("+") + QString::number(step));
    return entries;
}

QStringList numberEntries(int first, int last) {
    QStringList entries;
    for (int value = first; value <= last; ++value)
        entries.append(QString::number(value));
    return entries;
}

const QStringList& brightnessEntries() {
    static const QStringList kEntries{QStringLiteral("⒈字符最亮"),   QStringLiteral("⒉字符较亮"),
                                      QStringLiteral("⒊字符较暗"),   QStringLiteral("⒋字符最暗"),
                                      QStringLiteral("⒌浅黄黑背景"), QStringLiteral("⒍深黄黑背景"),
                                      QStringLiteral("⒎浅黄绿背景"), QStringLiteral("⒏深黄绿背景"),
                                      QStringLiteral("⒐浅黄无背景"), QStringLiteral("⒑深黄无背景")};
    return kEntries;
}

const QStringList& backgroundEntries() {
    static const QStringList kEntries{
        QStringLiteral("⒈蓝透明背景A"), QStringLiteral("⒉蓝透明背景B"), QStringLiteral("⒊蓝透明背景C"),
        QStringLiteral("⒋蓝透明背景D"), QStringLiteral("⒌绿透明背景A"), QStringLiteral("⒍绿透明背景B"),
        QStringLiteral("⒎绿透明背景C"), QStringLiteral("⒏绿透明背景D"), QStringLiteral("⒐灰透明背景A"),
        QStringLiteral("⒑灰透明背景B"), QStringLiteral("⒒灰透明背景C"), QStringLiteral("⒓灰透明背景D"),
        QStringLiteral("⒔蓝背景覆盖"),  QStringLiteral("⒕绿背景覆盖"),  QStringLiteral("⒖灰背景覆盖"),
        QStringLiteral("⒗黑背景覆盖"),  QStringLiteral("⒘无背景全透明")};
    return kEntries;
}

QComboBox* makeList(const QStringList& entries, const QString& name, int current, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    list->addItems(entries);
    list->setCurrentIndex(current);
    return list;
}

} // namespace cdesk::panellists

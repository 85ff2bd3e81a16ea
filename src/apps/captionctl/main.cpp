#include "settings/codepage.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray b = cdesk::toCodePage936(QString::fromUtf8("你好€\xF0\x9F\x98\x80xé\xE2\x82\xAC"));
    std::printf("%s\n", b.toHex(' ').constData());
    std::printf("%s\n", cdesk::fromCodePage936(QByteArray::fromHex("c4e3bac380")).toUtf8().constData());
    return 0;
}

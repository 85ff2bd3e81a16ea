// The settings files a program folder may hold after a crash, a disk fault or a hand edit: the
// address book ("data.txt" and its tick line), the named groups and the product model, each part
// of the input (split at NUL) one file. Reading never fails hard, and an address book saved
// unchanged reads back to the same rows.
#include "addressbook/addressbook.h"
#include "addressbook/groupbook.h"
#include "fuzzsupport.h"
#include "settings/productmodel.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap(); // the fuzzer's own folder must take the file
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> parts = input.split('\0');
    cdesk::fuzz::SilentOperator op;
    cdesk::SettingsStore store(folder.path(), &op);
    if (!store.ensureSaveFolder())
        __builtin_trap();
    const auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QByteArray(); };
    writeFile(store.pathOf(QStringLiteral("data.txt"), cdesk::SettingsStore::Folder::Program), part(0));
    writeFile(store.pathOf(QStringLiteral("Lv1Checked.TXT")), part(1));
    writeFile(QDir(folder.path()).filePath(QString::fromLatin1(cdesk::GroupBook::kFileName)), part(2));
    writeFile(store.pathOf(QStringLiteral("xinghao.txt")), part(3));

    cdesk::AddressBook book(store, op);
    book.load();
    const QList<cdesk::AddressRow> rows = book.rows();
    if (!book.save())
        __builtin_trap();
    cdesk::AddressBook again(store, op);
    again.load();
    if (again.rows().size() != rows.size())
        __builtin_trap();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (again.rows().at(i).address != rows.at(i).address ||
            again.rows().at(i).description != rows.at(i).description)
            __builtin_trap();
    }

    cdesk::GroupBook groups(folder.path());
    QString error;
    groups.load(&error);
    cdesk::productmodel::stored(store);
    return 0;
}

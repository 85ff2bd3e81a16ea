#include "settings/settingsstore.h"

#include "settings/atomicfile.h"

#include "edges/operator.h"
#include "settings/codepage.h"
#include "settings/numbertext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <utility>

namespace cdesk {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

SettingsStore::SettingsStore(QString programFolder, Operator* op)
    : m_programFolder(std::move(programFolder))
    , m_operator(op) {}

QString SettingsStore::saveFolder() const {
    return QDir(m_programFolder).filePath(QStringLiteral("savefiles"));
}

bool SettingsStore::ensureSaveFolder() {
    // While new files are held, the folder is made with the first of them that is written.
    if (m_holdingNewFiles)
        return true;
    if (QDir().mkpath(saveFolder()))
        return true;
    reportFailure(saveFolder(), QStringLiteral("无法创建文件夹"));
    return false;
}

QString SettingsStore::folderPath(Folder folder) const {
    return folder == Folder::Save ? saveFolder() : m_programFolder;
}

QString SettingsStore::pathOf(const QString& fileName, Folder folder) const {
    const QDir dir(folderPath(folder));
    if (dir.exists(fileName))
        return dir.filePath(fileName);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(fileName);
}

bool SettingsStore::exists(const QString& fileName, Folder folder) const {
    const QString path = pathOf(fileName, folder);
    return m_held.contains(path) || QFile::exists(path);
}

bool SettingsStore::writeWhole(const QString& fileName, const QString& text, Folder folder) {
    return writeBytes(fileName, toCodePage936(text), folder);
}

bool SettingsStore::writeLines(const QString& fileName, const QStringList& lines, Folder folder) {
    QString text;
    for (const QString& line : lines)
        text += line + kCrLf;
    return writeWhole(fileName, text, folder);
}

bool SettingsStore::writeBytes(const QString& fileName, const QByteArray& bytes, Folder folder) {
    // An existing file keeps its name's case, so the store never holds two spellings of one file.
    const QString path = pathOf(fileName, folder);
    if (m_holdingNewFiles && (m_held.contains(path) || !QFile::exists(path))) {
        m_held.insert(path, {bytes, folder});
        return true;
    }
    return writeFile(path, bytes, folder);
}

void SettingsStore::holdNewFiles(bool hold) {
    m_holdingNewFiles = hold;
}

bool SettingsStore::writeHeldFiles() {
    bool written = true;
    const auto held = std::exchange(m_held, {});
    for (auto it = held.begin(); it != held.end(); ++it) {
        // A file the run has created meanwhile is newer than the default it held.
        if (!QFile::exists(it.key()))
            written = writeFile(it.key(), it->bytes, it->folder) && written;
    }
    return written;
}

void SettingsStore::dropHeldFiles() {
    m_held.clear();
}

bool SettingsStore::writeFile(const QString& path, const QByteArray& bytes, Folder folder) {
    if (folder == Folder::Save && !QDir(saveFolder()).exists() && !ensureSaveFolder())
        return false;
    // A file that already holds these bytes is left alone: a read-only folder then only matters
    // when something really changes.
    if (QFile current(path);
        current.size() == bytes.size() && current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return true;
    QString reason;
    if (!replaceFile(path, bytes, &reason)) {
        reportFailure(path, reason);
        return false;
    }
    return true;
}

void SettingsStore::removeStaleTemporaryFiles() {
    // A save that replaces "name.txt" links its new contents as "name.txt.XXXXXX" (six random
    // letters and digits) and renames that over the old file; a save killed between the two
    // leaves it behind. A word such as "backup" is no such name, and a young file may belong to a
    // save of another program that is still in progress.
    static const QRegularExpression kTemporary(
        QStringLiteral("^(.+\\.[Tt][Xx][Tt])\\.(?=[a-z]*[A-Z0-9])[A-Za-z0-9]{6}$"));
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-kTemporaryFileAgeSeconds);
    for (const Folder folder : {Folder::Save, Folder::Program}) {
        const QDir dir(folderPath(folder));
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
            const auto match = kTemporary.match(info.fileName());
            if (match.hasMatch() && dir.exists(match.captured(1)) && info.lastModified().toUTC() < settled)
                QFile::remove(info.filePath());
        }
    }
}

std::optional<QByteArray> SettingsStore::readBytes(const QString& fileName, Folder folder) const {
    const QString path = pathOf(fileName, folder);
    if (const auto held = m_held.constFind(path); held != m_held.cend())
        return held->bytes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QStringList> SettingsStore::readLines(const QString& fileName, Folder folder) const {
    const auto bytes = readBytes(fileName, folder);
    if (!bytes)
        return std::nullopt;
    return splitLines(fromCodePage936(*bytes));
}

std::optional<QString> SettingsStore::readFirstLine(const QString& fileName, Folder folder) const {
    const auto lines = readLines(fileName, folder);
    if (!lines)
        return std::nullopt;
    return lines->isEmpty() ? QString() : lines->first();
}

std::optional<qint64> SettingsStore::readNumber(const QString& fileName, Folder folder) const {
    const auto line = readFirstLine(fileName, folder);
    if (!line)
        return std::nullopt;
    return parseRounded(*line);
}

void SettingsStore::writeSavedText(const QString& name, const QString& text) {
    if (text.isEmpty())
        return;
    writeWhole(name + QStringLiteral(".TXT"), text);
}

QString SettingsStore::readSavedText(const QString& name) const {
    const auto lines = readLines(name + QStringLiteral(".TXT"));
    return lines ? lines->join(kCrLf) : QString();
}

void SettingsStore::reportFailure(const QString& path, const QString& reason) {
    // One message per file and run: a read-only folder must not bury the operator in boxes.
    if (m_reported.contains(path))
        return;
    m_reported.insert(path);
    if (m_operator) {
        m_operator->message(QStringLiteral("无法保存文件 ") + QDir::toNativeSeparators(path) +
                                QStringLiteral("：") + reason,
                            QStringLiteral("错误"), Operator::Icon::Error);
    }
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    QString current;
    bool pending = false; // text since the last line end
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(current);
            current.clear();
            pending = false;
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            current.append(c);
            pending = true;
        }
    }
    if (pending)
        lines.append(current);
    return lines;
}

} // namespace cdesk

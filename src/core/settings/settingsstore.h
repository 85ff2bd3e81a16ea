#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace cdesk {

class Operator;

// The program folder and its "savefiles" folder, and the one-value text files in them.
// Files are code page 936 with CR LF line ends; names are looked up without regard to case;
// every write replaces the file atomically, so a crash or a full disk never leaves half a file, and
// a file is only written when its contents change.
class SettingsStore {
public:
    enum class Folder { Save, Program };

    explicit SettingsStore(QString programFolder, Operator* op = nullptr);

    void setOperator(Operator* op) { m_operator = op; }
    QString programFolder() const { return m_programFolder; }
    QString saveFolder() const;
    bool ensureSaveFolder();

    // The path of an existing file whatever the case of its name, else the path under the given name.
    QString pathOf(const QString& fileName, Folder folder = Folder::Save) const;
    bool exists(const QString& fileName, Folder folder = Folder::Save) const;

    // Whole-value write: the text as it stands, no line end added.
    bool writeWhole(const QString& fileName, const QString& text, Folder folder = Folder::Save);
    // Line write: each line followed by CR LF.
    bool writeLines(const QString& fileName, const QStringList& lines, Folder folder = Folder::Save);
    // Bytes as they stand, for files whose lines must keep bytes that aren't valid code page 936.
    bool writeBytes(const QString& fileName, const QByteArray& bytes, Folder folder = Folder::Save);
    std::optional<QByteArray> readBytes(const QString& fileName, Folder folder = Folder::Save) const;

    // Every line of the file (CR LF, CR or LF end a line); nullopt when the file is missing.
    std::optional<QStringList> readLines(const QString& fileName, Folder folder = Folder::Save) const;
    // The text up to the first line end; nullopt when the file is missing.
    std::optional<QString> readFirstLine(const QString& fileName, Folder folder = Folder::Save) const;
    // The first line as a whole number, rounded; nullopt when missing or not a number.
    std::optional<qint64> readNumber(const QString& fileName, Folder folder = Folder::Save) const;

    // Start of a run: removes what saves that were killed before their rename left behind.
    void removeStaleTemporaryFiles();
    static constexpr qint64 kTemporaryFileAgeSeconds = 60;

    // name + ".TXT" in the save folder. An empty text leaves the old file as it is.
    void writeSavedText(const QString& name, const QString& text);
    // The joined lines of name + ".TXT", or "" when it is missing.
    QString readSavedText(const QString& name) const;

    // While held, a write that would create a file is kept in memory, and reads see it, until
    // writeHeldFiles() writes those files that still do not exist, or dropHeldFiles() forgets
    // them. The command line holds the defaults a fresh folder gets at start, so that a run
    // ending in a usage error leaves the folder as it found it.
    void holdNewFiles(bool hold);
    bool writeHeldFiles();
    void dropHeldFiles();

private:
    QString folderPath(Folder folder) const;
    bool writeFile(const QString& path, const QByteArray& bytes, Folder folder);
    void reportFailure(const QString& path, const QString& reason);

    QString m_programFolder;
    Operator* m_operator = nullptr;
    QSet<QString> m_reported;
    bool m_holdingNewFiles = false;
    struct HeldFile {
        QByteArray bytes;
        Folder folder;
    };
    QHash<QString, HeldFile> m_held; // by path, while new files are held
};

// Lines of a text: CR LF, a lone CR or a lone LF end a line; a final line end adds no empty line.
QStringList splitLines(const QString& text);

} // namespace cdesk

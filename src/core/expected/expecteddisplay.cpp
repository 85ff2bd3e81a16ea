#include "expected/expecteddisplay.h"

#include "edges/operator.h"
#include "settings/settingsstore.h"

#include <QFile>

namespace cdesk {

namespace {

const QString kBadSuffix = QStringLiteral(".bad");

} // namespace

bool ExpectedDisplay::load(SettingsStore& store, Operator& op) {
    using Folder = SettingsStore::Folder;
    const auto bytes = store.readBytes(kStateFile, Folder::Program);
    bool written = true;
    if (bytes && !loadState(*bytes)) {
        // Keep what could not be read for the service staff, and say so once: the file itself
        // goes, so the next start finds none.
        written = store.writeBytes(kStateFile + kBadSuffix, *bytes, Folder::Program) &&
                  QFile::remove(store.pathOf(kStateFile, Folder::Program));
        op.message(
            QStringLiteral("预计显示的记录文件 %1 无法读取，预计显示从空白开始。%2")
                .arg(kStateFile, written ? QStringLiteral("原文件已另存为 %1。").arg(kStateFile + kBadSuffix)
                                         : QString()),
            QStringLiteral("预计显示"), Operator::Icon::Warning);
    }
    m_savedRevision = stateRevision();
    return written;
}

bool ExpectedDisplay::save(SettingsStore& store) {
    sendingEnded();
    if (!unsaved())
        return true;
    if (!store.writeBytes(kStateFile, saveState(), SettingsStore::Folder::Program))
        return false;
    m_savedRevision = stateRevision();
    return true;
}

} // namespace cdesk

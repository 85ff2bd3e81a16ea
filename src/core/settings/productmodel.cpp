/*
 * Lists the three product models and maps the first line of their settings file to a model index
 * and back.
 */
#include "settings/productmodel.h"

#include "settings/settingsstore.h"

namespace cdesk::productmodel {

namespace {
const QString kFile = QStringLiteral("xinghao.txt");
} // namespace

const QStringList& entries() {
    static const QStringList kEntries{QStringLiteral("KR-A"), QStringLiteral("KR-B"), QStringLiteral("KR-C")};
    return kEntries;
}

std::optional<int> stored(const SettingsStore& store) {
    const auto line = store.readFirstLine(kFile);
    if (!line)
        return std::nullopt;
    if (*line == QStringLiteral("0"))
        return 0;
    if (*line == QStringLiteral("1"))
        return 1;
    // Only exact "0" and "1" pick those models: "2", " 0", "01" or an empty file all give index 2.
    return kCount - 1; // anything else is the last model, "KR-C"
}

bool store(SettingsStore& store, int model) {
    // The index is written as decimal text, so 0 and 1 read back exactly and any other value reads
    // back as the last model.
    return store.writeWhole(kFile, QString::number(model));
}

} // namespace cdesk::productmodel

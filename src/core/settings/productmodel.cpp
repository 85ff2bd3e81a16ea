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
    const auto value = store.readNumber(kFile);
    if (!value || *value < 0 || *value >= kCount)
        return std::nullopt;
    return static_cast<int>(*value);
}

bool store(SettingsStore& store, int model) {
    return store.writeWhole(kFile, QString::number(model));
}

} // namespace cdesk::productmodel

#pragma once

#include <QStringList>
#include <optional>

namespace cdesk {

class SettingsStore;

// The product model "KR-A", "KR-B" or "KR-C" of the caption machines on the line, kept in
// "xinghao.txt". Only the first model knows the shift and zoom of graphic messages.
namespace productmodel {

inline constexpr int kCount = 3;
inline constexpr int kDefault = 1; // "KR-B"
const QStringList& entries();

// The stored model: a first line "0" is "KR-A", "1" "KR-B", anything else "KR-C". nullopt when
// the file is missing (then nothing is applied and nothing is written).
std::optional<int> stored(const SettingsStore& store);
bool store(SettingsStore& store, int model);
// The graphic message lists for shift and zoom, and the address book's description label.
inline bool hasShiftAndZoom(int model) {
    return model == 0;
}

} // namespace productmodel
} // namespace cdesk

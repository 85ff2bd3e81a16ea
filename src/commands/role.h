#pragma once

#include <QString>
#include <optional>

namespace cdesk {

// Who may run a command through the line service; each role may do what those below it may.
enum class Role { Viewer, Operator, Engineer };

QString roleName(Role role);
std::optional<Role> parseRole(const QString& name);

} // namespace cdesk

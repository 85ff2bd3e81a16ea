#pragma once

#include <QString>
#include <optional>

namespace cdesk::service {

// Who may do what, lowest first, so that a role compares with the one a request needs. Kept
// header-only so that the command table can name the role a command needs without the service.
enum class Role { Viewer, Operator, Engineer };

inline QString roleName(Role role) {
    switch (role) {
    case Role::Viewer:
        return QStringLiteral("viewer");
    case Role::Operator:
        return QStringLiteral("operator");
    case Role::Engineer:
        return QStringLiteral("engineer");
    }
    return {};
}

inline std::optional<Role> parseRole(const QString& name) {
    for (const Role role : {Role::Viewer, Role::Operator, Role::Engineer}) {
        if (name == roleName(role))
            return role;
    }
    return std::nullopt;
}

} // namespace cdesk::service

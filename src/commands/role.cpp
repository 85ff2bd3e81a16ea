/*
 * Converts roles to their lowercase names and back. parseRole tries each role's name in turn, so
 * it accepts only those three exact names and returns nullopt for anything else, including other
 * letter case.
 */
#include "role.h"

namespace cdesk {

QString roleName(Role role) {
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

std::optional<Role> parseRole(const QString& name) {
    for (Role role : {Role::Viewer, Role::Operator, Role::Engineer}) {
        if (roleName(role) == name)
            return role;
    }
    return std::nullopt;
}

} // namespace cdesk

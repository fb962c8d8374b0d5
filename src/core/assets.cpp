#include "core/assets.h"

#include <QString>

namespace taktstube {

QString asset_path(const QString& name) {
    return QStringLiteral(":/assets/") + name;
}

} // namespace taktstube
